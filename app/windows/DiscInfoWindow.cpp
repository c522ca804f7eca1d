#include "windows/DiscInfoWindow.h"

#include "BusyCursor.h"
#include "JobState.h"
#include "MainWindowServices.h"
#include "UserDialogs.h"
#include "core/Languages.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quillmere {

TFormDiscInfo::TFormDiscInfo(IMainWindowServices& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_services(services)
{
    setObjectName(QStringLiteral("FormDiscInfo"));
    auto* grid = new QGridLayout;
    m_rows = std::make_unique<TDiscFigureRows>(this, grid, true);
    m_refresh = new QPushButton(this);
    m_refresh->setObjectName(QStringLiteral("ButtonRefreshInfo"));
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        ResetDiscInfo();
        RefreshDiscInfo();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_refresh, 0, Qt::AlignRight);
    setMinimumSize(242, 124);
    LoadCaptions();
    ResetDiscInfo();
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
}

TFormDiscInfo::~TFormDiscInfo() = default;

void TFormDiscInfo::LoadCaptions()
{
    const auto& languages = m_services.Langs();
    setWindowTitle(languages.GetLangText(7, 0));
    m_rows->SetCaption(TDiscFigureRows::kErasable, languages.GetLangText(7, 1));
    m_rows->SetCaption(TDiscFigureRows::kMedium, languages.GetLangText(7, 5));
    m_rows->SetCaption(TDiscFigureRows::kFree, languages.GetLangText(7, 6));
    m_rows->SetCaption(TDiscFigureRows::kUsed, languages.GetLangText(7, 7));
    m_rows->SetCaption(TDiscFigureRows::kTotal, languages.GetLangText(7, 8));
    m_refresh->setText(languages.GetLangText(7, 4));
    m_refresh->setAccessibleName(m_refresh->text());
}

void TFormDiscInfo::ResetDiscInfo()
{
    m_rows->ShowUnknown();
}

void TFormDiscInfo::RefreshDiscInfo()
{
    const auto& languages = m_services.Langs();
    if (m_services.Job().Busy()) {
        // The writer thread owns the drive; asking it now would disturb the recording.
        ResetDiscInfo();
        m_services.Dialogs().ShowMessage(this, MessageKind::Information, windowTitle(),
                                         languages.GetLangText(11, 60));
        return;
    }
    DiscFigures figures;
    {
        const BusyCursor cursor;
        figures = ReadDiscFigures(m_services.VrexBurner());
    }
    if (figures.mediumType == 0) {
        ResetDiscInfo();
        m_services.Dialogs().ShowMessage(this, MessageKind::Warning, windowTitle(),
                                         languages.GetLangText(7, 10));
        return;
    }
    m_rows->Show(figures, languages.GetLangText(7, figures.erasable ? 2 : 3));
}

} // namespace quillmere

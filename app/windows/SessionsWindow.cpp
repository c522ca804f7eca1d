#include "windows/SessionsWindow.h"

#include "BusyCursor.h"
#include "JobState.h"
#include "MainWindowServices.h"
#include "UserDialogs.h"
#include "core/Languages.h"
#include "flows/MediumReadiness.h"
#include "recorder/VrexBurnerPro.h"
#include "windows/DiscFigures.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillmere {

TFormSessions::TFormSessions(IMainWindowServices& services, QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("FormSessions"));
    setModal(true);
    auto* grid = new QGridLayout;
    m_rows = std::make_unique<TDiscFigureRows>(this, grid, false);
    m_import = new QPushButton(this);
    m_import->setObjectName(QStringLiteral("ButtonImportSession"));
    m_refresh = new QPushButton(this);
    m_refresh->setObjectName(QStringLiteral("ButtonRefreshInfo"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_import);
    buttons->addWidget(m_refresh);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(grid, 1);
    top->addLayout(buttons);

    m_sessions = new QTreeWidget(this);
    m_sessions->setObjectName(QStringLiteral("ListSessions"));
    m_sessions->setColumnCount(1);
    m_sessions->setRootIsDecorated(false);
    m_sessions->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sessions->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sessions->setUniformRowHeights(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_sessions, 1);

    connect(m_import, &QPushButton::clicked, this, &TFormSessions::ImportSelected);
    connect(m_refresh, &QPushButton::clicked, this, &TFormSessions::RefreshSessionInfo);
    connect(m_sessions, &QTreeWidget::itemDoubleClicked, this, &TFormSessions::Activated);

    LoadCaptions();
    resize(360, 300);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
    RefreshSessionInfo();
}

TFormSessions::~TFormSessions() = default;

void TFormSessions::LoadCaptions()
{
    const auto& languages = m_services.Langs();
    setWindowTitle(languages.GetLangText(23, 0));
    m_rows->SetCaption(TDiscFigureRows::kMedium, languages.GetLangText(23, 5));
    m_rows->SetCaption(TDiscFigureRows::kFree, languages.GetLangText(23, 6));
    m_rows->SetCaption(TDiscFigureRows::kUsed, languages.GetLangText(23, 7));
    m_rows->SetCaption(TDiscFigureRows::kTotal, languages.GetLangText(23, 8));
    m_import->setText(languages.GetLangText(23, 3));
    m_refresh->setText(languages.GetLangText(23, 4));
    m_sessions->setHeaderLabels({languages.GetLangText(23, 1)});
    m_import->setAccessibleName(m_import->text());
    m_refresh->setAccessibleName(m_refresh->text());
    m_sessions->setAccessibleName(languages.GetLangText(23, 1));
}

void TFormSessions::RefreshSessionInfo()
{
    const auto& languages = m_services.Langs();
    m_sessions->clear();
    if (m_services.Job().Busy()) {
        m_rows->ShowUnknown();
        m_services.Dialogs().ShowMessage(this, MessageKind::Information, windowTitle(),
                                         languages.GetLangText(11, 60));
        return;
    }
    auto& burner = m_services.VrexBurner();
    DiscFigures figures;
    int sessions = 0;
    {
        const BusyCursor cursor;
        if (!MediumIsReady(burner)) {
            m_rows->ShowUnknown();
            figures.mediumType = -1;
        } else {
            figures = ReadDiscFigures(burner);
            if (figures.mediumType != 0)
                sessions = burner.GetSessionCount();
        }
    }
    if (figures.mediumType < 0) {
        m_services.Dialogs().ShowMessage(this, MessageKind::Warning, windowTitle(),
                                         languages.GetLangText(23, 9));
        return;
    }
    if (figures.mediumType == 0) {
        m_services.Dialogs().ShowMessage(this, MessageKind::Warning, windowTitle(),
                                         languages.GetLangText(23, 10));
        return;
    }
    m_rows->Show(figures, QString());
    for (int session = 1; session <= sessions; ++session) {
        auto* item = new QTreeWidgetItem(m_sessions, {QString::number(session)});
        item->setData(0, Qt::UserRole, session);
    }
}

bool TFormSessions::ImportSelected()
{
    const QTreeWidgetItem* item = m_sessions->currentItem();
    if (!item) {
        m_services.Dialogs().ShowMessage(this, MessageKind::Information, windowTitle(),
                                         m_services.Langs().GetLangText(23, 13));
        return false;
    }
    const int session = item->data(0, Qt::UserRole).toInt();
    m_services.AddLog(m_services.Langs().GetLangTextWith(
                          23, 22, {{QStringLiteral("<#session_number>"), QString::number(session)}}),
                      false, true);
    emit sessionChosen(session);
    return true;
}

void TFormSessions::Activated(QTreeWidgetItem* item)
{
    m_sessions->setCurrentItem(item);
    if (ImportSelected())
        accept();
}

} // namespace quillmere

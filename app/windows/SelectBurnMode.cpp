#include "windows/SelectBurnMode.h"

#include "MainWindowServices.h"
#include "core/Languages.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace quillmere {

TFormSelectBurnMode::TFormSelectBurnMode(IMainWindowServices& services,
                                         std::function<void()> burnData,
                                         std::function<void()> burnAudio)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint), m_services(services)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FormSelectBurnMode"));
    const Languages& texts = services.Langs();
    setWindowTitle(texts.GetLangText(14, 0));
    auto* row = new QHBoxLayout(this);
    auto button = [&](const QString& text, QStyle::StandardPixmap icon) {
        auto* created = new QToolButton(this);
        created->setText(text);
        created->setAccessibleName(text);
        created->setIcon(style()->standardIcon(icon));
        created->setIconSize(QSize(48, 48));
        created->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        created->setMinimumWidth(110);
        row->addWidget(created);
        return created;
    };
    m_data = button(texts.GetLangText(14, 1), QStyle::SP_DriveCDIcon);
    m_audio = button(texts.GetLangText(14, 2), QStyle::SP_MediaPlay);
    m_cancel = button(texts.GetLangText(14, 3), QStyle::SP_DialogCancelButton);
    connect(m_data, &QToolButton::clicked, this, [this, burnData] { Choose(burnData); });
    connect(m_audio, &QToolButton::clicked, this, [this, burnAudio] { Choose(burnAudio); });
    connect(m_cancel, &QToolButton::clicked, this,
            [this] { Choose([this] { m_services.ShowMain(); }); });
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormSelectBurnMode::Choose(const std::function<void()>& action)
{
    // The window goes first: the job it starts opens windows of its own.
    hide();
    if (action)
        action();
    close();
}

} // namespace quillmere

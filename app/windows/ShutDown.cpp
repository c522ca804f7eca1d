#include "windows/ShutDown.h"

#include "MainWindowServices.h"
#include "PlainText.h"
#include "PowerOff.h"
#include "core/Languages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

TFormShutDown::TFormShutDown(IMainWindowServices& services, IPowerOff& powerOff,
                             std::function<void()> closeProgram)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint), m_services(services),
      m_powerOff(powerOff), m_closeProgram(std::move(closeProgram))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FormShutDown"));
    const Languages& texts = services.Langs();
    setWindowTitle(texts.GetLangText(13, 0));
    auto* layout = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    QLabel* before = NewPlainLabel(texts.GetLangText(13, 1), this);
    m_seconds = NewPlainLabel(QString::number(m_remaining), this);
    m_seconds->setAccessibleName(QStringLiteral("Seconds left"));
    m_seconds->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    QLabel* after = NewPlainLabel(texts.GetLangText(13, 2), this);
    line->addWidget(before);
    line->addWidget(m_seconds);
    line->addWidget(after);
    line->addStretch(1);
    layout->addLayout(line);
    auto* buttons = new QHBoxLayout;
    m_now = new QPushButton(texts.GetLangText(13, 3), this);
    m_now->setAccessibleName(m_now->text());
    m_close = new QPushButton(texts.GetLangText(13, 4), this);
    m_close->setAccessibleName(m_close->text());
    m_close->setDefault(true);
    buttons->addWidget(m_now);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_now, &QPushButton::clicked, this, &TFormShutDown::ShutDownNow);
    connect(m_close, &QPushButton::clicked, this, &TFormShutDown::CloseShutDown);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TFormShutDown::Tick);
    m_timer.start();
}

TFormShutDown* TFormShutDown::Start(IMainWindowServices& services, IPowerOff& powerOff,
                                    std::function<void()> closeProgram)
{
    auto* window = new TFormShutDown(services, powerOff, std::move(closeProgram));
    services.HideMain();
    window->show();
    window->raise();
    return window;
}

void TFormShutDown::Tick()
{
    --m_remaining;
    SetPlainText(m_seconds, QString::number(m_remaining));
    if (m_remaining < 1) {
        m_timer.stop();
        ShutDownNow();
    }
}

void TFormShutDown::ShutDownNow()
{
    m_timer.stop();
    // logind ends the session at once: everything the program keeps is stored first.
    const Status saved = m_services.SaveConfig();
    (void)saved;
    QString error;
    if (m_powerOff.PowerOff(error)) {
        close();
        if (m_closeProgram)
            m_closeProgram();
        return;
    }
    m_services.AddLog(m_services.Langs().GetLangTextWith(
                          11, 146, {{QStringLiteral("<#error>"), error}}),
                      false, true);
    m_services.ShowMain();
    close();
}

void TFormShutDown::CloseShutDown()
{
    m_timer.stop();
    m_services.ShowMain();
    close();
}

} // namespace quillmere

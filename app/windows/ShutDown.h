#pragma once
// The countdown before the computer is switched off at the end of a job: ten seconds, then the
// configuration is saved and the system asked to power off; "Shutdown now" does it at once,
// "Close shutdown" stops it. A refused power-off is logged and the program keeps running.

#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace quillmere {

class IMainWindowServices;
class IPowerOff;

class TFormShutDown final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 10;

    // closeProgram ends the program after a granted power-off (the main window's close).
    TFormShutDown(IMainWindowServices& services, IPowerOff& powerOff,
                  std::function<void()> closeProgram);

    // Opens the countdown with the main window hidden.
    static TFormShutDown* Start(IMainWindowServices& services, IPowerOff& powerOff,
                                std::function<void()> closeProgram);

    int Remaining() const { return m_remaining; }
    // One second of the countdown (the timer calls it).
    void Tick();
    void ShutDownNow();
    void CloseShutDown();

private:
    IMainWindowServices& m_services;
    IPowerOff& m_powerOff;
    std::function<void()> m_closeProgram;
    QTimer m_timer;
    int m_remaining = kCountdownSeconds;
    QLabel* m_seconds = nullptr;
    QPushButton* m_now = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace quillmere

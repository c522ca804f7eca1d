#pragma once
// A stand-in for logind on a private bus of its own: a dbus-daemon started for the test process,
// the program's system-bus connection pointed at it, never the machine's logind.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QThread>
#include <atomic>

namespace quillmere::test {

// org.freedesktop.login1.Manager with PowerOff only; it counts the calls and refuses them when
// told to, as polkit does for a user who may not switch the machine off.
class LogindStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    std::atomic<int> calls{0};
    std::atomic<bool> refuse{false};
    std::atomic<bool> interactive{true};

public slots:
    void PowerOff(bool interactiveFlag)
    {
        ++calls;
        interactive = interactiveFlag;
        if (refuse)
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("Access denied"));
    }
};

// One private bus per test process, standing in for the system bus.
class PrivateBus
{
public:
    static PrivateBus& Get()
    {
        static PrivateBus bus;
        return bus;
    }
    bool Ready() const { return m_ready; }
    LogindStandIn& Logind() { return *m_logind; }

private:
    PrivateBus()
    {
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return;
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        QDBusConnection connection =
            QDBusConnection::connectToBus(address, QStringLiteral("logind-stand-in"));
        m_thread.start();
        m_logind = new LogindStandIn;
        m_logind->moveToThread(&m_thread);
        m_ready = connection.isConnected() &&
                  connection.registerService(QStringLiteral("org.freedesktop.login1")) &&
                  connection.registerObject(QStringLiteral("/org/freedesktop/login1"), m_logind,
                                            QDBusConnection::ExportAllSlots);
    }
    ~PrivateBus()
    {
        m_thread.quit();
        m_thread.wait();
        delete m_logind;
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }

    QProcess m_daemon;
    QThread m_thread;
    LogindStandIn* m_logind = nullptr;
    bool m_ready = false;
};

} // namespace quillmere::test

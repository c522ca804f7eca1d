#pragma once
// A stand-in for logind on a private bus of its own: a dbus-daemon started for the test process,
// the program's system-bus connection pointed at it, never the machine's logind.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QThread>
#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>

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
        s_started = true;
        return bus;
    }
    static bool Started() { return s_started; }
    // Ends both connections and the daemon while the application still runs: left to the static
    // destructors, the bus threads of Qt finish after the application and what they still hold
    // shows up as leaks.
    void Stop()
    {
        if (!m_daemon.processId())
            return;
        QDBusConnection::disconnectFromBus(QStringLiteral("logind-stand-in"));
        QDBusConnection::disconnectFromBus(QDBusConnection::systemBus().name());
        m_thread.quit();
        m_thread.wait();
        delete m_logind;
        m_logind = nullptr;
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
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
    ~PrivateBus() { Stop(); }

    static inline bool s_started = false;
    QProcess m_daemon;
    QThread m_thread;
    LogindStandIn* m_logind = nullptr;
    bool m_ready = false;
};

// Stops the private bus, when a test started it, before the test program's application ends.
class PrivateBusTearDown : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (PrivateBus::Started())
            PrivateBus::Get().Stop();
    }
};
inline ::testing::Environment* const kPrivateBusTearDown =
    ::testing::AddGlobalTestEnvironment(new PrivateBusTearDown);

} // namespace quillmere::test

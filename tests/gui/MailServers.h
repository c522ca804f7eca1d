#pragma once
// Mail servers of the test's own on loopback addresses: an SMTP sink that keeps every session
// (envelope and message) and a DNS stub answering MX questions with records in a chosen order.

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillmere::test {

class SmtpSink
{
public:
    struct Session
    {
        QByteArray mailFrom;
        QList<QByteArray> recipients;
        QByteArray data; // the message as received, dot-stuffing removed
        bool authTried = false;
    };

    // Listens on address:port (0: a free port); with offerAuth the greeting offers AUTH.
    SmtpSink(const char* address, quint16 port, bool offerAuth = false);
    ~SmtpSink();

    quint16 Port() const { return m_port; }
    std::vector<Session> Sessions() const;
    int Connections() const { return m_connections; }

private:
    void Serve();
    void Talk(int client);

    int m_socket = -1;
    quint16 m_port = 0;
    bool m_offerAuth;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Session> m_sessions;
    std::thread m_thread;
};

class DnsStub
{
public:
    enum class Mode
    {
        Answer,
        Silent
    };

    DnsStub(std::vector<std::pair<int, QByteArray>> records, Mode mode = Mode::Answer);
    ~DnsStub();

    quint16 Port() const { return m_port; }
    int Questions() const { return m_questions; }

private:
    void Serve();

    int m_socket = -1;
    quint16 m_port = 0;
    std::vector<std::pair<int, QByteArray>> m_records;
    Mode m_mode;
    std::atomic<int> m_questions{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace quillmere::test

#pragma once
// TSendEmailThread: sends one message with attachments over SMTP (libcurl), on a thread of its
// own that its owner stops and joins. Direct mode delivers to each recipient's mail exchangers;
// relay mode hands everything to one configured server, and with credentials only over TLS.

#include "net/MxLookup.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quillmere {

struct MailParameters
{
    QStringList recipients;
    QStringList blindCopies; // relay mode only
    QStringList attachments; // missing files are skipped
    QString subject;
    QString from;
    QString body;
    bool html = false;
    bool direct = false;
    bool receipt = false;
    // Relay mode: "host", "host:port", "smtp://host:port" or "smtps://host:port".
    QString server;
    QString userName;
    QString password;
    // Direct mode: the servers asked for exchangers, and the port the exchangers listen on.
    QList<DnsServer> dnsServers;
    quint16 exchangerPort = 25;
    std::chrono::seconds dnsTimeout{15};
    std::chrono::seconds connectTimeout{15};
    std::chrono::seconds sessionTimeout{120};
};

struct MailResult
{
    QString recipient; // in relay mode all recipients, joined with ", "
    bool sent = false;
    QString reason; // why not, when not sent
};

class TSendEmailThread
{
public:
    // Called on the mail thread, once per recipient (direct mode) or once (relay mode).
    using ResultHandler = std::function<void(const MailResult&)>;
    using FinishedHandler = std::function<void()>;

    TSendEmailThread(MailParameters parameters, ResultHandler onResult,
                     FinishedHandler onFinished = nullptr);
    // Stops and joins the thread.
    ~TSendEmailThread();
    TSendEmailThread(const TSendEmailThread&) = delete;
    TSendEmailThread& operator=(const TSendEmailThread&) = delete;

    void Start();
    // Asks the thread to stop (a transfer in progress is cut off) and waits up to `bound` for
    // it to end; true when it ended.
    bool Stop(std::chrono::milliseconds bound);
    bool Finished() const;

private:
    void Run(std::stop_token stop);
    MailResult SendDirect(const QString& recipient, std::stop_token stop);
    MailResult SendRelay(std::stop_token stop);

    MailParameters m_parameters;
    ResultHandler m_onResult;
    FinishedHandler m_onFinished;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::jthread m_thread;
};

} // namespace quillmere

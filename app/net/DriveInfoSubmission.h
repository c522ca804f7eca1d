#pragma once
// The drive-information submission: the system information posted as a form to the drive-list
// address. It runs in the background with a time-out; the reply, capped, reaches the caller as
// plain text and only when the server accepted the post. Every failure goes to the log instead.

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QNetworkAccessManager;

namespace quillmere {

class TDriveInfoSubmission final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 20000;
    static constexpr qint64 kReplyCap = 16 * 1024;

    // reply: the server's answer, not empty, on a 2xx status. log: one line per failure.
    using ReplyHandler = std::function<void(const QString& reply)>;
    using LogHandler = std::function<void(const QString& line)>;

    explicit TDriveInfoSubmission(QObject* parent = nullptr);
    ~TDriveInfoSubmission() override;

    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // The form body: key=value per line of the system information, each part percent-encoded.
    static QByteArray FormBody(const QString& systemInfo);

    // Starts the post. False (and nothing contacted) when the address is empty, not http or
    // https, or a post is already running.
    bool SubmitDriveInfo(const QString& address, const QString& systemInfo,
                         const QString& programVersion, ReplyHandler onReply, LogHandler onLog);
    bool Running() const { return m_reply != nullptr; }

signals:
    void finished();

private:
    void OnReadyRead();
    void OnFinished();

    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_overflow = false;
    int m_timeoutMs = kDefaultTimeoutMs;
    ReplyHandler m_onReply;
    LogHandler m_onLog;
};

} // namespace quillmere

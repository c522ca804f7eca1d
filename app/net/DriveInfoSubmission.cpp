#include "net/DriveInfoSubmission.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace quillmere {

TDriveInfoSubmission::TDriveInfoSubmission(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
}

TDriveInfoSubmission::~TDriveInfoSubmission()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QByteArray TDriveInfoSubmission::FormBody(const QString& systemInfo)
{
    QByteArrayList fields;
    for (const QString& line : systemInfo.split(QStringLiteral("\r\n"))) {
        if (line.isEmpty())
            continue;
        const qsizetype equals = line.indexOf(u'=');
        const QString key = equals < 0 ? line : line.left(equals);
        const QString value = equals < 0 ? QString() : line.mid(equals + 1);
        fields << QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return fields.join('&');
}

bool TDriveInfoSubmission::SubmitDriveInfo(const QString& address, const QString& systemInfo,
                                           const QString& programVersion, ReplyHandler onReply,
                                           LogHandler onLog)
{
    if (m_reply)
        return false;
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (address.trimmed().isEmpty() || !url.isValid() ||
        (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        return false;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("QuillmereSubmitBurner-") + programVersion);
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);

    m_body.clear();
    m_overflow = false;
    m_onReply = std::move(onReply);
    m_onLog = std::move(onLog);
    m_reply = m_network->post(request, FormBody(systemInfo));
    connect(m_reply, &QNetworkReply::readyRead, this, &TDriveInfoSubmission::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &TDriveInfoSubmission::OnFinished);
    return true;
}

void TDriveInfoSubmission::OnReadyRead()
{
    if (!m_reply || m_overflow || !m_reply->isOpen())
        return;
    m_body += m_reply->read(kReplyCap + 1 - m_body.size());
    if (m_body.size() > kReplyCap) {
        m_overflow = true;
        m_reply->abort();
    }
}

void TDriveInfoSubmission::OnFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    if (!m_overflow)
        OnReadyRead();
    m_reply = nullptr;
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto log = [this](const QString& line) {
        if (m_onLog)
            m_onLog(line);
    };
    if (m_overflow)
        log(QStringLiteral("Drive information: the reply is longer than %1 bytes").arg(kReplyCap));
    else if (reply->error() == QNetworkReply::OperationCanceledError)
        log(QStringLiteral("Drive information: no reply in time"));
    else if (reply->error() != QNetworkReply::NoError && (status < 200 || status > 299))
        log(QStringLiteral("Drive information: ") + reply->errorString());
    else if (status < 200 || status > 299)
        log(QStringLiteral("Drive information: the server answered %1").arg(status));
    else {
        const QString text = QString::fromUtf8(m_body).trimmed();
        if (!text.isEmpty() && m_onReply)
            m_onReply(text);
    }
    m_body.clear();
    emit finished();
}

} // namespace quillmere

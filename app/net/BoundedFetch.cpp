#include "BoundedFetch.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace quillmere {
namespace {

bool IsWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool IsAccepted(const QString& contentType, bool plainTextToo)
{
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    return type == u"text/html" || type == u"application/xhtml+xml" || (plainTextToo && type == u"text/plain");
}

} // namespace

BoundedFetch::BoundedFetch(FetchLimits limits, QObject* parent) : QObject(parent), m_limits(limits)
{
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network.setTransferTimeout(m_limits.timeoutMs);
}

BoundedFetch::~BoundedFetch()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void BoundedFetch::Get(const QUrl& url)
{
    if (!IsWebUrl(url)) {
        m_result = FetchResult{false, false, url, {}, {}, QStringLiteral("not a web address")};
        QMetaObject::invokeMethod(this, [this, r = m_result] { emit finished(r); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    Start(m_network.get(request), url);
}

void BoundedFetch::Post(const QUrl& url, const QByteArray& formBody)
{
    if (!IsWebUrl(url)) {
        m_result = FetchResult{false, false, url, {}, {}, QStringLiteral("not a web address")};
        QMetaObject::invokeMethod(this, [this, r = m_result] { emit finished(r); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    Start(m_network.post(request, formBody), url);
}

void BoundedFetch::Start(QNetworkReply* reply, const QUrl& url)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_reply = reply;
    m_result = FetchResult{};
    m_result.url = url;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        // Refused as soon as the headers say it is no page.
        const QString type = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400)
            return; // a redirect; the next answer counts
        if (!type.isEmpty() && !IsAccepted(type, m_limits.plainTextToo)) {
            m_result.error = QStringLiteral("not an HTML page: ") + type;
            Finish();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &BoundedFetch::ReadSome);
    connect(reply, &QNetworkReply::finished, this, &BoundedFetch::Finish);
}

void BoundedFetch::ReadSome()
{
    if (!m_reply)
        return;
    const qint64 room = m_limits.maxBytes - m_result.body.size();
    m_result.body += m_reply->read(std::max<qint64>(0, room));
    if (m_reply->bytesAvailable() > 0 || (m_result.body.size() >= m_limits.maxBytes && !m_reply->isFinished())) {
        m_result.cut = true;
        Finish();
    }
}

void BoundedFetch::Finish()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    if (!m_result.cut && m_result.error.isEmpty()) {
        // What is left of a page shorter than the cap.
        const qint64 room = m_limits.maxBytes - m_result.body.size();
        m_result.body += reply->read(std::max<qint64>(0, room));
        if (reply->bytesAvailable() > 0)
            m_result.cut = true;
    }
    m_result.url = reply->url();
    m_result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    m_result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_result.error.isEmpty() && !m_result.cut && reply->error() != QNetworkReply::NoError)
        m_result.error = reply->errorString();
    if (m_result.error.isEmpty() && !IsAccepted(m_result.contentType, m_limits.plainTextToo))
        m_result.error = QStringLiteral("not an HTML page: ") + m_result.contentType;
    m_result.ok = m_result.error.isEmpty();
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
    emit finished(m_result);
}

} // namespace quillmere

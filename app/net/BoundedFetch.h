#pragma once
// One web page fetched with limits: http and https only, a transfer time-out, a byte cap (a
// longer page is cut there) and HTML only (or plain text too, when asked). GET, or POST of a
// form body.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkReply;

namespace quillmere {

struct FetchLimits
{
    qint64 maxBytes = 2 * 1024 * 1024;
    int timeoutMs = 30000;
    bool plainTextToo = false; // text/plain is accepted besides HTML
};

struct FetchResult
{
    bool ok = false;
    bool cut = false;      // the page was longer than the cap
    QUrl url;              // after redirects
    QByteArray body;
    QString contentType;
    QString error;         // when not ok
    int status = 0;        // the HTTP status; 0 when no answer came
};

class BoundedFetch : public QObject
{
    Q_OBJECT
public:
    explicit BoundedFetch(FetchLimits limits = {}, QObject* parent = nullptr);
    ~BoundedFetch() override;

    // A started fetch is abandoned when another starts.
    void Get(const QUrl& url);
    void Post(const QUrl& url, const QByteArray& formBody);

signals:
    void finished(const FetchResult& result);

private:
    void Start(QNetworkReply* reply, const QUrl& url);
    void ReadSome();
    void Finish();

    FetchLimits m_limits;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    FetchResult m_result;
};

} // namespace quillmere

#include "net/SendEmailThread.h"

#include <QFileInfo>
#include <curl/curl.h>
#include <memory>

namespace quillmere {
namespace {

constexpr const char* kMailAgent = "X-Mailer: Quillmere DVD Burning";

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value on one line: line breaks would start headers of the sender's choosing.
QByteArray OneLine(const QString& text)
{
    QString line = text;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    return line.toUtf8();
}

// RFC 2047 for text that is not plain ASCII.
QByteArray HeaderText(const QString& text)
{
    const QByteArray line = OneLine(text);
    for (const char c : line)
        if (static_cast<unsigned char>(c) >= 0x80)
            return "=?UTF-8?B?" + line.toBase64() + "?=";
    return line;
}

QByteArray Angle(const QString& address)
{
    return '<' + OneLine(address.trimmed()) + '>';
}

QString DomainOf(const QString& address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    return at < 0 ? QString() : address.mid(at + 1).trimmed();
}

struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

int AbortWhenStopped(void* stopToken, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::stop_token*>(stopToken)->stop_requested() ? 1 : 0;
}

// One SMTP session: the message to the given envelope recipients. Empty on success, else the
// reason.
QString SendSession(const MailParameters& p, const QByteArray& url, bool requireTls,
                    const QStringList& headerTo, const QStringList& envelope, std::stop_token& stop)
{
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return QStringLiteral("the mail client could not be set up");
    CURL* c = curl.get();

    std::unique_ptr<curl_slist, CurlDeleter> headers;
    const auto addHeader = [&headers](const QByteArray& line) {
        headers.reset(curl_slist_append(headers.release(), line.constData()));
    };
    addHeader("From: " + Angle(p.from));
    QByteArrayList to;
    for (const QString& address : headerTo)
        to << Angle(address);
    addHeader("To: " + to.join(", "));
    addHeader("Subject: " + HeaderText(p.subject));
    addHeader(kMailAgent);
    addHeader("X-Priority: 3");
    if (p.receipt)
        addHeader("Disposition-Notification-To: " + Angle(p.from));

    std::unique_ptr<curl_mime, CurlDeleter> mime(curl_mime_init(c));
    const QByteArray body = p.body.toUtf8();
    if (p.html) {
        // Plain first, then HTML, as alternatives of one text.
        curl_mime* alternative = curl_mime_init(c);
        curl_mimepart* plain = curl_mime_addpart(alternative);
        curl_mime_data(plain, "", 0);
        curl_mime_type(plain, "text/plain; charset=utf-8");
        curl_mimepart* html = curl_mime_addpart(alternative);
        curl_mime_data(html, body.constData(), size_t(body.size()));
        curl_mime_type(html, "text/html; charset=utf-8");
        curl_mime_encoder(html, "quoted-printable");
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_subparts(part, alternative);
        curl_mime_type(part, "multipart/alternative");
    } else {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, body.constData(), size_t(body.size()));
        curl_mime_type(part, "text/plain; charset=utf-8");
        curl_mime_encoder(part, "quoted-printable");
    }
    for (const QString& path : p.attachments) {
        const QFileInfo file(path);
        if (!file.isFile() || !file.isReadable())
            continue;
        curl_mimepart* part = curl_mime_addpart(mime.get());
        if (curl_mime_filedata(part, QFile::encodeName(path).constData()) != CURLE_OK)
            continue;
        curl_mime_filename(part, file.fileName().toUtf8().constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }

    std::unique_ptr<curl_slist, CurlDeleter> rcpt;
    for (const QString& address : envelope)
        rcpt.reset(curl_slist_append(rcpt.release(), Angle(address).constData()));
    const QByteArray from = Angle(p.from);
    const QByteArray user = p.userName.toUtf8();
    const QByteArray password = p.password.toUtf8();

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (!user.isEmpty() || !password.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(p.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(p.sessionTimeout.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &AbortWhenStopped);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop);
    // Connections go only where the addresses say; nothing else is contacted.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK)
        return {};
    if (stop.stop_requested())
        return QStringLiteral("stopped");
    return QString::fromUtf8(curl_easy_strerror(code));
}

} // namespace

TSendEmailThread::TSendEmailThread(MailParameters parameters, ResultHandler onResult,
                                   FinishedHandler onFinished)
    : m_parameters(std::move(parameters)), m_onResult(std::move(onResult)),
      m_onFinished(std::move(onFinished))
{
    InitCurlOnce();
}

TSendEmailThread::~TSendEmailThread()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void TSendEmailThread::Start()
{
    if (!m_thread.joinable())
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

bool TSendEmailThread::Stop(std::chrono::milliseconds bound)
{
    if (!m_thread.joinable())
        return true;
    m_thread.request_stop();
    std::unique_lock lock(m_mutex);
    if (!m_done.wait_for(lock, bound, [this] { return m_finished; }))
        return false;
    lock.unlock();
    m_thread.join();
    return true;
}

bool TSendEmailThread::Finished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void TSendEmailThread::Run(std::stop_token stop)
{
    const auto report = [this](const MailResult& result) {
        if (m_onResult)
            m_onResult(result);
    };
    if (m_parameters.direct) {
        for (const QString& recipient : m_parameters.recipients) {
            if (stop.stop_requested())
                break;
            report(SendDirect(recipient.trimmed(), stop));
        }
    } else {
        report(SendRelay(stop));
    }
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    if (m_onFinished)
        m_onFinished();
}

MailResult TSendEmailThread::SendDirect(const QString& recipient, std::stop_token stop)
{
    MailResult result{recipient, false, {}};
    const QString domain = DomainOf(recipient);
    if (domain.isEmpty()) {
        result.reason = QStringLiteral("not a mail address");
        return result;
    }
    const QStringList hosts =
        MailHostsFor(domain, m_parameters.dnsServers, m_parameters.dnsTimeout);
    if (hosts.isEmpty()) {
        result.reason = QStringLiteral("no mail exchanger found for ") + domain;
        return result;
    }
    for (const QString& host : hosts) {
        if (stop.stop_requested()) {
            result.reason = QStringLiteral("stopped");
            return result;
        }
        const QString literal = host.contains(u':') ? u'[' + host + u']' : host;
        const QByteArray url =
            "smtp://" + literal.toUtf8() + ':' + QByteArray::number(m_parameters.exchangerPort);
        const bool withCredentials =
            !m_parameters.userName.isEmpty() || !m_parameters.password.isEmpty();
        const QString reason =
            SendSession(m_parameters, url, withCredentials, {recipient}, {recipient}, stop);
        if (reason.isEmpty()) {
            result.sent = true;
            result.reason.clear();
            return result;
        }
        result.reason = host + QStringLiteral(": ") + reason;
    }
    return result;
}

MailResult TSendEmailThread::SendRelay(std::stop_token stop)
{
    MailResult result{m_parameters.recipients.join(QStringLiteral(", ")), false, {}};
    QString server = m_parameters.server.trimmed();
    if (server.isEmpty()) {
        result.reason = QStringLiteral("no mail server is set");
        return result;
    }
    if (!server.startsWith(QStringLiteral("smtp://")) &&
        !server.startsWith(QStringLiteral("smtps://")))
        server = QStringLiteral("smtp://") + server;
    // Credentials go over TLS or not at all: smtps, or STARTTLS that must succeed.
    const bool withCredentials =
        !m_parameters.userName.isEmpty() || !m_parameters.password.isEmpty();
    QStringList envelope = m_parameters.recipients;
    envelope << m_parameters.blindCopies;
    const QString reason = SendSession(m_parameters, server.toUtf8(), withCredentials,
                                       m_parameters.recipients, envelope, stop);
    result.sent = reason.isEmpty();
    result.reason = reason;
    return result;
}

} // namespace quillmere

// The mail sender against an SMTP sink and a DNS stub of the test's own on loopback addresses:
// exchangers by preference with fallback, the message as received part by part, relay mode
// with blind copies, and credentials refused without TLS.

#include "GuiTestSupport.h"
#include "MailServers.h"
#include "net/MxLookup.h"
#include "net/SendEmailThread.h"

#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using namespace std::chrono_literals;

namespace {

struct Message
{
    QMap<QByteArray, QByteArray> headers; // lower-case names, first occurrence
    struct Part
    {
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };
    QList<Part> parts;
};

QMap<QByteArray, QByteArray> Headers(const QByteArray& block)
{
    QMap<QByteArray, QByteArray> headers;
    QByteArray name;
    for (const QByteArray& line : block.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (!text.isEmpty() && (text[0] == ' ' || text[0] == '\t') && !name.isEmpty()) {
            headers[name] += ' ' + text.trimmed();
            continue;
        }
        const qsizetype colon = text.indexOf(':');
        if (colon <= 0)
            continue;
        name = text.left(colon).trimmed().toLower();
        if (!headers.contains(name))
            headers.insert(name, text.mid(colon + 1).trimmed());
    }
    return headers;
}

Message Parse(const QByteArray& data)
{
    Message message;
    const qsizetype split = data.indexOf("\r\n\r\n");
    message.headers = Headers(data.left(split));
    const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const QByteArray boundary =
        "--" + boundaryPattern.match(QString::fromLatin1(message.headers.value("content-type")))
                   .captured(1)
                   .toLatin1();
    const QByteArray body = data.mid(split + 4);
    QList<QByteArray> pieces;
    qsizetype at = body.indexOf(boundary);
    while (at >= 0) {
        const qsizetype next = body.indexOf(boundary, at + boundary.size());
        if (next < 0)
            break;
        pieces << body.mid(at + boundary.size() + 2, next - at - boundary.size() - 4);
        at = next;
    }
    for (const QByteArray& piece : pieces) {
        const qsizetype end = piece.indexOf("\r\n\r\n");
        message.parts << Message::Part{Headers(piece.left(end)), piece.mid(end + 4)};
    }
    return message;
}

MailParameters Translation(const QStringList& recipients, quint16 dnsPort, quint16 smtpPort)
{
    MailParameters p;
    p.recipients = recipients;
    p.subject = QStringLiteral("QUILLMERE NEW LANGUAGE TRANSLATION");
    p.from = QStringLiteral("translator@sender.test");
    p.body = QStringLiteral("Line one\n.\nLine three");
    p.direct = true;
    p.dnsServers = {DnsServer{QStringLiteral("127.0.0.1"), dnsPort}};
    p.exchangerPort = smtpPort;
    p.dnsTimeout = 2s;
    p.connectTimeout = 3s;
    p.sessionTimeout = 10s;
    return p;
}

// Runs the thread to its end (within 30 s) and returns what it reported.
std::vector<MailResult> Send(MailParameters parameters)
{
    std::vector<MailResult> results;
    std::mutex mutex;
    bool finished = false;
    std::condition_variable done;
    {
        TSendEmailThread thread(
            std::move(parameters),
            [&](const MailResult& result) {
                std::lock_guard lock(mutex);
                results.push_back(result);
            },
            [&] {
                std::lock_guard lock(mutex);
                finished = true;
                done.notify_all();
            });
        thread.Start();
        std::unique_lock lock(mutex);
        EXPECT_TRUE(done.wait_for(lock, 30s, [&] { return finished; }));
    }
    return results;
}

} // namespace

TEST(MailExchangers, SortedByPreferenceKeepingTheAnswerOrderAmongEquals)
{
    const std::pair<QList<MxRecord>, QStringList> cases[] = {
        {{{10, "mx2"}, {5, "mx1"}}, {"mx1", "mx2"}},
        {{{5, "b"}, {5, "a"}, {1, "c"}}, {"c", "b", "a"}},
        {{{0, "only"}}, {"only"}},
        {{{20, "x"}, {10, "x"}}, {"x"}},
        {{}, {}},
    };
    for (const auto& [records, hosts] : cases)
        EXPECT_EQ(OrderExchangers(records), hosts);
}

TEST(MailExchangers, AskedOfTheStubInTurn)
{
    DnsStub answering({{10, "mx2.example.test"}, {5, "mx1.example.test"}});
    DnsStub silent({{1, "wrong.example.test"}}, DnsStub::Mode::Silent);
    DnsStub empty({});
    const DnsServer answeringServer{"127.0.0.1", answering.Port()};
    const DnsServer silentServer{"127.0.0.1", silent.Port()};
    const DnsServer emptyServer{"127.0.0.1", empty.Port()};

    EXPECT_EQ(MailHostsFor("example.test", {answeringServer}, 2s),
              (QStringList{"mx1.example.test", "mx2.example.test"}));
    // A server that never answers is passed over for the next one.
    EXPECT_EQ(MailHostsFor("example.test", {silentServer, answeringServer}, 2s),
              (QStringList{"mx1.example.test", "mx2.example.test"}));
    EXPECT_GT(silent.Questions(), 0);
    // No exchanger: the domain itself.
    EXPECT_EQ(MailHostsFor("example.test", {emptyServer}, 2s), QStringList{"example.test"});
    // Nobody answered: nothing to try.
    EXPECT_EQ(MailHostsFor("example.test", {silentServer}, 2s), QStringList());
}

TEST(SendEmailThread, DeliversToThePreferredExchangerAndFallsBackToTheNext)
{
    TempFolder folder;
    const QString attachment = QString::fromStdString((folder.Path() / "KLINGON.ini").string());
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += char(i * 7);
    {
        QFile file(attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    SmtpSink preferred("127.0.0.2", 0);
    ASSERT_NE(preferred.Port(), 0);
    DnsStub dns({{10, "127.0.0.3"}, {5, "127.0.0.2"}});
    {
        MailParameters p = Translation({"one@first.test"}, dns.Port(), preferred.Port());
        p.attachments = {attachment, attachment + ".missing"};
        const std::vector<MailResult> results = Send(p);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].sent) << results[0].reason.toStdString();
    }
    const std::vector<SmtpSink::Session> sessions = preferred.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].mailFrom, "<translator@sender.test>");
    EXPECT_EQ(sessions[0].recipients, QList<QByteArray>{"<one@first.test>"});
    const Message message = Parse(sessions[0].data);
    EXPECT_EQ(message.headers.value("subject"), "QUILLMERE NEW LANGUAGE TRANSLATION");
    EXPECT_EQ(message.headers.value("to"), "<one@first.test>");
    EXPECT_TRUE(message.headers.value("content-type").startsWith("multipart/mixed"));
    EXPECT_FALSE(message.headers.contains("disposition-notification-to"));
    ASSERT_EQ(message.parts.size(), 2); // the missing attachment is skipped
    EXPECT_TRUE(message.parts[0].headers.value("content-type").startsWith("text/plain"));
    EXPECT_TRUE(message.parts[0].body.contains("Line three"));
    EXPECT_TRUE(message.parts[1].headers.value("content-disposition").contains("KLINGON.ini"));
    EXPECT_EQ(QByteArray::fromBase64(message.parts[1].body), bytes);

    // The preferred exchanger down: the next one takes the mail; a recipient without any
    // exchanger fails on its own and the others are still tried.
    SmtpSink backup("127.0.0.3", preferred.Port());
    ASSERT_EQ(backup.Port(), preferred.Port());
    DnsStub downFirst({{1, "127.0.0.4"}, {2, "127.0.0.3"}});
    MailParameters p =
        Translation({"bad-address", "two@second.test"}, downFirst.Port(), backup.Port());
    p.receipt = true;
    const std::vector<MailResult> results = Send(p);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].sent);
    EXPECT_TRUE(results[1].sent) << results[1].reason.toStdString();
    ASSERT_EQ(backup.Sessions().size(), 1u);
    EXPECT_EQ(Parse(backup.Sessions()[0].data).headers.value("disposition-notification-to"),
              "<translator@sender.test>");
}

TEST(SendEmailThread, RelayCarriesBlindCopiesAndRefusesCredentialsWithoutTls)
{
    SmtpSink relay("127.0.0.2", 0, true);
    ASSERT_NE(relay.Port(), 0);
    MailParameters p = Translation({"to@first.test"}, 0, 0);
    p.direct = false;
    p.blindCopies = {"hidden@second.test"};
    p.server = QStringLiteral("127.0.0.2:%1").arg(relay.Port());
    std::vector<MailResult> results = Send(p);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].sent) << results[0].reason.toStdString();
    ASSERT_EQ(relay.Sessions().size(), 1u);
    EXPECT_EQ(relay.Sessions()[0].recipients,
              (QList<QByteArray>{"<to@first.test>", "<hidden@second.test>"}));
    EXPECT_FALSE(relay.Sessions()[0].data.contains("hidden@second.test"));

    p.userName = QStringLiteral("user");
    p.password = QStringLiteral("secret");
    results = Send(p);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].sent);
    EXPECT_FALSE(results[0].reason.contains("secret"));
    EXPECT_EQ(relay.Sessions().size(), 1u); // nothing more delivered
    for (const SmtpSink::Session& session : relay.Sessions())
        EXPECT_FALSE(session.authTried);
}

TEST(SendEmailThread, StopsWithinItsBound)
{
    DnsStub silent({}, DnsStub::Mode::Silent);
    MailParameters p = Translation({"a@one.test", "b@two.test"}, silent.Port(), 25);
    p.dnsTimeout = 2s;
    TSendEmailThread thread(p, nullptr);
    thread.Start();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(thread.Stop(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// The browser window against an HTTP server of the test's own on 127.0.0.1: GET, a posted form
// byte for byte, the caption from the title, links handed on, and the limits of a page.

#include "FormEncode.h"
#include "GuiTestSupport.h"
#include "RecordingUrlOpener.h"
#include "SafeTextBrowser.h"
#include "core/Languages.h"
#include "net/BoundedFetch.h"
#include "windows/BrowserWindow.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <map>

using namespace quillmere;

namespace {

struct Request
{
    QByteArray method;
    QByteArray path;
    QByteArray contentType;
    QByteArray body;
};

// Answers by path; /slow answers its headers and then nothing more.
class LocalHttpServer : public QObject
{
public:
    LocalHttpServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }
    std::map<QByteArray, std::pair<QByteArray, QByteArray>> pages; // path -> type, body
    std::vector<Request> requests;

private:
    void Read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines[0].trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            if (name == "content-type")
                request.contentType = value;
        }
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        m_buffers.erase(socket);
        requests.push_back(request);
        if (request.path == "/slow") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n<html>");
            return;
        }
        const auto page = pages.find(request.path);
        QByteArray status = "200 OK";
        QByteArray type = "text/html";
        QByteArray body = "<html><body>echo " + request.method + " " + request.body + "</body></html>";
        if (page != pages.end()) {
            type = page->second.first;
            body = page->second.second;
        } else if (request.method != "POST") {
            status = "404 Not Found";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type
                      + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
        socket->write(body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QTcpSocket*, QByteArray> m_buffers;
};

class BrowserWindowTest : public ::testing::Test
{
protected:
    Languages languages;
    test::RecordingUrlOpener opener;
    LocalHttpServer server;

    std::unique_ptr<TFormBrowser> Open(const char* path, QStringList encoded = {}, QStringList raw = {},
                                       FetchLimits limits = {64 * 1024, 1000})
    {
        auto window = std::make_unique<TFormBrowser>(languages, opener, QUrl(server.Url(path)), encoded, raw, limits);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Loading..."));
        window->show();
        EXPECT_TRUE(test::WaitUntil([&] { return window->Loaded(); }));
        return window;
    }
};

} // namespace

TEST(FormEncoding, KeepsTheSafeBytesAndEncodesTheRest)
{
    EXPECT_EQ(FormEncode(QStringLiteral("a b/c")), QByteArray("a+b%2fc"));
    EXPECT_EQ(FormEncode(QStringLiteral("50%")), QByteArray("50%25"));
    EXPECT_EQ(FormEncode(QStringLiteral("!$'()*-.@_")), QByteArray("!$'()*-.@_"));
    EXPECT_EQ(FormEncode(QStringLiteral("a\\b\n\u00e9&=")), QByteArray("a%5cb%0a%c3%a9%26%3d"));
    EXPECT_EQ(FormBody({QStringLiteral("htm=a\\b")}, {QStringLiteral("x=1")}), QByteArray("htm=a%5cb&x=1"));
    EXPECT_EQ(FormBody({QStringLiteral("a=1=2"), QStringLiteral("b")}, {}), QByteArray("a=1%3d2&b="));
}

TEST_F(BrowserWindowTest, ShowsThePageWithItsTitleAndHandsLinksToTheSystemBrowser)
{
    server.pages["/page"] = {"text/html; charset=utf-8",
                             "<html><head><title>Bug &amp; form</title></head><body><p>Hello</p>"
                             "<img src=\"file:///etc/hostname\"><a href=\"/next\">next</a>"
                             "<a href=\"file:///etc/passwd\">local</a></body></html>"};
    auto window = Open("/page");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].method, QByteArray("GET"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Bug & form"));
    EXPECT_TRUE(window->View()->toPlainText().contains(QStringLiteral("Hello")));
    // The local picture was not read.
    EXPECT_TRUE(window->View()->document()->resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).isNull());

    const QString before = window->View()->toHtml();
    emit window->View()->anchorClicked(QUrl(QStringLiteral("/next")));
    emit window->View()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit window->View()->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], QUrl(server.Url("/next")));
    EXPECT_EQ(window->View()->toHtml(), before);
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(BrowserWindowTest, PostsTheFormBodyByteForByte)
{
    auto window = Open("/form", {QStringLiteral("htm=bugs\\form_ok2.htm")},
                       {QStringLiteral("cache_info=") + QString::fromLatin1(FormEncode(QStringLiteral("Drive: x & y")))});
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].method, QByteArray("POST"));
    EXPECT_EQ(server.requests[0].contentType, QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(server.requests[0].body, QByteArray("htm=bugs%5cform_ok2.htm&cache_info=Drive%3a+x+%26+y"));
    EXPECT_TRUE(window->View()->toPlainText().contains(QStringLiteral("echo POST htm=")));
}

TEST_F(BrowserWindowTest, LimitsAndErrors)
{
    server.pages["/big"] = {"text/html", "<html><body>" + QByteArray(1024 * 1024, 'x') + "</body></html>"};
    server.pages["/plain"] = {"text/plain", "not a page"};
    auto big = Open("/big");
    EXPECT_TRUE(big->PageCut());
    EXPECT_LE(big->View()->toPlainText().size(), 64 * 1024);
    EXPECT_GT(big->View()->toPlainText().size(), 1000);

    const auto failed = [&](const char* path) {
        auto window = Open(path);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Error in ") + server.Url(path)) << path;
        EXPECT_TRUE(window->View()->toPlainText().isEmpty()) << path;
    };
    QElapsedTimer clock;
    clock.start();
    failed("/slow");
    EXPECT_LT(clock.elapsed(), 6000);
    failed("/plain");
    failed("/missing");
    EXPECT_TRUE(opener.opened.empty());
}

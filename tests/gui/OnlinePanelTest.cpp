// The main window's online panel and update check against an HTTP server of the test, inside a
// private network namespace: the panel loads after a ping, obeys and bounds its page's markers
// and opens only web addresses; the update check reports or stays silent by mode.

#include "LoopbackHttpServer.h"
#include "MainWindowFixture.h"
#include "PrivateNetwork.h"
#include "SafeTextBrowser.h"
#include "net/Connectivity.h"
#include "net/UpdateCheck.h"
#include "windows/BrowserWindow.h"
#include "windows/BurnInProgress.h"
#include "windows/OnlinePanel.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;

namespace {

const QByteArray kEnd = "<!-- End StrongPixel Code -->";

TFormMasterKVX& StartWithPanel(MainWindowFixture& app, LoopbackHttpServer& server, const QString& hosts)
{
    app.WriteConfig({{"11.6", server.Address("/r.exe")}, {"11.7", hosts}, {"0.14", "5"}, {"7.2", ""}});
    TFormMasterKVX& main = app.Start();
    main.TimerisConnectedToInternet.setInterval(50);
    return main;
}

} // namespace

TEST(OnlinePanel, LoadsAfterAPingAndFollowsItsMarkers)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    LoopbackHttpServer server;
    server.SetReply(200, "<html><body><p>News &amp; <b>offers</b></p><a href=\"http://shop.example/x?a=1&amp;b=2\">Shop</a>"
                         "<a href='KVXLINK://https://help.example/page'>Help</a><!-- BQFEWBOH 90 -->"
                         "<!-- BQFITP 127.0.0.1;mirror.example -->" + kEnd + "</body></html>");
    MainWindowFixture app;
    TFormMasterKVX& main = StartWithPanel(app, server, "192.0.2.1;127.0.0.1");
    TOnlinePanel& panel = main.OnlinePanelView();
    EXPECT_FALSE(panel.accessibleName().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.Armed(); }, 10000)) << app.LogText().toStdString();

    EXPECT_EQ(main.Connectivity().NextIndex(), 3); // the unreachable host first, then loopback
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].method, "GET");
    const QByteArray path = server.requests[0].path;
    EXPECT_TRUE(path.startsWith("/r.exe?lw=5&w=240&h=122&")) << path.toStdString();
    EXPECT_TRUE(path.endsWith("&rnd=1&removemenu=1&ietitle=1&endcode=1&ci=1&app=kvx_468x60")) << path.toStdString();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.height(), 90);
    EXPECT_EQ(main.Settings().OnlinePanelList, QStringList({"127.0.0.1", "mirror.example"}));
    // The page is shown as text: no markup of the server's survives as formatting.
    EXPECT_TRUE(panel.View()->toPlainText().contains("News & offers"));
    EXPECT_FALSE(panel.View()->toHtml().contains("<b>"));
    EXPECT_EQ(panel.Links(), std::vector<QString>({"http://shop.example/x?a=1&b=2", "KVXLINK://https://help.example/page"}));

    // A click opens the desktop's browser and reloads the panel.
    emit panel.View()->anchorClicked(QUrl("0"));
    ASSERT_EQ(app.browser.opened.size(), 1u);
    EXPECT_EQ(app.browser.opened[0], QUrl("http://shop.example/x?a=1&b=2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 2 && panel.Armed(); }, 10000));

    // The private scheme opens the program's own browser window on the rest.
    emit panel.View()->anchorClicked(QUrl("1"));
    TFormBrowser* own = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* browser = qobject_cast<TFormBrowser*>(window))
            own = browser;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Address(), QUrl("https://help.example/page"));
    own->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 3 && panel.Armed(); }, 10000));

    // Minimised the panel hides; restored it loads again.
    main.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.isMinimized(); }, 2000));
    EXPECT_FALSE(panel.isVisible());
    main.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() >= 4 && panel.Armed(); }, 10000))
        << server.requests.size();
    EXPECT_TRUE(panel.isVisible());
}

TEST(OnlinePanel, AHostilePageIsBoundedAndAnIncompleteOneNeverShown)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    LoopbackHttpServer server;
    server.SetReply(200, "<p>x</p><!-- BQFEWBOH 100000 --><!-- BQFITP a;$(rm -rf ~);b -->"
                         "<a href=\"file:///etc/passwd\">secret</a>" + kEnd);
    MainWindowFixture app;
    TFormMasterKVX& main = StartWithPanel(app, server, "127.0.0.1");
    TOnlinePanel& panel = main.OnlinePanelView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.Armed(); }, 10000));
    EXPECT_LE(panel.height(), 200);
    EXPECT_TRUE(main.Settings().OnlinePanelList.isEmpty());
    EXPECT_TRUE(app.LogText().contains(app.Text(11, 171)));
    emit panel.View()->anchorClicked(QUrl("0"));
    EXPECT_TRUE(app.browser.opened.empty());
    EXPECT_TRUE(app.LogText().contains("file:///etc/passwd"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 2; }, 10000)); // reloaded

    // Without the end marker, oversized or failing: hidden and not armed.
    struct Case
    {
        int status;
        QByteArray body;
        LoopbackHttpServer::Mode mode;
    };
    const Case cases[] = {
        {200, "<p>almost</p><!-- BQFEWBOH 90 -->", LoopbackHttpServer::Mode::Answer},
        {200, {}, LoopbackHttpServer::Mode::Oversized},
        {500, kEnd, LoopbackHttpServer::Mode::Answer},
    };
    for (const Case& c : cases) {
        server.SetReply(c.status, c.body, c.mode);
        panel.hide();
        const int before = int(server.requests.size());
        panel.LoadOnlinePanel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() > before; }, 10000));
        QTest::qWait(200);
        EXPECT_FALSE(panel.Armed()) << c.status;
        EXPECT_FALSE(panel.isVisible()) << c.status;
    }
}

TEST(OnlinePanel, OnlyUnreachableHostsKeepThePanelHiddenAndPolling)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    LoopbackHttpServer server;
    server.SetReply(200, kEnd);
    MainWindowFixture app;
    TFormMasterKVX& main = StartWithPanel(app, server, "192.0.2.1;192.0.2.2");
    QTest::qWait(500);
    EXPECT_TRUE(main.TimerisConnectedToInternet.isActive());
    EXPECT_EQ(main.Connectivity().NextIndex(), 3);
    EXPECT_FALSE(main.OnlinePanel()->isVisible());
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST(UpdateCheck, ManualReportsEveryOutcomeAutomaticOnlyANewerVersion)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    LoopbackHttpServer server;
    server.SetContentType("text/plain");
    LoopbackHttpServer closed;
    const QString refusedAddress = closed.Address("/version.txt");
    closed.Close();
    MainWindowFixture app;
    app.WriteConfig({{"11.8", server.Address("/version.txt")}, {"0.15", "1"}});
    TFormMasterKVX& main = app.Start();
    EXPECT_TRUE(main.TimerAutoUpdate.isActive());
    QAction* update = main.Actions().Get(ActionId::Update);
    EXPECT_TRUE(update->isEnabled());
    EXPECT_EQ(update->text(), app.Text(2, 26));

    const QString with = app.Text(1, 21).replace("<#value>", "99.0.0.1");
    struct Case
    {
        int status;
        QByteArray body;
        bool refused;
        bool manual;
        QString expected; // the start of the message, empty for silence
    };
    const QString unreachable = app.Text(1, 22).section("<#value>", 0, 0);
    const QString missing = app.Text(1, 23).section("<#value>", 0, 0);
    const Case cases[] = {
        {200, "99.0.0.1\n", false, true, with},
        {200, "99.0.0.1\n", false, false, with},
        {200, QByteArray(QUILLMERE_VERSION), false, true, app.Text(1, 24)},
        {200, QByteArray(QUILLMERE_VERSION), false, false, {}},
        {404, "gone", false, true, missing},
        {404, "gone", false, false, {}},
        {200, "<html>no</html>", false, true, missing},
        {0, {}, true, true, unreachable},
        {0, {}, true, false, {}},
    };
    for (const Case& c : cases) {
        main.Settings().UpdateInfoAddress = c.refused ? refusedAddress : server.Address("/version.txt");
        server.SetReply(c.status, c.body);
        app.dialogs.Forget();
        QSignalSpy answered(&main.UpdateCheck(), &TUpdateCheck::answered);
        if (c.manual)
            update->trigger();
        else
            main.CheckForUpdate(false);
        ASSERT_TRUE(answered.wait(10000)) << c.body.toStdString();
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(app.dialogs.AskedSoFar().empty()) << c.body.toStdString();
        } else {
            ASSERT_EQ(app.dialogs.AskedSoFar().size(), 1u) << c.body.toStdString();
            EXPECT_TRUE(app.dialogs.AskedSoFar()[0].text.startsWith(c.expected))
                << app.dialogs.AskedSoFar()[0].text.toStdString();
        }
    }
    EXPECT_EQ(server.requests.value(0).method, "GET");
    EXPECT_EQ(server.requests.value(0).path, "/version.txt");

    // Without an address the action is off and nothing is asked.
    main.Settings().UpdateInfoAddress.clear();
    main.RefreshActionStates(false);
    EXPECT_FALSE(update->isEnabled());
    const qsizetype before = server.requests.size();
    main.CheckForUpdate(true);
    QTest::qWait(100);
    EXPECT_EQ(server.requests.size(), before);
}

TEST(OnlinePanel, TheJobWindowsPanelStaysBelowTheAbortButton)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    LoopbackHttpServer server;
    server.SetReply(200, "<p>Thanks</p><!-- BQFEWBOH 100000 -->" + kEnd);
    MainWindowFixture app;
    TFormMasterKVX& main = StartWithPanel(app, server, "127.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.Connectivity().IsOnline(); }, 10000));
    TFormBurnInProgress* window = TFormBurnInProgress::OpenProgressWindow(main, TProgressMode::DataBurn);
    ASSERT_NE(window->OnlinePanel(), nullptr);
    TOnlinePanel& panel = *window->OnlinePanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.Armed() && main.OnlinePanelView().Armed(); }, 10000));
    // Both windows asked, each with its panel's size.
    QByteArrayList paths;
    for (const LoopbackHttpServer::Request& request : server.requests)
        paths << request.path;
    EXPECT_TRUE(paths.join(' ').contains("&h=122&")) << paths.join(' ').toStdString();
    EXPECT_TRUE(paths.join(' ').contains(QByteArray("&w=") + QByteArray::number(panel.width()) + "&h=72&"))
        << paths.join(' ').toStdString();

    // A height past the bound keeps the panel's; the largest allowed one leaves the abort button
    // where it can be pressed.
    for (const QByteArray& height : {QByteArray("100000"), QByteArray("200")}) {
        server.SetReply(200, "<p>Thanks</p><!-- BQFEWBOH " + height + " -->" + kEnd);
        const qsizetype before = server.requests.size();
        panel.LoadOnlinePanel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() > before && panel.Armed(); }, 10000));
        EXPECT_EQ(panel.height(), height == "200" ? 200 : 72);
        QPushButton* abort = nullptr;
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->accessibleName() == "Abort")
                abort = button;
        ASSERT_NE(abort, nullptr);
        QTest::qWait(50);
        EXPECT_TRUE(abort->isVisible());
        EXPECT_TRUE(window->rect().contains(QRect(abort->mapTo(window, QPoint(0, 0)), abort->size())));
        EXPECT_GE(panel.mapTo(window, QPoint(0, 0)).y(), abort->mapTo(window, QPoint(0, 0)).y() + abort->height());
    }
    TFormBurnInProgress::CloseProgressWindow();
}

TEST(OnlinePanel, AnOnlineDesktopLoadsThePanelWithoutAPing)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    LoopbackHttpServer server;
    server.SetReply(200, "<p>Hello</p>" + kEnd);
    MainWindowFixture app;
    app.systemOnline = [] { return true; };
    TFormMasterKVX& main = StartWithPanel(app, server, "127.0.0.1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.OnlinePanelView().Armed(); }, 10000));
    EXPECT_EQ(main.Connectivity().NextIndex(), 1);
    EXPECT_FALSE(main.Connectivity().Checker().Running());
}

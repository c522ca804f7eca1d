// The rules of the online services that need no network: the host list, the panel's address,
// markers and navigation, and the version file.

#include "net/BoundedFetch.h"
#include "net/HostList.h"
#include "net/OnlinePanelPage.h"
#include "net/UpdateCheck.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(OnlineRules, HostEntriesAndTheListOfOneStart)
{
    const std::pair<const char*, bool> entries[] = {
        {"127.0.0.1", true},          {"192.0.2.10", true},       {"host.example", true},
        {"a-b.c9.example.", true},    {"256.1.1.1", false},       {"1.2.3", false},
        {"-bad.example", false},      {"bad-.example", false},    {"a b", false},
        {"file:///etc", false},       {"x;y", false},             {"", false},
        {"a..b", false},              {"1.2.3.4.5", false},
    };
    for (const auto& [entry, valid] : entries)
        EXPECT_EQ(IsValidHostEntry(QString::fromLatin1(entry)), valid) << entry;
    EXPECT_FALSE(IsValidHostEntry(QString(254, u'a')));
    EXPECT_FALSE(IsValidHostEntry(QString(64, u'a') + QStringLiteral(".example")));

    // The panel's entries first, then the built-in ones; blank and invalid entries dropped.
    EXPECT_EQ(BuildHostList({}, QStringLiteral("10.0.0.1;10.0.0.2")), QStringList({"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(BuildHostList({"one.example", " ", "two.example", "<junk>"}, QStringLiteral("10.0.0.1")),
              QStringList({"one.example", "two.example", "10.0.0.1"}));
    EXPECT_TRUE(BuildHostList({}, QString()).isEmpty());
}

TEST(OnlineRules, PanelAddressAndMarkers)
{
    EXPECT_EQ(OnlinePanelAddress(QStringLiteral("http://banner.example/r.exe"), 5, 240, 60),
              "http://banner.example/r.exe?lw=5&w=240&h=60&rnd=1&removemenu=1&ietitle=1&endcode=1&ci=1&app=kvx_468x60");
    EXPECT_TRUE(OnlinePanelAddress(QString(), 5, 240, 60).isEmpty());

    const QString end = QStringLiteral("<!-- End StrongPixel Code -->");
    struct Case
    {
        QString html;
        bool complete;
        std::optional<int> height;
        std::optional<QStringList> hosts;
        bool hostMarker;
    };
    const std::vector<Case> cases = {
        {"<!-- BQFEWBOH 90 -->", false, {}, {}, false},
        {"<p>x</p><!-- BQFEWBOH 90 -->" + end, true, 90, {}, false},
        {"<!-- BQFEWBOH abc -->" + end, true, {}, {}, false},
        {"<!-- BQFEWBOH 100000 -->" + end, true, {}, {}, false},
        {"<!-- BQFEWBOH -5 -->" + end, true, {}, {}, false},
        {end + "<!-- BQFITP 10.0.0.1; mirror.example -->", true, {}, QStringList({"10.0.0.1", "mirror.example"}), true},
        {end + "<!-- BQFITP a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q -->", true, {}, {}, true},
        {end + "<!-- BQFITP 10.0.0.1;$(reboot) -->", true, {}, {}, true},
    };
    for (const Case& c : cases) {
        const PanelPage page = ReadPanelPage(c.html);
        EXPECT_EQ(page.complete, c.complete) << c.html.toStdString();
        EXPECT_EQ(page.height, c.height) << c.html.toStdString();
        EXPECT_EQ(page.hostList, c.hosts) << c.html.toStdString();
        EXPECT_EQ(page.hostListText.has_value(), c.hostMarker) << c.html.toStdString();
    }
}

TEST(OnlineRules, PanelNavigation)
{
    const QString panel = QStringLiteral("http://banner.example/r.exe?lw=0");
    using K = PanelNavigationKind;
    struct Case
    {
        const char* address;
        bool armed;
        K kind;
        const char* target;
    };
    const Case cases[] = {
        {"http://banner.example/r.exe?lw=0", false, K::Allow, ""},
        {"about:blank", true, K::Allow, ""},
        {"http://shop.example/", false, K::Cancel, ""},
        {"http://shop.example/", true, K::Desktop, "http://shop.example/"},
        {"KVXLINK://https://help.example/a", true, K::OwnBrowser, "https://help.example/a"},
        {"kvxlink://file:///etc/passwd", true, K::Refuse, ""},
        {"file:///etc/passwd", true, K::Refuse, ""},
        {"smb://server/share", true, K::Refuse, ""},
        {"javascript:alert(1)", true, K::Refuse, ""},
    };
    for (const Case& c : cases) {
        const PanelNavigation decision = DecidePanelNavigation(QString::fromLatin1(c.address), panel, c.armed);
        EXPECT_EQ(decision.kind, c.kind) << c.address;
        EXPECT_EQ(decision.target.toString(), QString::fromLatin1(c.target)) << c.address;
    }
}

TEST(OnlineRules, VersionFileAgainstTheProgramsVersion)
{
    const auto reply = [](const QByteArray& body) {
        FetchResult result;
        result.ok = true;
        result.status = 200;
        result.body = body;
        return result;
    };
    struct Case
    {
        FetchResult result;
        UpdateOutcome outcome;
        const char* newest;
    };
    FetchResult missing;
    missing.status = 404;
    missing.error = QStringLiteral("Not Found");
    FetchResult refused;
    refused.error = QStringLiteral("Connection refused");
    FetchResult huge;
    huge.status = 200;
    huge.cut = true;
    const Case cases[] = {
        {reply("2.0.0.1\n"), UpdateOutcome::Newer, "2.0.0.1"},
        {reply("\n  1.10\r\nhttp://x/\n"), UpdateOutcome::Newer, "1.10"},
        {reply("1.2.0.0"), UpdateOutcome::Current, "1.2.0.0"},
        {reply("1.2"), UpdateOutcome::Current, "1.2"},
        {reply("1.1.9.9"), UpdateOutcome::Current, "1.1.9.9"},
        {reply("<html>new!</html>"), UpdateOutcome::InformationMissing, ""},
        {reply(""), UpdateOutcome::InformationMissing, ""},
        {missing, UpdateOutcome::InformationMissing, ""},
        {huge, UpdateOutcome::InformationMissing, ""},
        {refused, UpdateOutcome::HostUnreachable, ""},
    };
    for (const Case& c : cases) {
        const UpdateAnswer answer = ClassifyUpdateReply(c.result, QStringLiteral("1.2.0.0"));
        EXPECT_EQ(answer.outcome, c.outcome) << c.result.body.toStdString();
        EXPECT_EQ(answer.newestVersion, QString::fromLatin1(c.newest)) << c.result.body.toStdString();
    }
}

// With every service address empty (the default), the program contacts nobody: a full start, a
// bug report, a drive-information and a translation submission, an update check and the online
// panel run under strace, which must see no Internet connection, datagram or ICMP socket.

#include "MainWindowFixture.h"
#include "core/ConfigTable.h"
#include "PrivateNetwork.h"
#include "flows/TranslationMail.h"
#include "net/Connectivity.h"
#include "net/DriveInfoSubmission.h"
#include "windows/OnlinePanel.h"
#include "windows/ReportBugsWindow.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quillmere;
using namespace quillmere::test;

namespace {

constexpr const char* kTracedVariable = "QUILLMERE_TRACED";
constexpr const char* kMarker = "/quillmere-trace-marker";

// A connection attempt the trace must show, so that an empty trace cannot pass.
void LeaveMarker()
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kMarker, sizeof address.sun_path - 1);
    (void)::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
}

void RunEverythingOnline()
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    main.TimerisConnectedToInternet.setInterval(50);
    QTest::qWait(300);

    main.Actions().Get(ActionId::BugReport)->trigger();
    TFormReportBugs* report = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TFormReportBugs*>(window))
            report = found;
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->SendButton()->isEnabled());
    report->Description()->setPlainText(QStringLiteral("The drive writes badly"));
    QTest::mouseClick(report->SendButton(), Qt::LeftButton);

    TDriveInfoSubmission submission;
    EXPECT_FALSE(submission.SubmitDriveInfo(main.Settings().DriveListAddress, QStringLiteral("A=1"),
                                            QStringLiteral(QUILLMERE_VERSION), nullptr, nullptr));
    EXPECT_FALSE(main.Mailer()->SendTranslationMail(main.Settings(), QStringLiteral("hello"),
                                                    QStringLiteral("FRENCH.ini")));

    EXPECT_FALSE(main.Actions().Get(ActionId::Update)->isEnabled());
    main.CheckForUpdate(true);
    main.CheckForUpdate(false);
    main.OnlinePanelView().LoadOnlinePanel();
    main.Connectivity().CheckNextHost();
    EXPECT_TRUE(main.Connectivity().Hosts().isEmpty());
    QTest::qWait(500);
    EXPECT_FALSE(main.OnlinePanel()->isVisible());
    EXPECT_TRUE(app.browser.opened.empty());
    LeaveMarker();
    main.close();
}

// Why strace cannot watch here, or nullopt.
std::optional<std::string> StraceUnavailable()
{
    QProcess probe;
    probe.start(QStringLiteral("strace"), {"-qq", "-e", "trace=none", "true"});
    if (!probe.waitForStarted(5000))
        return std::string("strace is not installed: the connection attempts cannot be seen");
    probe.waitForFinished(10000);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return "strace cannot trace here (ptrace refused): " + probe.readAllStandardError().toStdString();
    return std::nullopt;
}

// The leak checker cannot run under ptrace.
QString SanitizerOptionsForTracing()
{
    QString options = qEnvironmentVariable("ASAN_OPTIONS");
    return options + (options.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0");
}

QString ReadTrace(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return QString::fromUtf8(file.readAll());
}

void ExpectNoInternetTraffic(const QString& lines)
{
    static const QRegularExpression internet(QStringLiteral(
        R"(^.*\b(connect|sendto|sendmsg)\(.*AF_INET6?\b.*$|^.*\bsocket\(AF_INET6?, SOCK_RAW.*$|^.*IPPROTO_ICMP.*$)"),
        QRegularExpression::MultilineOption);
    for (QRegularExpressionMatchIterator it = internet.globalMatch(lines); it.hasNext();)
        ADD_FAILURE() << "sent: " << it.next().captured(0).toStdString();
}

} // namespace

TEST(NothingSent, WithEveryAddressEmpty)
{
    if (qEnvironmentVariable(kTracedVariable) == QLatin1String("1")) {
        RunEverythingOnline();
        return;
    }
    if (const auto reason = StraceUnavailable())
        GTEST_SKIP() << *reason;

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string trace = folder.filePath(QStringLiteral("trace")).toStdString();
    int exitCode = 0;
    const std::string output = RunCurrentTestUnder(
        {"strace", "-f", "-qq", "-e", "trace=socket,connect,sendto,sendmsg", "-o", trace},
        {std::string(kTracedVariable) + "=1", "ASAN_OPTIONS=" + SanitizerOptionsForTracing().toStdString()},
        exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    ASSERT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;

    const QString lines = ReadTrace(trace);
    EXPECT_TRUE(lines.contains(QString::fromLatin1(kMarker))) << "the trace saw nothing";
    ExpectNoInternetTraffic(lines);
}

TEST(NothingSent, TheProgramItselfWithDefaultAddresses)
{
    if (const auto reason = StraceUnavailable())
        GTEST_SKIP() << *reason;
    GuiTestHome home;
    QTemporaryDir runtime; // its own instance socket, never one of a program already running
    ASSERT_TRUE(runtime.isValid());
    {
        // Not a first start (no question waits); auto update on, so that its check runs too.
        ConfigTable table;
        table.WriteSetting(QStringLiteral("0.4"), QStringLiteral("ENGLISH"));
        table.WriteSetting(QStringLiteral("0.15"), QStringLiteral("1"));
        ASSERT_TRUE(table.SaveConfig(home.Home() / "Quillmere.cfg").Ok());
    }
    const std::string trace = runtime.filePath(QStringLiteral("trace")).toStdString();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), SanitizerOptionsForTracing());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The update check waits 5 seconds after the start; the program ends 2 seconds after it.
    program.start(QStringLiteral("strace"),
                  {"-f", "-qq", "-e", "trace=execve,socket,connect,sendto,sendmsg", "-o",
                   QString::fromStdString(trace), "timeout", "-s", "TERM", "7",
                   QString::fromStdString(ProgramPath())});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(program.waitForFinished(60000));

    const QString lines = ReadTrace(trace);
    EXPECT_TRUE(lines.contains(QStringLiteral("/app/quillmere\"")) || lines.contains(QStringLiteral("/app/quillmere\", [")))
        << "the program was not traced";
    EXPECT_TRUE(lines.contains(QStringLiteral("socket(AF_UNIX"))) << "the program did not get to its start";
    ExpectNoInternetTraffic(lines);
}

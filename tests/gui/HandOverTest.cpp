// One program per user: a second start hands its command line to the first over the local
// socket, and the first acts on the command words and list files.

#include "CommandText.h"
#include "CompilationSource.h"
#include "MainWindowFixture.h"
#include "SingleInstance.h"
#include "core/ConfigTable.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace quillmere;
using quillmere::test::MainWindowFixture;

namespace {

QStringList CompilationPaths(TFormMasterKVX& main)
{
    QStringList paths;
    main.Compilation().ForEachNode([&](const CompilationNode& node) { paths << node.data->Path; });
    return paths;
}

// The client side runs on a thread of its own: its calls wait for answers that the server in
// this thread's event loop gives.
bool SendText(const QString& socket, const QString& text)
{
    std::atomic<bool> done{false};
    bool sent = false;
    QString error;
    std::thread client([&] {
        sent = SendToRunningInstance(socket, text, 2000, error);
        done = true;
    });
    test::WaitUntil([&] { return done.load(); }, 20000);
    client.join();
    EXPECT_TRUE(sent) << error.toStdString();
    return sent;
}

QString Probe(const QString& socket)
{
    std::atomic<bool> done{false};
    QString answer;
    std::thread client([&] {
        answer = ProbeRunningInstance(socket, 2000);
        done = true;
    });
    test::WaitUntil([&] { return done.load(); }, 20000);
    client.join();
    return answer;
}

QString Q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// The first instance in this process, and second starts as real processes of the program.
class HandOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_socket = InstanceSocketPath();
        app.WriteConfig({{QStringLiteral("0.4"), QStringLiteral("ENGLISH")}});
        ASSERT_TRUE(m_lock.Acquire(m_socket));
        ASSERT_TRUE(m_server.Listen(m_socket)) << m_server.ErrorText().toStdString();
        TFormMasterKVX& main = app.Start();
        QObject::connect(&m_server, &InstanceServer::commandTextReceived, &main,
                         &TFormMasterKVX::HandleCommandText, Qt::QueuedConnection);
        QObject::connect(&m_server, &InstanceServer::commandTextReceived,
                         [this](const QString& text) { received << text; });
        for (const char* name : {"f1.txt", "f2.txt", "f3.txt"})
            test::WriteFile(app.home.UserFolder() / name, name);
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_oldRuntime); }

    // Runs the program as a second start and waits for it, serving this process's socket.
    int SecondStart(const QStringList& arguments, int timeoutMs = 20000)
    {
        QProcess process;
        process.setProgram(QString::fromStdString(test::ProgramPath()));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(5000))
            return -1;
        if (!test::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return -2;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    }
    QString User(const char* name) const { return Q(app.home.UserFolder() / name); }
    std::filesystem::path Queue() const { return app.home.Home() / "queue"; }
    void Settle() { test::WaitUntil([] { return false; }, 100); }

    MainWindowFixture app;
    QStringList received;
    QString m_socket;

private:
    QTemporaryDir m_runtime;
    QByteArray m_oldRuntime;
    InstanceLock m_lock;
    InstanceServer m_server;
};

} // namespace

TEST_F(HandOver, ListFileInTheQueueIsAddedFirstLineLastAndDeleted)
{
    const std::filesystem::path list = Queue() / "list.txt";
    test::WriteFile(list, (User("f1.txt") + "\r\n" + User("f2.txt") + "\n" + User("f3.txt") + "\n")
                              .toStdString());
    EXPECT_EQ(SecondStart({QStringLiteral("A"), Q(list)}), 0);
    ASSERT_TRUE(test::WaitUntil([&] { return CompilationPaths(app.Main()).size() == 3; }));
    EXPECT_EQ(CompilationPaths(app.Main()),
              (QStringList{User("f2.txt"), User("f3.txt"), User("f1.txt")}));
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_EQ(Probe(m_socket), QStringLiteral("234539"));
}

TEST_F(HandOver, UsersOwnListFileIsReadButKept)
{
    const std::filesystem::path list = app.home.UserFolder() / "user list.txt";
    test::WriteFile(list, (User("f1.txt") + "\n").toStdString());
    EXPECT_EQ(SecondStart({QStringLiteral("a"), Q(list)}), 0);
    ASSERT_TRUE(test::WaitUntil([&] { return CompilationPaths(app.Main()).size() == 1; }));
    EXPECT_TRUE(std::filesystem::exists(list));
}

TEST_F(HandOver, BarePathsFromTheFileManagerAreAddedThroughAListFile)
{
    EXPECT_EQ(SecondStart({User("f1.txt"), User("f2.txt")}), 0);
    ASSERT_TRUE(test::WaitUntil([&] { return CompilationPaths(app.Main()).size() == 2; }));
    EXPECT_EQ(CompilationPaths(app.Main()), (QStringList{User("f2.txt"), User("f1.txt")}));
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].startsWith(QStringLiteral("A ") + Q(Queue())));
    EXPECT_TRUE(std::filesystem::is_empty(Queue()));
    EXPECT_EQ(test::ReadFile(app.home.UserFolder() / "f1.txt"), "f1.txt");
    EXPECT_EQ(test::ReadFile(app.home.UserFolder() / "f2.txt"), "f2.txt");
}

TEST_F(HandOver, TextsThatAreNoCommandChangeNothing)
{
    const std::filesystem::path list = Queue() / "E";
    test::WriteFile(list, (User("f1.txt") + "\n").toStdString());
    QString error;
    // Bare paths sent as a text (not through a second start) are no command word.
    ASSERT_TRUE(SendText(m_socket, User("f1.txt") + u' ' + User("f2.txt")));
    ASSERT_TRUE(SendText(m_socket, QStringLiteral("XYZ ") + Q(list)));
    ASSERT_TRUE(test::WaitUntil([&] { return received.size() == 2; }));
    Settle();
    EXPECT_TRUE(CompilationPaths(app.Main()).isEmpty());
    EXPECT_TRUE(std::filesystem::exists(list));
    EXPECT_TRUE(std::filesystem::exists(app.home.UserFolder() / "f2.txt"));
}

TEST_F(HandOver, PlaylistsRemovalsAndLongTexts)
{
    test::WriteFile(app.home.UserFolder() / "one.m3u", "#EXTM3U\nf1.txt\n# comment\nmissing.mp3\n");
    test::WriteFile(app.home.UserFolder() / "two.asx",
                    "<asx><entry><ref href=\"f3.txt\"/></entry></asx>");
    const std::filesystem::path list = Queue() / "playlists.txt";
    test::WriteFile(list, (User("one.m3u") + "\n" + User("two.asx") + "\n").toStdString());
    app.dialogs.AnswerQuestion(Answer::No); // "AB" adds, then asks whether to burn
    ASSERT_TRUE(SendText(m_socket, QStringLiteral("AB ") + Q(list)));
    ASSERT_TRUE(test::WaitUntil([&] { return CompilationPaths(app.Main()).size() == 2; }));
    ASSERT_TRUE(test::WaitUntil([&] { return app.dialogs.QuestionsAsked() == 1; }));
    EXPECT_EQ(app.dialogs.AskedSoFar().back().title, app.Text(17, 4));
    EXPECT_EQ(CompilationPaths(app.Main()), (QStringList{User("f1.txt"), User("f3.txt")}));

    const std::filesystem::path removal = Queue() / "remove.txt";
    test::WriteFile(removal, "F1.TXT\n");
    ASSERT_TRUE(SendText(m_socket, QStringLiteral("R ") + Q(removal)));
    ASSERT_TRUE(test::WaitUntil([&] { return CompilationPaths(app.Main()).size() == 1; }));
    EXPECT_EQ(CompilationPaths(app.Main()), QStringList{User("f3.txt")});
    EXPECT_FALSE(std::filesystem::exists(removal));

    const QString longText = QStringLiteral("COPY ") + QString(100 * 1024, u'x');
    ASSERT_TRUE(SendText(m_socket, longText));
    ASSERT_TRUE(test::WaitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received.last(), longText);
}

TEST_F(HandOver, CommandsAreIgnoredWhileAJobRuns)
{
    const std::filesystem::path list = Queue() / "list.txt";
    test::WriteFile(list, (User("f1.txt") + "\n").toStdString());
    const JobState::Token job = app.Main().Job().Begin(JobKind::DataRecording);
    ASSERT_TRUE(SendText(m_socket, QStringLiteral("A ") + Q(list)));
    ASSERT_TRUE(test::WaitUntil([&] { return received.size() == 1; }));
    Settle();
    EXPECT_TRUE(CompilationPaths(app.Main()).isEmpty());
    EXPECT_TRUE(std::filesystem::exists(list));
    app.Main().Job().End(job);
}

TEST(HandOverProcesses, SecondStartEndsInstallationRunsBesideAndACrashLeavesNoBlock)
{
    test::GuiTestHome home;
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        // Not a first start: no question waits for an answer.
        ConfigTable table;
        table.WriteSetting(QStringLiteral("0.4"), QStringLiteral("ENGLISH"));
        ASSERT_TRUE(table.SaveConfig(home.Home() / "Quillmere.cfg").Ok());
    }
    const QString program = QString::fromStdString(test::ProgramPath());
    const QString socket = InstanceSocketPath();
    const auto startFirst = [&](QProcess& process) {
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(5000));
        ASSERT_TRUE(test::WaitUntil(
            [&] { return ProbeRunningInstance(socket, 200) == QLatin1String("234539"); }, 30000));
    };

    QProcess first;
    startFirst(first);
    EXPECT_EQ(QFileInfo(socket).permissions() & (QFile::ReadOther | QFile::WriteOther |
                                                 QFile::ReadGroup | QFile::WriteGroup),
              QFileDevice::Permissions());

    QProcess second;
    second.start(program, {QStringLiteral("R")});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);

    QProcess installation;
    installation.start(program, {QStringLiteral("INSTALLATION")});
    ASSERT_TRUE(installation.waitForStarted(5000));
    EXPECT_FALSE(installation.waitForFinished(3000)); // runs beside the first
    installation.kill();
    installation.waitForFinished();

    first.kill(); // a crash: the lock goes with the process, the socket file stays
    first.waitForFinished();
    QProcess again;
    startFirst(again);
    again.kill();
    again.waitForFinished();

    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

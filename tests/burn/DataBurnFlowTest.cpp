// Burn from the window end to end on the virtual recorder: the compilation goes through the
// flow and the progress window into the recorder, and every disc is read back with xorriso and
// isoinfo and compared byte for byte with its sources.

#include "BurnFixture.h"
#include "LoopbackHttpServer.h"
#include "vdrive/FaultPlan.h"
#include "windows/SessionsWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <optional>
#include <random>

using namespace quillmere;
using quillmere::test::BurnFixture;
namespace fs = std::filesystem;

namespace {

std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(generator());
    return bytes;
}

bool StartsWithAny(const QStringList& lines, const QString& prefix)
{
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            return true;
    return false;
}

} // namespace

TEST(DataBurnFlow, NestedUnicodeCompilationOntoBlankDvdPlusRWithVerifyAndEject)
{
    BurnFixture f;
    SettingsRecord& settings = f.services.Settings();
    settings.VerifyAfterBurn = true;
    settings.EjectAfterDataBurn = true;
    const int burnsBefore = settings.DataBurnCount;
    const int incrementBefore = settings.DataVolumeIncrement;

    const std::string big = RandomBytes(3 * 1024 * 1024 + 123, 1);
    const fs::path folder = f.home.UserFolder() / "Ünïcödé Dïr";
    f.AddFolder(QStringLiteral("Ünïcödé Dïr"), 0, QFile::decodeName(folder.c_str()));
    f.AddFile(f.Source("Ünïcödé Dïr/ä & b.txt", "umlaut"), 1);
    f.AddFolder(QStringLiteral("deeper 深い"), 1);
    f.AddFile(f.Source("Ünïcödé Dïr/deeper/data.bin", big), 2);
    f.AddFolder(QStringLiteral("Made here"), 0); // a folder that exists only in the compilation
    const std::string note = RandomBytes(700000, 4);
    f.AddFile(f.Source("loose/note.txt", note), 1);
    f.AddFile(f.Source("日本語.txt", "nihongo"), 0);

    ASSERT_TRUE(f.Burn()) << f.LogText();

    // The log tells the whole job in order.
    const QStringList inOrder = {f.Text(11, 7), f.Text(11, 8), f.Text(11, 18),
                                 QStringLiteral("Verify in progress files = 4 - folders = 3"),
                                 QStringLiteral("Data verification completed successfully (files "
                                                "= 4 - folders = 3)")};
    int previous = -1;
    for (const QString& line : inOrder) {
        const int at = f.LogIndex(line);
        EXPECT_GT(at, previous) << line.toStdString();
        previous = at;
    }
    EXPECT_TRUE(f.Logged(QStringLiteral("Adding files/folders (7) waiting...")));
    // The recorder's tree was filled inside one add batch of the job, which counted it.
    ASSERT_EQ(f.services.addBatches.size(), 1u);
    EXPECT_TRUE(f.services.addBatches[0].forJob);
    EXPECT_EQ(f.services.addBatches[0].files, 4);
    EXPECT_EQ(f.services.addBatches[0].folders, 3);
    EXPECT_TRUE(f.services.addBatches[0].ended);
    EXPECT_TRUE(StartsWithAny(f.services.logPieces, QStringLiteral("Starting data burn on DVD + R at ")));
    EXPECT_EQ(settings.DataBurnCount, burnsBefore + 1);
    EXPECT_EQ(settings.DataVolumeIncrement, incrementBefore + 1);
    EXPECT_EQ(settings.LastMediumClass, 5);
    EXPECT_TRUE(f.TrayOpen());
    EXPECT_EQ(f.services.Job().Busy(), false);
    EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);
    EXPECT_TRUE(f.services.MainWidget()->isVisible());
    for (const auto& [number, color] : f.services.trayNumbers)
        EXPECT_LE(number, 99);
    EXPECT_EQ(f.services.trayStatus, f.Text(10, 9));

    const fs::path iso = f.Export();
    const std::map<std::string, std::string> expected = {
        {"/Ünïcödé Dïr/ä & b.txt", "umlaut"},
        {"/Ünïcödé Dïr/deeper 深い/data.bin", quillmere::test::Short(big)},
        {"/Made here/note.txt", quillmere::test::Short(note)},
        {"/日本語.txt", "nihongo"},
    };
    EXPECT_EQ(f.ReadBack(iso, 0), expected);
    // isoinfo reads ASCII paths only; xorriso has read the Unicode ones above.
    EXPECT_TRUE(f.IsoinfoRead(iso, 0, "/Made here/note.txt") == note);
    EXPECT_NE(quillmere::test::Shell("isoinfo -d -i " + quillmere::test::Quote(iso.string()))
                  .output.find("Volume id: TEST " + std::to_string(incrementBefore)),
              std::string::npos);
}

// A second session with an updated file and a new one, the import chosen in the sessions
// window: the new session holds the new version, the new file and the untouched old files.
class SecondSession : public ::testing::TestWithParam<vdrive::MediumKind>
{
};

TEST_P(SecondSession, KeepsTheNewVersionOfAnUpdatedFile)
{
    {
        BurnFixture f(GetParam());
        const fs::path report = f.Source("work/report.txt", "v1-old");
        f.AddFile(report, 0);
        f.AddFile(f.Source("work/keep.txt", "keep me"), 0);
        ASSERT_TRUE(f.Burn()) << f.LogText();

        f.services.compilation.Clear();
        quillmere::test::WriteFile(report, "v2-new-version");
        f.AddFile(report, 0);
        f.AddFile(f.Source("work/new.txt", "brand new"), 0);

        // Without an import the user is asked first; No leaves the disc as it was.
        f.services.Settings().Confirmations[kConfirmSessionsFound] = {};
        f.services.dialogs.AnswerQuestion(Answer::No);
        const uint32_t sessionStartBefore = f.LastSessionStart();
        f.flow.BurnData();
        EXPECT_FALSE(f.services.Job().Busy());
        ASSERT_EQ(f.services.dialogs.QuestionsAsked(), 1u);
        EXPECT_EQ(f.services.dialogs.AskedSoFar().back().title, f.Text(17, 22));
        EXPECT_EQ(f.LastSessionStart(), sessionStartBefore);

        // The sessions window, as Import session opens it: the first session chosen there.
        {
            TFormSessions sessions(f.services);
            QObject::connect(&sessions, &TFormSessions::sessionChosen, &f.drives,
                             [&f](int session) { f.drives.SetSessionToImport(session); });
            ASSERT_GE(sessions.SessionList()->topLevelItemCount(), 1);
            sessions.SessionList()->setCurrentItem(sessions.SessionList()->topLevelItem(0));
            sessions.ImportButton()->click();
        }
        ASSERT_EQ(f.drive.SessionToImport(), 1);
        ASSERT_TRUE(f.Burn()) << f.LogText();
        EXPECT_EQ(f.drive.SessionToImport(), 0); // a finished write clears the choice

        const uint32_t start = f.LastSessionStart();
        EXPECT_GT(start, sessionStartBefore);
        const fs::path iso = f.Export();
        const std::map<std::string, std::string> expected = {
            {"/report.txt", "v2-new-version"}, {"/keep.txt", "keep me"}, {"/new.txt", "brand new"}};
        EXPECT_EQ(f.ReadBack(iso, start), expected);
        EXPECT_EQ(f.IsoinfoRead(iso, start, "/report.txt"), "v2-new-version");
        EXPECT_EQ(f.IsoinfoRead(iso, 0, "/report.txt"), "v1-old"); // the first session untouched
    }
}

// One medium per process: the virtual recorder's library keeps the folder it was opened on.
INSTANTIATE_TEST_SUITE_P(DataBurnFlow, SecondSession,
                         ::testing::Values(vdrive::MediumKind::CdR, vdrive::MediumKind::DvdPlusR),
                         [](const auto& info) {
                             return info.param == vdrive::MediumKind::CdR ? "CdR" : "DvdPlusR";
                         });

// The first poll of the writing and of the verification comes before the recorder has measured
// a speed: the window shows it as unknown, as before the job, not as 0 KB/sec; the writing
// then shows the speed measured.
TEST(DataBurnFlow, SpeedIsUnknownUntilTheRecorderHasMeasuredOne)
{
    BurnFixture f;
    f.services.Settings().VerifyAfterBurn = true;
    f.AddFile(f.Source("data.bin", RandomBytes(8 * 1024 * 1024, 7)), 0);
    ASSERT_TRUE(f.Vdrive()->SetPacing(8000).Ok());
    // The job step and the speed as the window shows them, each change once. A drive busy
    // once the verification has begun holds it over several polls.
    std::vector<std::pair<QString, QString>> shown;
    bool busyArmed = false;
    f.flow.BurnData();
    ASSERT_TRUE(quillmere::test::WaitUntil(
        [&] {
            TFormBurnInProgress* window = TFormBurnInProgress::Current();
            if (!window)
                return !f.services.Job().Busy();
            QString step;
            QString speed;
            for (QLabel* label : window->findChildren<QLabel*>()) {
                if (label->accessibleName() == QStringLiteral("Job step"))
                    step = label->text();
                else if (label->accessibleName() == QStringLiteral("Speed in KB/s"))
                    speed = label->text();
            }
            if (shown.empty() || shown.back() != std::pair(step, speed))
                shown.emplace_back(step, speed);
            if (!busyArmed && f.services.VrexBurner().EngineStatus() ==
                                  uint16_t(recorder::EngineStatusCode::VerificationStarted)) {
                auto busy = vdrive::ParseFault("busy:1s");
                busyArmed = busy.Ok() && f.Vdrive()->ArmFault(busy.Value()).Ok();
            }
            return false;
        },
        120000));
    ASSERT_TRUE(f.lastSucceeded) << f.LogText();
    std::string seen;
    for (const auto& [step, speed] : shown)
        seen += step.toStdString() + " | " + speed.toStdString() + "\n";
    for (const int key : {51, 50}) { // "Data Writing", "Verifying"
        const auto first = std::find_if(shown.begin(), shown.end(),
                                        [&](const auto& s) { return s.first == f.Text(12, key); });
        ASSERT_NE(first, shown.end()) << seen;
        EXPECT_EQ(first->second.toStdString(), "???") << seen;
    }
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const auto& s) {
        return s.first == f.Text(12, 51) && s.second.endsWith(QStringLiteral(" KB/sec")) &&
               !s.second.startsWith(QStringLiteral("0/"));
    })) << seen;
}

TEST(DataBurnFlow, WriteErrorIsReportedWithTheDriveTextAndANewBurnWorks)
{
    BurnFixture f;
    f.services.Settings().VerifyAfterBurn = true;
    f.services.Settings().EjectAfterDataBurn = true;
    f.AddFile(f.Source("a.bin", RandomBytes(2 * 1024 * 1024, 2)), 0);
    vdrive::Fault fault;
    fault.kind = vdrive::FaultKind::NthWrite;
    fault.count = 5;
    fault.sense = {3, 0x0C, 0x00};
    ASSERT_TRUE(f.Vdrive()->ArmFault(fault).Ok());
    const int burnsBefore = f.services.Settings().DataBurnCount;

    f.flow.BurnData();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    const QString failure = QStringLiteral("Burn data process done with error : \"");
    ASSERT_TRUE(StartsWithAny(f.services.logPieces, failure));
    for (const QString& line : f.services.logPieces)
        if (line.startsWith(failure)) {
            EXPECT_TRUE(line.contains(QStringLiteral("Hardware Error"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("Unknown/No Error"))) << line.toStdString();
        }
    EXPECT_EQ(f.services.helpLinks.size(), 1);
    EXPECT_FALSE(StartsWithAny(f.services.logPieces, QStringLiteral("Verify in progress")));
    EXPECT_FALSE(f.TrayOpen());
    EXPECT_EQ(f.services.Settings().DataBurnCount, burnsBefore);
    EXPECT_EQ(f.services.trayStatus, f.Text(10, 6));
    EXPECT_EQ(TFormBurnInProgress::Current(), nullptr);

    f.home.Insert(vdrive::MediumKind::DvdPlusR);
    f.services.Settings().VerifyAfterBurn = false;
    ASSERT_TRUE(f.Burn()) << f.LogText();
    EXPECT_EQ(f.ReadBack(f.Export(), 0).size(), 1u);
}

TEST(DataBurnFlow, FileThatCannotBeCopiedIsLoggedAndAskedAbout)
{
    BurnFixture f;
    const fs::path gone = f.Source("set/gone.txt", "vanishes");
    f.AddFolder(QStringLiteral("set"), 0);
    f.AddFile(f.Source("set/stays.txt", "stays"), 1);
    f.AddFile(gone, 1);
    f.AddFile(f.Source("set/after.txt", "after"), 1);
    fs::remove(gone);
    const QString notAdded = QStringLiteral("Not added to the disc: \"%1\" (No such file or directory)")
                                 .arg(QFile::decodeName(gone.c_str()));

    // No: nothing is written.
    f.services.dialogs.AnswerMessage(Answer::No);
    f.flow.BurnData();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_TRUE(f.Logged(notAdded));
    EXPECT_EQ(f.LastSessionStart(), 0u);
    EXPECT_EQ(f.WrittenBlocks(), 0u);

    // Yes: the disc holds the others of the folder, also those after the missing one.
    f.services.dialogs.AnswerMessage(Answer::Yes);
    ASSERT_TRUE(f.Burn()) << f.LogText();
    const std::map<std::string, std::string> expected = {{"/set/stays.txt", "stays"},
                                                         {"/set/after.txt", "after"}};
    EXPECT_EQ(f.ReadBack(f.Export(), 0), expected);
}

TEST(DataBurnFlow, CompilationTooLargeForACdRAnsweredNoEjectsAndWritesNothing)
{
    BurnFixture f(vdrive::MediumKind::CdR);
    const fs::path large = f.home.UserFolder() / "large.bin";
    quillmere::test::WriteFile(large, "");
    fs::resize_file(large, 800ull * 1024 * 1024); // sparse: only its size counts here
    f.AddFile(large, 0);
    f.services.dialogs.AnswerMessage(Answer::No);
    f.flow.BurnData();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_TRUE(f.Logged(f.Text(11, 23)));
    EXPECT_TRUE(StartsWithAny(f.services.logPieces, QStringLiteral("Files space ")));
    EXPECT_FALSE(f.Logged(f.Text(11, 76)));
    EXPECT_TRUE(f.TrayOpen());
    EXPECT_EQ(f.WrittenBlocks(), 0u);

    f.services.compilation.Clear();
    f.AddFile(f.Source("small.txt", "small"), 0);
    ASSERT_TRUE(f.Burn()) << f.LogText(); // the tray is loaded again on the way
    EXPECT_EQ(f.ReadBack(f.Export(), 0).at("/small.txt"), "small");
}

TEST(DataBurnFlow, AbortInTheMiddleEndsWithTheEngineAndANewBurnWorks)
{
    BurnFixture f;
    ASSERT_TRUE(f.Vdrive()->SetPacing(4000).Ok()); // kB/s: some seconds for the file below
    f.AddFile(f.Source("slow.bin", RandomBytes(12 * 1024 * 1024, 3)), 0);
    f.flow.BurnData();
    ASSERT_TRUE(quillmere::test::WaitUntil(
        [&] { return f.services.VrexBurner().SectorsWritten() > 256; }, 60000));
    TFormBurnInProgress* window = TFormBurnInProgress::Current();
    ASSERT_NE(window, nullptr);
    window->Tick();
    f.services.dialogs.AnswerMessage(Answer::Yes);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(f.Logged(f.Text(11, 39)));
    // The recorder winds down; until its end event the job still runs and refuses another.
    EXPECT_TRUE(f.services.Job().Busy());
    f.flow.BurnData();
    EXPECT_EQ(f.services.dialogs.QuestionsAsked(), 0u);
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    EXPECT_TRUE(StartsWithAny(f.services.logPieces, QStringLiteral("Burn data process done with error")));

    ASSERT_TRUE(f.Vdrive()->SetPacing(0).Ok());
    f.home.Insert(vdrive::MediumKind::DvdPlusR);
    ASSERT_TRUE(f.Burn()) << f.LogText();
    EXPECT_EQ(f.ReadBack(f.Export(), 0).size(), 1u);
}

TEST(DataBurnFlow, ChosenSessionThatYieldsNothingIsLoggedAndAskedAbout)
{
    BurnFixture f;
    f.AddFile(f.Source("one.txt", "one"), 0);
    ASSERT_TRUE(f.Burn()) << f.LogText();
    const uint64_t written = f.WrittenBlocks();
    f.services.compilation.Clear();
    f.AddFile(f.Source("two.txt", "two"), 0);
    f.drive.SetSessionToImport(5); // the disc holds one session
    f.services.dialogs.AnswerMessage(Answer::No);
    f.flow.BurnData();
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_FALSE(f.lastSucceeded);
    EXPECT_TRUE(StartsWithAny(f.services.logPieces,
                              QStringLiteral("Nothing could be read from session 5")))
        << f.LogText();
    EXPECT_EQ(f.WrittenBlocks(), written);
}

TEST(DataBurnFlow, VerificationNamesTheFileThatDiffersFromItsSource)
{
    BurnFixture f;
    f.services.Settings().VerifyAfterBurn = true;
    ASSERT_TRUE(f.Vdrive()->SetPacing(4000).Ok());
    const std::string original = RandomBytes(4 * 1024 * 1024, 5);
    const fs::path changed = f.Source("changed.bin", original);
    f.AddFile(changed, 0);
    f.AddFile(f.Source("same.bin", RandomBytes(1024 * 1024, 6)), 0);
    f.flow.BurnData();
    // Once everything is on its way to the disc, the source changes before it is compared.
    auto& burner = f.services.VrexBurner();
    ASSERT_TRUE(quillmere::test::WaitUntil(
        [&] { return burner.TotalSectors() > 0 && burner.SectorsWritten() >= burner.TotalSectors(); },
        60000));
    std::string altered = original;
    altered[1000] = char(~altered[1000]);
    quillmere::test::WriteFile(changed, altered);
    ASSERT_TRUE(f.WaitForJobEnd());
    EXPECT_TRUE(f.Logged(QStringLiteral("Verify Error Original FILE \"%1\" MEDIUM FILE \"changed.bin\"")
                             .arg(QFile::decodeName(changed.c_str()))))
        << f.LogText();
    EXPECT_TRUE(f.Logged(QStringLiteral("Verify ERROR!!! files = 2 - folders = 0")));
    EXPECT_FALSE(f.Logged(QStringLiteral("Verify Error Original FILE \"%1\" MEDIUM FILE \"same.bin\"")
                              .arg(QFile::decodeName((f.home.UserFolder() / "same.bin").c_str()))));
    EXPECT_EQ(f.services.trayStatus, f.Text(10, 10));
}

// After a good verification the drive may be added to the maker's list: the question, the post
// to the configured address (a server of the test on loopback) and its reply as the user sees it.
struct DriveListCase
{
    const char* name;
    ConfirmationTriple triple;
    std::optional<Answer> answer; // the question is asked when set
    bool posted;
};

void PrintTo(const DriveListCase& c, std::ostream* out)
{
    *out << c.name;
}

class DriveListOffer : public ::testing::TestWithParam<DriveListCase>
{
};

TEST_P(DriveListOffer, FollowsTheAnswerAndTheWarningSetting)
{
    const DriveListCase& c = GetParam();
    BurnFixture f;
    quillmere::test::LoopbackHttpServer server;
    server.SetReply(200, "<b>Thanks</b>");
    SettingsRecord& settings = f.services.Settings();
    settings.VerifyAfterBurn = true;
    settings.EjectAfterDataBurn = false;
    settings.DriveListAddress = server.Address(QStringLiteral("/drives/add"));
    settings.Confirmations[kConfirmSendRecorderInfo] = c.triple;
    if (c.answer)
        f.services.dialogs.AnswerQuestion(*c.answer);
    f.AddFile(f.Source("a.txt", "drive list"), 0);
    ASSERT_TRUE(f.Burn()) << f.LogText();
    EXPECT_TRUE(f.Logged(QStringLiteral("Data verification completed successfully (files = 1 - folders = 0)")));

    const QString title = f.Text(17, 12);
    const auto& asked = f.services.dialogs.AskedSoFar();
    auto shown = [&](const char* kind) {
        return std::count_if(asked.begin(), asked.end(),
                             [&](const auto& a) { return a.kind == kind && a.title == title; });
    };
    EXPECT_EQ(shown("question"), c.answer ? 1 : 0);
    if (!c.posted) {
        QTest::qWait(200);
        EXPECT_EQ(server.connections, 0);
        EXPECT_EQ(shown("message"), 0);
        return;
    }
    ASSERT_TRUE(quillmere::test::WaitUntil([&] { return shown("message") > 0; }, 20000)) << f.LogText();
    ASSERT_EQ(server.requests.size(), 1);
    const auto& request = server.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/drives/add");
    EXPECT_TRUE(request.headers.value("user-agent").startsWith("QuillmereSubmitBurner-"));
    EXPECT_TRUE(request.body.contains("QuillmereVersion=")) << request.body.toStdString();
    // The reply goes to the box as the server sent it; the box shows it as text.
    const auto message = std::find_if(asked.begin(), asked.end(), [&](const auto& a) {
        return a.kind == "message" && a.title == title;
    });
    EXPECT_EQ(message->text, "<b>Thanks</b>");
}

INSTANTIATE_TEST_SUITE_P(DataBurnFlow, DriveListOffer,
                         ::testing::Values(DriveListCase{"AskedYes", {false, false, true}, Answer::Yes, true},
                                           DriveListCase{"AskedNo", {false, false, true}, Answer::No, false},
                                           DriveListCase{"SwitchedOff", {true, false, false}, std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

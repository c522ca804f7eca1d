// Burn, Save image and the command word BISO through the real main window's actions on the
// virtual recorder in this process, each disc read back with xorriso.

#include "CompilationSource.h"
#include "GuiTestSupport.h"
#include "MainActions.h"
#include "MainWindowFixture.h"
#include "TestSupport.h"
#include "recorder/VrexBurnerPro.h"
#include "vdrive/VirtualRecorder.h"
#include "windows/BurnInProgress.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>

using namespace quillmere;
using namespace quillmere::test;
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> DiscFiles(const GuiTestHome& home)
{
    auto recorder = vdrive::VirtualRecorder::Open(home.VdriveFolder().string());
    EXPECT_TRUE(recorder.Ok());
    const fs::path iso = home.Path() / "disc.iso";
    EXPECT_TRUE(recorder.Value()->Export(iso.string()).Ok());
    const fs::path out = home.Path() / "read-back";
    fs::remove_all(out);
    const auto result = ShellWithErrors("xorriso -osirrox on -indev " + Quote(iso.string()) +
                                        " -extract / " + Quote(out.string()));
    EXPECT_EQ(result.status, 0) << result.output;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file())
            files["/" + fs::relative(entry.path(), out).string()] = ReadFile(entry.path());
    return files;
}

// The drive-facing waits of the recorder, shortened for the virtual recorder.
void ShortenWaits(TFormMasterKVX& main)
{
    auto& timing = main.VrexBurner().Timing();
    timing.longOperationPoll = std::chrono::milliseconds(20);
    timing.busyRetry = timing.resetRetry = timing.writeRetry = std::chrono::milliseconds(5);
}

bool WaitForJob(TFormMasterKVX& main)
{
    return WaitUntil([&] { return main.Job().Busy(); }, 10000) &&
           WaitUntil([&] { return !main.Job().Busy(); }, 120000);
}

} // namespace

TEST(MainWindowBurn, BurnActionRecordsTheCompilationAndTheLogFollowsTheJob)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    ShortenWaits(main);
    const fs::path a = app.home.UserFolder() / "alpha.txt";
    const fs::path b = app.home.UserFolder() / "beta é.bin";
    WriteFile(a, "alpha");
    WriteFile(b, PatternBytes(300000, 3));
    const fs::path nested = app.home.UserFolder() / "docs" / "sub 2" / "deep.txt";
    WriteFile(nested, "deep");
    main.Compilation().AddPaths({QFile::decodeName(a.c_str()), QFile::decodeName(b.c_str()),
                                 QFile::decodeName((app.home.UserFolder() / "docs").c_str())});
    ASSERT_TRUE(WaitUntil([&] { return main.Actions().Get(ActionId::Burn)->isEnabled(); }));
    main.RefreshActionStates(false);
    QAction* burn = main.Actions().Get(ActionId::Burn);
    ASSERT_TRUE(burn->isEnabled());
    app.dialogs.AnswerEveryQuestion(Answer::Yes);

    // The progress window's log gets the main window's lines while it is open.
    QString progressLog;
    QObject::connect(&main.Job(), &JobState::busyChanged, [&](bool busy) {
        if (!busy && TFormBurnInProgress::Current())
            progressLog = TFormBurnInProgress::Current()->PlainLogText();
    });
    burn->trigger();
    ASSERT_TRUE(TFormBurnInProgress::Current() != nullptr || !main.Job().Busy());
    if (TFormBurnInProgress* window = TFormBurnInProgress::Current())
        progressLog = window->PlainLogText();
    EXPECT_TRUE(burn->isEnabled() == !main.Job().Busy()); // refused while the job runs
    ASSERT_TRUE(WaitUntil([&] { return !main.Job().Busy(); }, 120000));

    EXPECT_TRUE(progressLog.contains(app.Text(11, 7))) << progressLog.toStdString();
    EXPECT_TRUE(app.LogText().contains(app.Text(11, 18))) << app.LogText().toStdString();
    const std::map<std::string, std::string> expected = {
        {"/alpha.txt", "alpha"},
        {"/beta é.bin", PatternBytes(300000, 3)},
        {"/docs/sub 2/deep.txt", "deep"}};
    EXPECT_TRUE(DiscFiles(app.home) == expected);
    EXPECT_TRUE(main.isVisible());
}

TEST(MainWindowBurn, SaveImageThenTheCommandWordBisoBurnsIt)
{
    MainWindowFixture app(vdrive::MediumKind::BdR);
    TFormMasterKVX& main = app.Start();
    ShortenWaits(main);
    const fs::path source = app.home.UserFolder() / "data.txt";
    WriteFile(source, "image contents");
    main.Compilation().AddPaths({QFile::decodeName(source.c_str())});
    main.RefreshActionStates(false);
    app.dialogs.AnswerEveryQuestion(Answer::Yes);
    const fs::path image = app.home.UserFolder() / "saved.iso";
    app.dialogs.AnswerFiles({QFile::decodeName(image.c_str())});
    main.Actions().Get(ActionId::SaveImage)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !main.Job().Busy(); }, 60000));
    ASSERT_TRUE(fs::exists(image)) << app.LogText().toStdString();

    const fs::path list = app.home.UserFolder() / "burn-image.txt";
    WriteFile(list, image.string() + "\n");
    main.HandleCommandText(QStringLiteral("BISO ") + QFile::decodeName(list.c_str()));
    ASSERT_TRUE(WaitForJob(main)) << app.LogText().toStdString();
    EXPECT_TRUE(app.LogText().contains(app.Text(11, 92))) << app.LogText().toStdString();
    EXPECT_EQ(DiscFiles(app.home).at("/data.txt"), "image contents");
    EXPECT_TRUE(fs::exists(list)); // a user's list file is only read
}

// The copy into the recorder is an add batch of the job: its counts are the progress window's
// caption meanwhile (never the main window's), and its end gives the job's caption back.
TEST(MainWindowBurn, AnAddBatchOfAJobShowsItsCountsInTheProgressWindow)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        WriteFile(app.home.UserFolder() / name, name);
    main.Compilation().AddPaths({QFile::decodeName(app.home.UserFolder().c_str())});
    const QString mainCaption = main.windowTitle();
    const auto token = main.Job().Begin(JobKind::DataRecording);
    TFormBurnInProgress* window = TFormBurnInProgress::OpenProgressWindow(main, TProgressMode::DataBurn);

    main.BeginAddBatch(true);
    main.CountAdded(2, 1);
    const QString counts = main.Langs().GetLangTextWith(
        12, 11, {{QStringLiteral("<#files>"), QStringLiteral("2")}, {QStringLiteral("<#directories>"), QStringLiteral("1")}});
    EXPECT_TRUE(WaitUntil([&] { return window->windowTitle() == counts; }, 5000))
        << window->windowTitle().toStdString();
    EXPECT_EQ(main.windowTitle(), mainCaption);
    main.EndAddBatch();
    EXPECT_EQ(window->windowTitle(), app.Text(12, 17));
    EXPECT_EQ(main.windowTitle(), mainCaption);

    TFormBurnInProgress::CloseProgressWindow();
    main.Job().End(token);
}

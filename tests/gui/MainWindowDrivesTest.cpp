// The main window's drive side, driven through its own actions and boxes against the virtual
// recorder: the drive and speed boxes after start-up, eject and load, erasing a rewritable disc,
// and a running recording that the window leaves alone.

#include "MainWindowFixture.h"
#include "TestSupport.h"
#include "flows/DriveController.h"
#include "recorder/VrexBurnerPro.h"
#include "vdrive/VirtualRecorder.h"
#include "windows/CommandPanel.h"
#include "windows/DiscInfoWindow.h"
#include "windows/DriveComboBox.h"

#include <QMenu>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

CommandResult Cli(const MainWindowFixture& app, const std::string& arguments)
{
    return ShellWithErrors("QUILLMERE_VDRIVE_DIR=" + Quote(app.home.VdriveFolder().string()) +
                           " " + std::string(QUILLMERE_BINARY_DIR) + "/cli/quillmere-cli " +
                           arguments);
}

std::string VdriveStatus(const MainWindowFixture& app)
{
    return Cli(app, "vdrive status").output;
}

// Long operations of the recorder (blank, close) end at once, and the window's waits are short.
void ShortenWaits(const MainWindowFixture& app)
{
    auto recorder = vdrive::VirtualRecorder::Open(app.home.VdriveFolder().string());
    ASSERT_TRUE(recorder.Ok());
    ASSERT_TRUE(recorder.Value()->SetProgressPolls(0).Ok());
}

void ShortenRecorderTiming(TFormMasterKVX& main)
{
    auto& timing = main.VrexBurner().Timing();
    timing.longOperationPoll = std::chrono::milliseconds(20);
    timing.busyRetry = std::chrono::milliseconds(5);
}

QAction* TrayEntry(TFormMasterKVX& main, ActionId id)
{
    for (QAction* action : main.TrayMenu()->actions())
        if (action == main.Actions().Get(id))
            return action;
    return nullptr;
}

} // namespace

TEST(MainWindowDrives, SetUpShowsTheDriveMaxAndFollowsEjectAndLoad)
{
    MainWindowFixture app;
    TFormMasterKVX& main = app.Start();
    ASSERT_NE(main.Drives(), nullptr);
    TDriveComboBox* drives = main.Commands().DriveBox();
    TDriveComboBox* speeds = main.Commands().SpeedBox();
    EXPECT_TRUE(drives->isEnabled());
    ASSERT_EQ(drives->count(), 1);
    EXPECT_THAT(drives->currentText().toStdString(), HasSubstr("QUILLMRE VIRTUAL RECORDER"));
    EXPECT_EQ(main.RecorderDescription(), drives->currentText().trimmed());
    EXPECT_EQ(speeds->currentText(), app.Text(20, 5));
    EXPECT_EQ(main.Settings().WriteSpeedX, 0);
    for (ActionId id : {ActionId::EraseDisc, ActionId::Eject, ActionId::LoadTray,
                        ActionId::DiscInfo, ActionId::ImportSession})
        EXPECT_TRUE(main.Actions().Get(id)->isEnabled())
            << main.Actions().Get(id)->objectName().toStdString();
    ASSERT_NE(TrayEntry(main, ActionId::EraseDisc), nullptr);

    // Burn audio follows whether the audio recorder reaches the drive shown.
    EXPECT_TRUE(main.Drives()->AudioRecorderAvailable());
    main.Actions().SetBuilt(ActionId::BurnAudio, true);
    main.RefreshActionStates(false);
    EXPECT_TRUE(main.Actions().Get(ActionId::BurnAudio)->isEnabled());
    emit main.Drives()->audioRecorderChanged(false);
    EXPECT_FALSE(main.Actions().Get(ActionId::BurnAudio)->isEnabled());
    emit main.Drives()->audioRecorderChanged(true);
    EXPECT_TRUE(main.Actions().Get(ActionId::BurnAudio)->isEnabled());

    // The speed list is read from the drive when it drops down.
    speeds->showPopup();
    EXPECT_TRUE(main.Drives()->SpeedListBuilt());
    ASSERT_GT(speeds->count(), 1);
    speeds->hidePopup();
    // The chosen speed is what the recorder is set to before a job.
    emit speeds->activated(speeds->count() - 1);
    EXPECT_GT(main.Settings().WriteSpeedX, 0);
    ASSERT_TRUE(main.Drives()->ApplyDataSettings());
    const uint16_t slowest = main.Drives()->AppliedWriteSpeed();
    emit speeds->activated(0);
    ASSERT_TRUE(main.Drives()->ApplyDataSettings());
    EXPECT_LT(slowest, main.Drives()->AppliedWriteSpeed());

    int discChanges = 0;
    QObject::connect(&main, &TFormMasterKVX::selectedMediumChanged, [&] { ++discChanges; });
    main.Actions().Get(ActionId::Eject)->trigger();
    EXPECT_THAT(VdriveStatus(app), HasSubstr("tray: open")) << app.LogText().toStdString();
    EXPECT_GE(discChanges, 1);
    // The tray's move reaches the window as a medium change: the speed list starts again.
    EXPECT_TRUE(test::WaitUntil([&] { return !main.Drives()->SpeedListBuilt(); }, 5000));
    EXPECT_EQ(speeds->currentText(), app.Text(20, 5));
    main.Actions().Get(ActionId::LoadTray)->trigger();
    EXPECT_THAT(VdriveStatus(app), HasSubstr("tray: closed"));

    main.Actions().Get(ActionId::DiscInfo)->trigger();
    ASSERT_NE(main.Drives()->DiscInfoWindow(), nullptr);
    EXPECT_TRUE(main.Drives()->DiscInfoWindow()->isVisible());
    EXPECT_EQ(main.Drives()->DiscInfoWindow()->Value(TDiscFigureRows::kMedium),
              QStringLiteral("DVD + R"));
}

TEST(MainWindowDrives, EraseOfACdRwThroughTheActionEndsBlank)
{
    MainWindowFixture app(vdrive::MediumKind::CdRw);
    ShortenWaits(app);
    const auto file = app.home.UserFolder() / "first.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "contents\n";
    const CommandResult burnt = Cli(app, "burn " + Quote(file.string()));
    ASSERT_EQ(burnt.status, 0) << burnt.output;
    ASSERT_THAT(VdriveStatus(app), HasSubstr("sessions: 1"));

    TFormMasterKVX& main = app.Start();
    ShortenRecorderTiming(main);
    main.Settings().QuickErase = true;
    app.dialogs.AnswerQuestion(Answer::Yes);
    main.Actions().Get(ActionId::EraseDisc)->trigger();
    EXPECT_EQ(main.Job().Kind(), JobKind::Erase);
    EXPECT_FALSE(main.Actions().Get(ActionId::EraseDisc)->isEnabled());
    EXPECT_FALSE(main.Commands().DriveBox()->isEnabled());
    ASSERT_TRUE(test::WaitUntil([&] { return !main.Job().Busy(); }, 20000));

    EXPECT_THAT(app.LogText().toStdString(), HasSubstr(app.Text(11, 15).toStdString()));
    EXPECT_EQ(main.Settings().EraseCount, 1);
    const std::string status = VdriveStatus(app);
    EXPECT_THAT(status, HasSubstr("disc status: blank"));
    EXPECT_THAT(status, Not(HasSubstr("sessions: 1")));
    EXPECT_TRUE(main.Actions().Get(ActionId::EraseDisc)->isEnabled());
    EXPECT_TRUE(main.Commands().DriveBox()->isEnabled());
}

TEST(MainWindowDrives, DuringARecordingTheWindowLeavesTheDriveAloneAndTheBurnCompletes)
{
    MainWindowFixture app;
    ASSERT_EQ(Cli(app, "vdrive set pacing=2500").status, 0); // about three seconds of writing
    TFormMasterKVX& main = app.Start();
    ShortenRecorderTiming(main);

    const auto source = app.home.UserFolder() / "big.bin";
    WritePatternFile(source, 7 * 1024 * 1024);

    // The recording as the burn flow starts it.
    auto& burner = main.VrexBurner();
    burner.ClearCompilation();
    ASSERT_NE(burner.InsertFile(u"\\", source.string(), u"", u"big.bin"), nullptr);
    ASSERT_GT(burner.PrepareImage(), 0u);
    ASSERT_TRUE(main.Drives()->ApplyDataSettings());
    const JobState::Token token = main.Job().Begin(JobKind::DataRecording);
    WriteEnd end;
    FollowWriteEnd(burner, end);
    ASSERT_TRUE(burner.WriteDisc());
    ASSERT_TRUE(test::WaitUntil([&] { return burner.SectorsWritten() > 0; }));
    app.dialogs.Forget();

    TDriveComboBox* drives = main.Commands().DriveBox();
    TDriveComboBox* speeds = main.Commands().SpeedBox();
    EXPECT_FALSE(drives->isEnabled());
    EXPECT_FALSE(speeds->isEnabled());
    speeds->showPopup();
    EXPECT_FALSE(main.Drives()->SpeedListBuilt());
    speeds->hidePopup();
    emit drives->activated(0);

    for (ActionId id : {ActionId::EraseDisc, ActionId::Eject, ActionId::LoadTray,
                        ActionId::DiscInfo, ActionId::ImportSession}) {
        EXPECT_FALSE(main.Actions().Get(id)->isEnabled())
            << main.Actions().Get(id)->objectName().toStdString();
        main.Actions().Get(id)->trigger();
    }
    TrayEntry(main, ActionId::EraseDisc)->trigger();
    main.HandleCommandText(QStringLiteral("E"));
    main.HandleCommandText(QStringLiteral("I"));
    // The controller refuses as well, should another path reach it.
    EXPECT_FALSE(main.Drives()->EjectExecute());
    EXPECT_FALSE(main.Drives()->ShowDiscInfo());
    EXPECT_THAT(app.LogText().toStdString(), HasSubstr(app.Text(11, 60).toStdString()));

    EXPECT_EQ(main.Drives()->DiscInfoWindow(), nullptr);
    EXPECT_TRUE(app.dialogs.AskedSoFar().empty()); // no erase question
    EXPECT_EQ(main.Job().Kind(), JobKind::DataRecording);
    EXPECT_FALSE(end.done) << "the recording ended before the window was tried; slow it down";

    ASSERT_TRUE(test::WaitUntil([&] { return end.done; }, 60000));
    burner.WaitForJob();
    EXPECT_FALSE(end.failed) << burner.GetErrorText();
    EXPECT_EQ(burner.SectorsWritten(), burner.TotalSectors());
    ASSERT_TRUE(main.Job().End(token));
    EXPECT_TRUE(drives->isEnabled());
    EXPECT_TRUE(main.Actions().Get(ActionId::EraseDisc)->isEnabled());
    const std::string status = VdriveStatus(app);
    EXPECT_THAT(status, HasSubstr("sessions: 1"));
    EXPECT_THAT(status, HasSubstr("tray: closed"));
}

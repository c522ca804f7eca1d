// While a recording runs the window sends no drive command: the boxes are disabled, the
// commands refuse, the disc windows show nothing new and a medium change waits for the end.

#include "DriveTestHost.h"
#include "image/TextCodec.h"
#include "recorder/VrexBurnerPro.h"
#include "windows/DiscInfoWindow.h"

#include <QPushButton>
#include <QSignalSpy>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using ::testing::HasSubstr;

TEST(PacedBurn, TheWindowLeavesTheDriveToTheWriterUntilTheBurnEnds)
{
    DriveTestHost host(vdrive::MediumKind::DvdPlusR);
    ASSERT_EQ(host.Cli("vdrive set pacing=2500").status, 0); // about three seconds of writing
    host.SetUp();
    ASSERT_TRUE(host.drives->ShowDiscInfo());
    TFormDiscInfo* info = host.drives->DiscInfoWindow();
    ASSERT_EQ(info->Value(TDiscFigureRows::kMedium), QStringLiteral("DVD + R"));

    const auto source = host.home.UserFolder() / "big.bin";
    const std::string contents = WritePatternFile(source, 7 * 1024 * 1024);

    // The recording as the burn flow starts it.
    auto& burner = host.services->VrexBurner();
    burner.ClearCompilation();
    ASSERT_NE(burner.InsertFile(u"\\", source.string(), u"", u"big.bin"), nullptr);
    ASSERT_GT(burner.PrepareImage(), 0u);
    ASSERT_TRUE(host.drives->ApplyDataSettings());
    const JobState::Token token = host.services->Job().Begin(JobKind::DataRecording);
    WriteEnd end;
    FollowWriteEnd(burner, end);
    ASSERT_TRUE(burner.WriteDisc());
    ASSERT_TRUE(WaitUntil([&] { return burner.SectorsWritten() > 0; }));
    host.commands->Clear();
    QSignalSpy discChanged(host.drives.get(), &TDriveController::discChanged);

    EXPECT_FALSE(host.driveBox.isEnabled());
    EXPECT_FALSE(host.speedBox.isEnabled());
    host.speedBox.showPopup();
    EXPECT_FALSE(host.drives->SpeedListBuilt());
    emit host.driveBox.activated(0);
    EXPECT_FALSE(host.drives->EjectExecute());
    EXPECT_FALSE(host.drives->LoadTrayExecute());
    EXPECT_FALSE(host.erase->StartErase()); // the action, its toolbar button, tray entry and "E"
    EXPECT_FALSE(host.drives->ShowDiscInfo());
    EXPECT_FALSE(host.drives->ShowSessions());
    EXPECT_FALSE(host.drives->ApplyDataSettings());
    info->RefreshButton()->click();
    EXPECT_EQ(info->Value(TDiscFigureRows::kMedium), QStringLiteral("???"));
    host.drives->MediumChanged(QStringLiteral("V"));
    EXPECT_EQ(discChanged.count(), 0);
    EXPECT_TRUE(host.Logged(host.Text(11, 60)));

    EXPECT_FALSE(end.done) << "the recording ended before the window was tried; slow it down";
    const std::thread::id gui = std::this_thread::get_id();
    EXPECT_TRUE(host.commands->From(gui).empty());

    ASSERT_TRUE(WaitUntil([&] { return end.done; }, 60000));
    burner.WaitForJob();
    EXPECT_TRUE(host.commands->From(gui).empty());
    EXPECT_FALSE(end.failed) << burner.GetErrorText();
    EXPECT_EQ(burner.SectorsWritten(), burner.TotalSectors());
    ASSERT_TRUE(host.services->Job().End(token));
    // The medium change noticed during the recording is applied now.
    EXPECT_EQ(discChanged.count(), 1);
    EXPECT_TRUE(host.driveBox.isEnabled());
    EXPECT_THAT(host.VdriveStatus(), HasSubstr("sessions: 1"));

    if (!HaveTool("xorriso"))
        GTEST_SKIP() << "xorriso is not installed";
    const auto image = host.home.Path() / "disc.iso";
    ASSERT_EQ(host.Cli("vdrive export " + Quote(image.string())).status, 0);
    const auto extracted = host.home.Path() / "big.bin";
    Shell("xorriso -osirrox on -indev " + Quote(image.string()) + " -extract /big.bin " +
          Quote(extracted.string()));
    std::ifstream in(extracted, std::ios::binary);
    const std::string read((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(read == contents) << "read back " << read.size() << " bytes";
}

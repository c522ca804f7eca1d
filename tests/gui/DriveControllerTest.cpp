// The drive and speed boxes, eject and load, and medium changes seen from outside, on the
// in-process virtual recorder.

#include "DriveTestHost.h"
#include "drive/ScriptedDrive.h"
#include "flows/MediaChangeWatcher.h"
#include "flows/MediumReadiness.h"
#include "flows/SpeedList.h"
#include "recorder/VrexBurnerPro.h"
#include "vdrive/VirtualRecorder.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using ::testing::HasSubstr;

TEST(SpeedEntries, TextsAndValuesFollowTheMediumFamily)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case
    {
        int mediumType;
        double factor;
        int x;
        int kbps;
        const char* text;
    };
    const Case cases[] = {
        {2, 176.46, 4, 706, "4 X (706 KB/s)"},         // CD-R
        {22, 176.46, 48, 8470, "48 X (8,470 KB/s)"},   // DD CD-RW counts as CD
        {11, 1385.0, 16, 22160, "16 X (22,160 KB/s)"}, // DVD+R
        {14, 4495.5, 8, 35964, "8 X (35,964 KB/s)"},   // BD-R
        {19, 4495.5, 1, 4496, "1 X (4,496 KB/s)"},     // HD DVD-RAM
    };
    for (const Case& c : cases) {
        const SpeedScale scale = SpeedScaleFor(c.mediumType);
        EXPECT_DOUBLE_EQ(scale.factor, c.factor) << c.mediumType;
        EXPECT_EQ(SpeedX(c.kbps, scale.factor), c.x) << c.text;
        EXPECT_EQ(SpeedEntryText(c.x, c.kbps, scale.digitThreshold, english), QString(c.text));
        EXPECT_EQ(SpeedXFromEntry(QString(c.text)), c.x);
    }
    EXPECT_EQ(SpeedXFromEntry(QStringLiteral("Max")), 0);
    EXPECT_EQ(SpeedXFromEntry(QStringLiteral("None")), 0);
    EXPECT_EQ(SpeedXFromEntry(QStringLiteral("X (1 KB/s)")), 0);
}

TEST(SpeedEntries, RequestsStayInsideTheSixteenBitField)
{
    EXPECT_EQ(WriteSpeedKBps(0, 4495.5), 0);       // the drive's maximum
    EXPECT_EQ(WriteSpeedKBps(8, 4495.5), 35964);
    EXPECT_EQ(WriteSpeedKBps(14, 4495.5), 62937);
    EXPECT_EQ(WriteSpeedKBps(16, 4495.5), 65534);  // BD 16x would wrap to 6,393
    EXPECT_EQ(WriteSpeedKBps(1000000, 176.46), 65534);
    EXPECT_EQ(WriteSpeedKBps(-3, 1385.0), 0);
}

TEST(DriveController, SetUpOnABlankDvdPlusRListsTheRecorderAndBuildsAUniqueSpeedList)
{
    DriveTestHost host(vdrive::MediumKind::DvdPlusR);
    host.services->Settings().WriteSpeedX = 8; // a stored speed lasts only until the set-up
    host.services->Settings().RecorderIndex = 5; // beyond the list
    host.SetUp();

    ASSERT_EQ(host.driveBox.count(), 1);
    EXPECT_EQ(host.driveBox.currentIndex(), 0);
    EXPECT_EQ(host.driveBox.accessibleName(), host.Text(8, 2));
    EXPECT_EQ(host.speedBox.accessibleName(), host.Text(20, 2));
    EXPECT_EQ(host.services->Settings().RecorderIndex, 0);
    EXPECT_EQ(host.drives->SelectedLetter(), QStringLiteral("V"));
    EXPECT_THAT(host.driveBox.itemText(0).toStdString(), HasSubstr("QUILLMRE VIRTUAL RECORDER"));
    const QString log = host.services->logPieces.join(QLatin1Char('\n'));
    EXPECT_THAT(log.toStdString(), HasSubstr("External ASPI for DATA V."));
    EXPECT_THAT(log.toStdString(), HasSubstr("External ASPI for AUDIO V."));
    EXPECT_FALSE(host.Logged(host.Text(11, 69)));
    EXPECT_TRUE(host.drives->AudioRecorderAvailable());
    EXPECT_EQ(host.SpeedEntries(), QStringList{host.Text(20, 5)});
    EXPECT_EQ(host.services->Settings().WriteSpeedX, 0);

    host.speedBox.showPopup();
    host.speedBox.hidePopup();
    ASSERT_TRUE(host.drives->SpeedListBuilt());
    EXPECT_TRUE(host.Logged(host.Text(11, 74)));
    const QStringList entries = host.SpeedEntries();
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries.first(), host.Text(20, 5));
    EXPECT_EQ(QSet<QString>(entries.begin(), entries.end()).size(), entries.size());
    const QRegularExpression form(QStringLiteral("^\\d+ X \\(\\d{1,3}(,\\d{3})* KB/s\\)$"));
    for (const QString& entry : entries.mid(1))
        EXPECT_TRUE(form.match(entry).hasMatch()) << entry.toStdString();

    // The slowest entry is chosen the way a user does, with the keyboard.
    host.speedBox.setFocus();
    QTest::keyClick(&host.speedBox, Qt::Key_End);
    const QString chosen = entries.last();
    ASSERT_EQ(host.speedBox.currentText(), chosen);
    const int x = SpeedXFromEntry(chosen);
    EXPECT_EQ(host.services->Settings().WriteSpeedX, x);
    ASSERT_TRUE(host.drives->ApplyDataSettings());
    const int kbps = chosen.section(QLatin1Char('('), 1).section(QLatin1Char(' '), 0, 0)
                         .remove(QLatin1Char(',')).toInt();
    EXPECT_EQ(host.services->VrexBurner().GetCurrentWriteSpeed(), kbps);
    EXPECT_EQ(host.drives->AppliedWriteSpeed(), kbps);

    // Typing does not pick an entry.
    QTest::keyClicks(&host.speedBox, QStringLiteral("1"));
    EXPECT_EQ(host.speedBox.currentText(), chosen);

    // A stored speed is selected when the list is built again.
    host.drives->ResetSpeedList();
    host.services->Settings().WriteSpeedX = x;
    host.speedBox.showPopup();
    host.speedBox.hidePopup();
    EXPECT_EQ(host.speedBox.currentText(), chosen);
}

TEST(DriveController, WithoutAMediumTheSpeedListAsksForADiscAndStaysUnbuilt)
{
    DriveTestHost host(std::nullopt);
    host.SetUp();
    host.speedBox.showPopup();
    host.speedBox.hidePopup();
    EXPECT_EQ(host.SpeedEntries(), QStringList{host.Text(20, 5)});
    EXPECT_TRUE(host.Logged(host.Text(11, 73)));
    EXPECT_FALSE(host.drives->SpeedListBuilt());

    // Once a disc is in, a drop-down builds the list; the first may still meet the drive's
    // "medium may have changed" answer, as with a real drive.
    host.home.Insert(vdrive::MediumKind::CdR);
    for (int attempt = 0; attempt < 2 && !host.drives->SpeedListBuilt(); ++attempt) {
        host.speedBox.showPopup();
        host.speedBox.hidePopup();
    }
    EXPECT_TRUE(host.drives->SpeedListBuilt());
    EXPECT_GE(host.SpeedEntries().size(), 2);
}

TEST(DriveController, NoRecorderIsReportedWithItsHelpLink)
{
    DriveTestHost host;
    host.drives->SetAspiLibraryPath(QStringLiteral("/nonexistent/libnothing.so"));
    host.services->Settings().AspiInternalFirst = false;
    host.SetUp();
    if (host.driveBox.count() > 0)
        GTEST_SKIP() << "this machine has an optical recorder";
    EXPECT_TRUE(host.Logged(host.Text(11, 69)));
    EXPECT_TRUE(host.services->helpLinks.contains(QStringLiteral("unabletorecognizecdburner")));
    EXPECT_FALSE(host.drives->RecorderReady());
    EXPECT_FALSE(host.drives->AudioRecorderAvailable());
}

TEST(DriveController, TheAudioRecorderTakesTheShownDriveOrNone)
{
    DriveTestHost host;
    host.SetUp();
    auto& cue = host.services->CueBurner();
    ASSERT_TRUE(host.drives->SelectAudioRecorder(host.drives->SelectedDisplayName()));
    EXPECT_FALSE(cue.DeviceID().empty());
    // A drive the audio recorder does not list: no other writer is taken instead.
    EXPECT_FALSE(host.drives->SelectAudioRecorder(QStringLiteral("1:0:0,sr7: OTHER DRIVE 1.0 ")));
    EXPECT_TRUE(cue.DeviceID().empty());
}

TEST(DriveController, EjectAndLoadMoveTheTrayAndTheDiscDisplayFollows)
{
    DriveTestHost host(vdrive::MediumKind::CdR);
    host.SetUp();
    QSignalSpy discChanged(host.drives.get(), &TDriveController::discChanged);

    EXPECT_TRUE(host.drives->EjectExecute());
    EXPECT_TRUE(host.Logged(host.Text(11, 20)));
    EXPECT_EQ(discChanged.count(), 1);
    EXPECT_THAT(host.VdriveStatus(), HasSubstr("tray: open"));
    EXPECT_FALSE(MediumIsReady(host.services->VrexBurner()));

    EXPECT_TRUE(host.drives->LoadTrayExecute());
    EXPECT_TRUE(host.Logged(host.Text(11, 22)));
    EXPECT_EQ(discChanged.count(), 2);
    EXPECT_THAT(host.VdriveStatus(), HasSubstr("tray: closed"));
    EXPECT_TRUE(MediumIsReady(host.services->VrexBurner()));
}

TEST(DriveController, ADiscChangedByAnotherProgramShowsWithinASecond)
{
    DriveTestHost host(vdrive::MediumKind::DvdPlusR);
    host.SetUp();
    host.drives->StartMediaChangeWatch(QString::fromStdString(host.home.VdriveFolder().string()));
    host.speedBox.showPopup();
    host.speedBox.hidePopup();
    ASSERT_TRUE(host.drives->SpeedListBuilt());
    QSignalSpy discChanged(host.drives.get(), &TDriveController::discChanged);

    // Our own speed and page changes rewrite the state file too; they are no medium change.
    host.drives->ApplyDataSettings();
    QTest::qWait(300);
    EXPECT_EQ(discChanged.count(), 0);

    ASSERT_EQ(host.Cli("vdrive eject").status, 0);
    EXPECT_TRUE(WaitUntil([&] { return discChanged.count() >= 1; }, 1000));
    EXPECT_FALSE(host.drives->SpeedListBuilt());
    EXPECT_EQ(host.SpeedEntries(), QStringList{host.Text(20, 5)});

    const int before = discChanged.count();
    ASSERT_EQ(host.Cli("vdrive insert cd-r").status, 0);
    EXPECT_TRUE(WaitUntil([&] { return discChanged.count() > before; }, 1000));
    EXPECT_EQ(host.services->VrexBurner().MediumType(), drive::MediaCdR);
}

namespace {

// Two recorders on the pass-through as a machine with a USB drive lists them: the second on
// host 10. Both answer as the same scripted drive; only their device names tell them apart.
drive::DriveBackends TwoRecorders()
{
    auto platform = std::make_shared<drive::testing::FakePlatform>();
    for (const auto& [name, host] : {std::pair{"sr0", 0}, std::pair{"sr1", 10}}) {
        drive::testing::FakeDevice device;
        device.name = name;
        device.address = {uint8_t(host), 0, 0, 0};
        platform->devices.push_back(device);
    }
    platform->drive->handlers[0x5A] = [](SRB_ExecSCSICmd& r) {
        std::vector<uint8_t> answer(40, 0);
        answer[8] = 0x2A; // MMC-5 6.32, page 2Ah: CD-R and CD-RW writing
        answer[9] = 30;
        answer[11] = 0x03;
        return drive::testing::Answer(r, answer);
    };
    return {platform, [](const std::string& path) -> Result<drive::AspiInterface> {
                return MakeError(ErrorKind::Io, "no library " + path);
            }};
}

} // namespace

TEST(DriveController, EveryRecorderCanBeChosenAndKeepsItsDescription)
{
    GuiTestHome home(std::nullopt);
    FakeMainWindowServices services(home.Home(), TwoRecorders());
    TDriveComboBox driveBox;
    TDriveComboBox speedBox;
    TDriveController drives(services, driveBox, speedBox);
    drives.SetAudioLayerOpener([](audio::TCueBurner&, bool) { return false; });
    services.Settings().RecorderIndex = 1;
    drives.SetUpDataRecorder();

    ASSERT_EQ(driveBox.count(), 2);
    // Shown as the drive layer describes them: the two-digit host number stays whole.
    EXPECT_TRUE(driveBox.itemText(1).startsWith(QStringLiteral("10:0:0,sr1: ")))
        << driveBox.itemText(1).toStdString();
    EXPECT_EQ(services.Settings().RecorderIndex, 1);
    EXPECT_EQ(driveBox.currentIndex(), 1);
    EXPECT_EQ(drives.SelectedLetter(), QStringLiteral("sr1"));

    emit driveBox.activated(0);
    EXPECT_EQ(services.Settings().RecorderIndex, 0);
    EXPECT_EQ(drives.SelectedLetter(), QStringLiteral("sr0"));
    emit driveBox.activated(1);
    EXPECT_EQ(services.Settings().RecorderIndex, 1);
    EXPECT_EQ(driveBox.currentIndex(), 1);
    EXPECT_TRUE(services.logPieces.contains(driveBox.itemText(1) + QStringLiteral(" - sr1:")));
    EXPECT_EQ(services.VrexBurner().Device().CurrentHostAdapter, 10);

    // The audio recorder could not be opened: Burn audio is off, and said so.
    drives.SetUpAudioRecorder();
    EXPECT_FALSE(drives.AudioRecorderAvailable());
    EXPECT_TRUE(services.logPieces.contains(services.Langs().GetLangTextWith(
        11, 61, {{QStringLiteral("<#device>"), driveBox.itemText(1)}})));
}

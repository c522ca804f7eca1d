// Enumeration into the drive table on the pass-through, selection, and command execution.

#include "ScriptedDrive.h"
#include "drive/DriveLayerSetup.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace quillmere::drive;
using namespace quillmere::drive::testing;

namespace {

// The second part of the address stays 0 and is not shown in the descriptions: host 2 and target 1
// read "2:1:0".
FakeDevice Addressed(const std::string& name, uint8_t host, uint8_t target = 0, uint8_t lun = 0)
{
    FakeDevice d;
    d.name = name;
    d.address = {host, 0, target, lun};
    return d;
}

// A drive for which the system gives no SCSI address, so the table has to assign one.
FakeDevice Unaddressed(const std::string& name)
{
    FakeDevice d;
    d.name = name;
    d.hasAddress = false;
    return d;
}

// A device on a fake platform, with a library loader that fails in every case. The loader holds a
// pointer to this object, so the object must stay where it was built.
struct PassThroughDevice
{
    // Shared with the device, so that a test can change drives and errors or read the counters
    // after handing it over.
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
    std::unique_ptr<TSCSIDevice> device;
    // Set when the device tries to load the library, which shows whether the scan fell through to
    // it.
    bool libraryAsked = false;

    PassThroughDevice()
    {
        DriveBackends backends{
            platform, [this](const std::string& path) -> quillmere::Result<AspiInterface> {
                libraryAsked = true;
                return quillmere::MakeError(quillmere::ErrorKind::Io, "no library " + path);
            }};
        device = std::make_unique<TSCSIDevice>(std::move(backends));
    }
};

// Process id and test name keep parallel runs apart. A test has to be running, as
// current_test_info() is null otherwise. Removing the folder is up to the caller.
std::filesystem::path TempFolder()
{
    auto folder = std::filesystem::temp_directory_path() /
                  ("quillmere-drive-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    return folder;
}

// Addressed drives come first under their own numbers. The others follow in their order, each on a
// host adapter above the highest one in use: 4 is the highest here, so sr0 gets 5 and sr2 gets 6.
TEST(DriveTable, UnaddressedDrivesFollowOnAdaptersOfTheirOwn)
{
    PassThroughDevice t;
    t.platform->devices = {Unaddressed("sr0"), Addressed("sr1", 2, 1), Unaddressed("sr2"),
                           Addressed("sr3", 4)};
    t.platform->devices[2].answersInquiry = false;
    ASSERT_TRUE(t.device->InitializeDevice(false, "", ""));
    EXPECT_TRUE(t.device->PassThroughMode);
    ASSERT_EQ(t.device->GetDriveCount(), 4);
    // Vendor, product and revision keep the padding of the INQUIRY reply and a space follows each,
    // hence the run of blanks. With all three empty just the separators remain.
    EXPECT_STREQ(t.device->GetDriveDescription(0), "2:1:0,sr1: QUILLMER TEST DRIVE       0.1  ");
    EXPECT_STREQ(t.device->GetDriveDescription(1), "4:0:0,sr3: QUILLMER TEST DRIVE       0.1  ");
    EXPECT_STREQ(t.device->GetDriveDescription(2), "5:0:0,sr0: QUILLMER TEST DRIVE       0.1  ");
    // A drive that does not answer INQUIRY keeps its row, with empty identity fields.
    EXPECT_STREQ(t.device->GetDriveDescription(3), "6:0:0,sr2:    ");
    EXPECT_EQ(t.device->GetDriveDescription(4), nullptr);
    EXPECT_EQ(t.device->Drives[3].Letter, "sr2");
    // The scan must close every handle it opens, including that of the drive that did not answer.
    EXPECT_EQ(t.platform->opens, t.platform->closes);
}

// The table holds 26 drives, so the last four of the 30 are left out. With no addressed drive
// present, the assigned adapters run from 1 to 26.
TEST(DriveTable, AFullTableOfUnaddressedDrivesKeepsEveryDriveInOrder)
{
    PassThroughDevice t;
    for (int i = 0; i < 30; ++i)
        t.platform->devices.push_back(Unaddressed("sr" + std::to_string(i)));
    ASSERT_TRUE(t.device->InitializeDevice(false, "", ""));
    ASSERT_EQ(t.device->GetDriveCount(), 26);
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(t.device->Drives[i].Letter, "sr" + std::to_string(i));
        EXPECT_EQ(t.device->Drives[i].HostAdapter, 1 + i);
    }
}

TEST(DriveTable, NoOpticalDriveFallsThroughToTheLibrary)
{
    PassThroughDevice t;
    EXPECT_FALSE(t.device->InitializeDevice(false, "", ""));
    EXPECT_TRUE(t.libraryAsked);
    EXPECT_EQ(t.device->GetDriveCount(), 0);
    EXPECT_FALSE(t.device->ScanProblems().empty());
    // With neither a drive nor a library there is nowhere to send a request, so it has to come
    // back with an error status.
    SRB_ExecSCSICmd request{};
    EXPECT_EQ(t.device->ExecSCSICommand(request), kSrbStatusError);
}

TEST(DriveTable, ADriveThatMayNotBeOpenedIsReportedWithTheCdromGroup)
{
    PassThroughDevice t;
    t.platform->devices = {Addressed("sr0", 1)};
    t.platform->devices[0].openError = EACCES;
    EXPECT_FALSE(t.device->InitializeDevice(false, "", ""));
    // Has to stop the test when the list is empty, since element 0 is read next.
    ASSERT_FALSE(t.device->ScanProblems().empty());
    EXPECT_EQ(t.device->ScanProblems()[0].device, "sr0");
    EXPECT_NE(t.device->ScanProblems()[0].text.find("\"cdrom\" group"), std::string::npos);
}

// Every attempt of the drive layer starts afresh; what an earlier one found wrong still reaches the
// user, whichever order the attempts take.
TEST(DriveTable, TheDriveLayerKeepsTheRefusedDriveOverEveryAttempt)
{
    for (const bool internalFirst : {true, false}) {
        SCOPED_TRACE(internalFirst ? "internal first" : "library first");
        PassThroughDevice t;
        t.platform->devices = {Addressed("sr0", 1)};
        t.platform->devices[0].openError = EACCES;
        DriveLayerChoice choice;
        choice.internalFirst = internalFirst;
        const DriveLayerOutcome outcome = OpenDriveLayer(*t.device, choice);
        EXPECT_FALSE(outcome.ready);
        bool named = false;
        for (const TScanProblem& problem : outcome.problems)
            named = named || (problem.device == "sr0" && problem.osError == EACCES &&
                              problem.text.find("\"cdrom\" group") != std::string::npos);
        EXPECT_TRUE(named);
        bool libraryNamed = false;
        for (const TScanProblem& problem : outcome.problems)
            libraryNamed = libraryNamed || problem.text.find("no library") != std::string::npos;
        EXPECT_TRUE(libraryNamed);
    }
}

TEST(DriveTable, SelectionByIndexAndByDeviceName)
{
    PassThroughDevice t;
    t.platform->devices = {Addressed("sr0", 1), Addressed("sr1", 3, 2, 1)};
    ASSERT_TRUE(t.device->InitializeDevice(false, "", ""));
    // There are two rows, so index 2 is out of range. The refusal leaves the device without a
    // selection, shown by kNoAddress and "?".
    EXPECT_FALSE(t.device->SelectDrive(2));
    EXPECT_EQ(t.device->CurrentHostAdapter, kNoAddress);
    EXPECT_EQ(t.device->CurrentLetter, "?");
    ASSERT_TRUE(t.device->SelectDriveByLetter("sr1"));
    EXPECT_EQ(t.device->CurrentIndex, 1);
    EXPECT_EQ(t.device->CurrentHostAdapter, 3);
    EXPECT_EQ(t.device->CurrentTarget, 2);
    EXPECT_EQ(t.device->CurrentLun, 1);
    EXPECT_EQ(t.device->Vendor, "QUILLMER");
    // The product keeps its padding to 16 characters, so code comparing names has to allow for the
    // blanks.
    EXPECT_EQ(t.device->Product, "TEST DRIVE      ");
    EXPECT_FALSE(t.device->SelectDriveByLetter("sr7"));
    EXPECT_FALSE(t.device->SelectDriveByLetter(""));
}

TEST(DriveTable, TheHandleStaysOpenUnlessClosedAfterEachCommand)
{
    PassThroughDevice t;
    t.platform->devices = {Addressed("sr0", 1)};
    ASSERT_TRUE(t.device->InitializeDevice(false, "", ""));
    ASSERT_TRUE(t.device->SelectDrive(0));
    // Taken after selection, so that opens made by the scan and by SelectDrive do not count.
    int opens = t.platform->opens;
    t.device->TestUnitReady();
    t.device->TestUnitReady();
    EXPECT_EQ(t.platform->opens, opens);
    EXPECT_GE(t.device->Handle(), 0);

    t.device->CloseAfterCommand = true;
    t.device->TestUnitReady(); // the open handle is used, then closed
    opens = t.platform->opens;
    t.device->TestUnitReady();
    t.device->TestUnitReady();
    // One open for each of the two commands, as each finds the handle closed by the one before.
    EXPECT_EQ(t.platform->opens, opens + 2);
    EXPECT_LT(t.device->Handle(), 0);
}

TEST(DriveTable, AVanishedDriveFailsEveryCommandWithAClearReason)
{
    PassThroughDevice t;
    t.platform->devices = {Addressed("sr0", 1)};
    ASSERT_TRUE(t.device->InitializeDevice(false, "", ""));
    ASSERT_TRUE(t.device->SelectDrive(0));
    t.platform->executeError = ENODEV;
    EXPECT_FALSE(t.device->TestUnitReady());
    EXPECT_EQ(t.device->LastOSError(), ENODEV);
    EXPECT_NE(t.device->TransportErrorText().find("is gone"), std::string::npos);
    EXPECT_LT(t.device->Handle(), 0); // the dead handle is dropped
    // The next command finds no handle and tries to open the drive again. With that failing too,
    // the queries below must answer "no medium" and 0 blocks, not values from before.
    t.platform->devices[0].openError = ENOENT;
    EXPECT_FALSE(t.device->TestUnitReady());
    EXPECT_EQ(t.device->GetMediaType(), MediaNone);
    EXPECT_EQ(t.device->GetFreeBlocks(), 0u);
}

// Sense data and error code live for different lengths of time: the sense is replaced by every
// command, the code is kept until someone takes it, so a later success does not hide an earlier
// failure.
TEST(DriveTable, SenseIsKeptAndTheErrorCodeStaysUntilTaken)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    scripted.drive->handlers[0x00] = [](SRB_ExecSCSICmd& r) { return Fail(r, 2, 0x3A, 0x01); };
    scripted.drive->handlers[0x5A] = [](SRB_ExecSCSICmd& r) {
        // 0x08 is the SCSI status BUSY. It comes without sense data, so the Busy flag is set while
        // the error code stays as it was.
        r.SRB_TargStat = 0x08;
        return r.SRB_Status = kSrbStatusError;
    };
    TSCSIDevice& d = *scripted.device;
    EXPECT_FALSE(d.TestUnitReady());
    EXPECT_EQ(d.LastSense[12], 0x3A);
    EXPECT_FALSE(d.Busy);
    EXPECT_TRUE(d.RezeroUnit()); // no sense: the code stays
    EXPECT_EQ(d.LastSense[12], 0);
    std::array<uint8_t, 128> page{};
    EXPECT_FALSE(d.ModeSense10(page, 128, false, 0x2A));
    EXPECT_TRUE(d.Busy);
    // Additional sense code and qualifier share one number, 0x3A << 8 | 0x01. Taking it resets it
    // to 0, as the second call shows.
    EXPECT_EQ(d.TakeLastErrorCode(), 0x3A01);
    EXPECT_EQ(d.TakeLastErrorCode(), 0);
}

TEST(DriveTable, CommandLogLines)
{
    const auto folder = TempFolder();
    const auto logPath = folder / "commands.log";
    PassThroughDevice t;
    t.platform->devices = {Addressed("sr0", 1)};
    t.platform->drive->handlers[0x00] = [](SRB_ExecSCSICmd& r) { return Fail(r, 2, 0x3A, 0x00); };
    ASSERT_TRUE(t.device->InitializeDevice(false, "", logPath.string()));
    ASSERT_TRUE(t.device->SelectDrive(0));
    t.device->TestUnitReady();
    t.device->CloseDevice();

    std::ifstream in(logPath, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string log = content.str();
    // rfind with position 0 matches at the very start or not at all, so this must be the first
    // line of the log.
    EXPECT_EQ(log.rfind("GetVrexBVersion\r\n", 0), 0u);
    EXPECT_NE(log.find("sr0: 5 - ( 1:0:0,sr0: QUILLMER TEST DRIVE       0.1  )\r\n"),
              std::string::npos);
    // A command without data: "| " then the ASC:ASCQ pair, then the OS error.
    const std::string readyHead = " TEST UNIT READY        (00) {40:06} - 1:0:0 <04> [00000] ";
    const size_t ready = log.find(readyHead);
    ASSERT_NE(ready, std::string::npos) << log;
    // The time, such as 05:07:123, takes the nine characters before the command name, so its
    // colons stand 7 and 4 places back. Without this check the indexes could run below 0.
    ASSERT_GE(ready, 9u);
    EXPECT_EQ(log[ready - 7], ':'); // minute:second:millisecond
    EXPECT_EQ(log[ready - 4], ':');
    std::string cdbAndSense;
    // Starts at 1 because the first command byte is already printed in brackets after the name;
    // the other 15 follow.
    for (int i = 1; i < 16; ++i)
        cdbAndSense += "00 ";
    cdbAndSense += "| 3a:00, 0\r\n";
    EXPECT_EQ(log.substr(ready + readyHead.size(), cdbAndSense.size()), cdbAndSense);
    const size_t inquiry =
        log.find("INQUIRY                (12) {48:06} - 1:0:0 <01> [00040] 00 00 00 40 00 ");
    ASSERT_NE(inquiry, std::string::npos) << log;
    // Searched from the inquiry onwards, so that an earlier line cannot match.
    const size_t data = log.find("| 05 ", inquiry);
    ASSERT_NE(data, std::string::npos);
    // Behind the "| " come 64 data bytes of three characters each, 192 in all, and then the sense
    // pair.
    EXPECT_EQ(log.substr(data + 2 + 64 * 3, 9), "00:00, 0\r");
    std::filesystem::remove_all(folder);
}

TEST(TransferRing, AveragesOverAllSlotsAndWrapsAfter64)
{
    TransferRing ring;
    ring.Reset(1.0); // one tick per millisecond
    // Nothing has been recorded yet, so the elapsed time is 0; the answer must be 0 and not a
    // division by it.
    EXPECT_EQ(ring.Average(), 0u);
    ring.Record(10, 65536);
    ring.Record(30, 65536);
    EXPECT_EQ(ring.Average(), 3276800u); // 131072 bytes in 40 ms
    ring.Record(7, 1000);
    // The total of bytes is divided by the total of time, not the mean of single rates, and
    // rounded up: 132,072,000 / 47 gives 2,810,043.
    EXPECT_EQ(ring.Average(), uint32_t(std::ceil(132072.0 * 1000 / 47)));
    for (int i = 0; i < 64; ++i)
        ring.Record(2, 2048);
    // Three records and 64 more make 67, which wraps to slot 3. The three old ones are
    // overwritten, leaving 131,072 bytes in 128 ms, or 1,024,000 a second.
    EXPECT_EQ(ring.NextSlot(), 3u);
    EXPECT_EQ(ring.Average(), 1024000u);
}

// The writer records and fills in the buffer figures while the progress display polls them:
// every figure read is a whole one (the ThreadSanitizer tree reports any unguarded access).
TEST(TransferRing, PolledWhileTheWriterRecords)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    TSCSIDevice& device = *scripted.device;
    TransferRing ring;
    ring.Reset(1.0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t i = 0; i < 20000; ++i) {
            ring.Record(1, 1000); // 1000 bytes a millisecond, whatever the slot
            device.BufferSize = 4096 + i % 2;
            device.BufferFree = 1024;
        }
        done = true;
    });
    bool whole = true;
    while (!done) {
        const uint32_t average = ring.Average();
        whole = whole && (average == 0 || average == 1000000);
        const uint32_t used = device.GetBufferUsed();
        whole = whole && (used == 0 || used == 3072 || used == 3073);
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(ring.Average(), 1000000u);
}

TEST(TransferRing, ReadsAndWritesKeepRates)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    std::array<uint8_t, 65536> block{};
    scripted.device->ResetTransferStats();
    EXPECT_TRUE(scripted.device->Write10(0, 32, 65536, block));
    EXPECT_EQ(scripted.device->WriteRate.commandCount, 1u);
    EXPECT_EQ(scripted.device->WriteRate.bytesMoved, 65536.0);
    EXPECT_TRUE(scripted.device->Read10(0, 32, block));
    EXPECT_EQ(scripted.device->ReadRate.bytesMoved, 65536.0);
    // Selecting a drive, even the same one again, starts both rates afresh, so figures from one
    // drive are not carried over to another.
    scripted.device->SelectDrive(0);
    EXPECT_EQ(scripted.device->ReadRate.bytesMoved, 0.0);
    EXPECT_EQ(scripted.device->WriteRate.bytesMoved, 0.0);
}

} // namespace

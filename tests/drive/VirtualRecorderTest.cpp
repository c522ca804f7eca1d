// The command layer against the virtual recorder, for every kind of medium it holds: blank,
// appendable (a closed session with room after it) and complete.

#include "vdrive/VirtualRecorder.h"

#include "ScriptedDrive.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillmere::drive;
using quillmere::vdrive::MediumKind;
using quillmere::vdrive::VirtualRecorder;

namespace {

namespace fs = std::filesystem;

// Runs the TSCSIDevice command layer against a VirtualRecorder whose state lives in a temporary
// folder. The fixture joins the two in one process through an ASPI interface made of callbacks,
// and its tests insert a medium, query it, write to it and query it again. The later tests reach
// the recorder by other ways, through its shared library and through the command-line program,
// which find the folder by the environment variable QUILLMERE_VDRIVE_DIR. That variable therefore
// has to be set before the library is loaded or the program started.
constexpr uint16_t kBlocksWritten = 320; // ten 64 KiB writes

// GoogleTest creates a new fixture object for each test, so a test starts with its own folder,
// recorder and selected device. A fatal failure in SetUp skips the test body but still runs
// TearDown, which copes with pointers that are still null.
class VirtualRecorderLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        m_folder = fs::temp_directory_path() /
                   ("quillmere-drive-vdrive-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by an earlier run is removed before
        // the recorder could read its state.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        auto opened = VirtualRecorder::Open(m_folder.string());
        ASSERT_TRUE(opened.Ok()) << opened.GetError().message;
        m_recorder = std::move(opened.Value());
        // The callbacks below capture this bare pointer by value; ownership stays with m_recorder.
        VirtualRecorder* recorder = m_recorder.get();
        // No optical drive on the pass-through: the device ends on the ASPI layer.
        DriveBackends backends{
            std::make_shared<quillmere::drive::testing::FakePlatform>(),
            [recorder](const std::string&) -> quillmere::Result<AspiInterface> {
                return MakeAspiInterface(
                    "virtual recorder", [recorder] { return recorder->SupportInfo(); },
                    [recorder](void* block) { return recorder->SendCommand(block); });
            }};
        m_device = std::make_unique<TSCSIDevice>(std::move(backends));
        ASSERT_TRUE(m_device->InitializeDevice(false, "", ""));
        // Proves that the commands go through the callbacks above and not to a real drive of the
        // machine.
        ASSERT_FALSE(m_device->PassThroughMode);
        ASSERT_EQ(m_device->GetDriveCount(), 1);
        ASSERT_TRUE(m_device->SelectDrive(0));
    }

    void TearDown() override
    {
        // The device goes first, because its back end calls into the recorder.
        m_device.reset();
        m_recorder.reset();
        fs::remove_all(m_folder);
    }

    // One track of data in a new session, closed to leave the disc appendable or complete.
    void WriteSession(TMediaType type, bool leaveAppendable)
    {
        TSCSIDevice& d = *m_device;
        ASSERT_TRUE(d.SetWriteParameters(false, false, type, leaveAppendable));
        // The page asks DVD-R and DVD-RW for a next session whatever is wanted; a disc that is
        // to be complete gets "no next session" here (MMC-5 7.5.4.3, multi-session 00b).
        if (!leaveAppendable && (type == MediaDvdR || type == MediaDvdRwSequential)) {
            std::array<uint8_t, 512> modes{};
            ASSERT_TRUE(d.ModeSense10(modes, 512, false, 0x05));
            // The page follows the 8-byte header directly or comes after an 8-byte block
            // descriptor, so its page code 05h is looked for at byte 8 and otherwise taken to be
            // at 16.
            const size_t offset = modes[8] == 0x05 ? 8 : 16;
            // Clears the two multi-session bits and keeps the rest of the byte, for example E5h
            // becomes 25h.
            modes[offset + 3] &= 0x3F;
            // The length byte of the page does not count the page's own first two bytes. A page
            // length of 50 right after the header gives 8 + 2 + 50 = 60 bytes to send.
            const uint16_t length = uint16_t(offset + 2 + modes[offset + 1]);
            modes[0] = modes[1] = 0; // mode data length: reserved in MODE SELECT
            ASSERT_TRUE(d.ModeSelect10(modes, length));
        }
        // Has to come before the track query, which takes its track number from DiscInfo. On an
        // appendable disc that is the track after the closed session, and its next writable
        // address is where the new data must start.
        ASSERT_TRUE(d.ReadDiscInformation(64));
        ASSERT_TRUE(d.ReadTrackInformation(d.DiscInfo.LastTrackInLastSession()));
        uint32_t address = d.TrackInfo.NextWritableAddress;
        std::vector<uint8_t> block(65536, 0x5A);
        // 65536 bytes are 32 blocks of 2048, so 320 / 32 gives ten writes, each starting 32 blocks
        // after the one before.
        for (int i = 0; i < kBlocksWritten / 32; ++i) {
            ASSERT_TRUE(d.Write10(address, 32, uint32_t(block.size()), block)) << i;
            address += 32;
        }
        // Data still in the drive's buffer has to reach the medium before its track is closed.
        ASSERT_TRUE(d.SynchronizeCache(false));
        // DiscInfo is still the one read before writing, so this is the number of the track just
        // written. The track is closed before its session.
        ASSERT_TRUE(d.CloseTrackSession(true, false, d.DiscInfo.LastTrackInLastSession()));
        // These types are completed by a close function of their own. For the others the
        // multi-session bits sent earlier decide whether the session close leaves the disc
        // appendable.
        const bool plusFamily = type == MediaDvdPlusR || type == MediaDvdPlusRDl ||
                                type == MediaBdRSequential || type == MediaHdDvdR;
        if (plusFamily && !leaveAppendable)
            ASSERT_TRUE(d.CloseTrackSessionRaw(false, 0x05, 0, 0, 0)); // finalize
        else
            ASSERT_TRUE(d.CloseTrackSession(false, false, 0));
        WaitWhileBusy();
    }

    // Immediate closes and formats report "in progress" until the drive is done.
    void WaitWhileBusy()
    {
        // Polls every 10 ms for up to 600 rounds, about 6 seconds plus the time of the commands. A
        // drive that is still busy then is left to the caller's next checks.
        for (int i = 0; i < 600 && !m_device->TestUnitReady(); ++i)
            ::usleep(10000);
    }

    fs::path m_folder;
    // Declared before m_device, so the reverse order of member destruction also ends the device
    // first.
    std::unique_ptr<VirtualRecorder> m_recorder;
    std::unique_ptr<TSCSIDevice> m_device;
};

// One write-once or sequentially written medium: kind is what gets inserted, type and erasable are
// what the device must report for it.
struct SequentialCase
{
    const char* name;
    MediumKind kind;
    TMediaType type;
    bool erasable;
};

// clang-format off
const SequentialCase kSequentialMedia[] = {
    {"CD-R", MediumKind::CdR, MediaCdR, false},
    {"CD-RW", MediumKind::CdRw, MediaCdRw, true},
    {"DVD-R", MediumKind::DvdMinusR, MediaDvdR, false},
    {"DVD-RW sequential", MediumKind::DvdMinusRw, MediaDvdRwSequential, true},
    {"DVD+R", MediumKind::DvdPlusR, MediaDvdPlusR, false},
    {"DVD+R DL", MediumKind::DvdPlusRDualLayer, MediaDvdPlusRDl, false},
    {"BD-R", MediumKind::BdR, MediaBdRSequential, false},
    {"HD DVD-R", MediumKind::HdDvdR, MediaHdDvdR, false},
};
// clang-format on

TEST_F(VirtualRecorderLayer, TheDriveIsARecorderWithItsIdentity)
{
    EXPECT_TRUE(m_device->IsRecorder());
    EXPECT_EQ(m_device->Vendor, VirtualRecorder::kVendor);
    EXPECT_EQ(m_device->Product, VirtualRecorder::kProduct);
    EXPECT_NE(std::string(m_device->GetDriveDescription(0)).find(VirtualRecorder::kProduct),
              std::string::npos);
    EXPECT_EQ(m_device->GetCapability(21), 1); // writes CD-R
    EXPECT_GT(m_device->GetMaxWriteSpeed(), 0);
}

TEST_F(VirtualRecorderLayer, NoMedium)
{
    ASSERT_TRUE(m_recorder->Eject().Ok());
    // Without a medium the queries answer with plain "nothing" values, and the reason is kept in
    // the last error code.
    EXPECT_EQ(m_device->GetMediaType(), MediaNone);
    EXPECT_FALSE(m_device->IsDiscWritable());
    EXPECT_EQ(m_device->GetFreeBlocks(), 0u);
    EXPECT_EQ(m_device->GetSessionCount(), 0);
    // The additional sense code is the high byte and its qualifier the low one, so 3A00h shifted
    // by 8 gives 3Ah.
    EXPECT_EQ(m_device->TakeLastErrorCode() >> 8, 0x3A); // MEDIUM NOT PRESENT
}

TEST_F(VirtualRecorderLayer, SequentialMediaBlankAppendableComplete)
{
    for (const auto& c : kSequentialMedia) {
        SCOPED_TRACE(c.name);
        // The device object stays the same from one medium to the next, so this also checks that
        // nothing remembered about the previous disc is reported for the new one.
        ASSERT_TRUE(m_recorder->Insert(c.kind).Ok());
        TSCSIDevice& d = *m_device;

        EXPECT_EQ(d.GetMediaType(), c.type);
        EXPECT_EQ(d.IsErasable(), c.erasable);
        EXPECT_TRUE(d.IsDiscWritable());
        EXPECT_EQ(d.GetSessionCount(), 0);
        const uint32_t capacity = d.GetDiscCapacity();
        const uint32_t blankFree = d.GetFreeBlocks();
        EXPECT_GT(capacity, 300000u);
        EXPECT_EQ(blankFree, capacity);

        WriteSession(c.type, true);
        EXPECT_EQ(d.GetMediaType(), c.type);
        EXPECT_TRUE(d.IsDiscWritable());
        EXPECT_EQ(d.GetSessionCount(), 1);
        const uint32_t appendableFree = d.GetFreeBlocks();
        EXPECT_GT(appendableFree, 0u);
        // An upper bound and not an exact value, since closing a session can use up space beyond
        // the 320 blocks of data.
        EXPECT_LE(appendableFree, blankFree - kBlocksWritten);
        // Capacity is the size of the whole disc and must not shrink as it fills, unlike the free
        // blocks.
        EXPECT_EQ(d.GetDiscCapacity(), capacity);

        WriteSession(c.type, false);
        EXPECT_FALSE(d.IsDiscWritable());
        EXPECT_EQ(d.GetSessionCount(), 2);
        EXPECT_EQ(d.GetFreeBlocks(), 0u);
        // A complete CD-RW or DVD-RW can no longer be appended to but can still be erased, so the
        // two answers are independent.
        EXPECT_EQ(d.IsErasable(), c.erasable);
        // Each WriteSession call adds a track, which makes at least two.
        EXPECT_GE(d.GetLastTrackNumber(), 2);
    }
}

struct OverwritableCase
{
    const char* name;
    MediumKind kind;
    // Handed to Insert; it separates the restricted overwrite DVD-RW from the sequential one, as
    // both use the same kind.
    bool restrictedOverwrite;
    TMediaType type;
    // Parameter list for FORMAT UNIT, sent only if the first write to the blank disc is refused.
    std::vector<uint8_t> format;
};

// clang-format off
const std::vector<OverwritableCase> kOverwritableMedia = {
    {"DVD+RW", MediumKind::DvdPlusRw, false, MediaDvdPlusRw,
     {0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05, 0x40, 0x98, 0x00, 0x00, 0x00}},
    {"DVD-RAM", MediumKind::DvdRam, false, MediaDvdRam,
     {0x00, 0x82, 0x00, 0x08, 0x00, 0x22, 0x21, 0x20, 0x00, 0x00, 0x08, 0x00}},
    {"BD-RE", MediumKind::BdRe, false, MediaBdRe,
     {0x00, 0x82, 0x00, 0x08, 0x00, 0x00, 0x02, 0x80, 0xC0, 0x00, 0x10, 0x00}},
    {"DVD-RW restricted overwrite", MediumKind::DvdMinusRw, true, MediaDvdRwRestricted,
     {0x00, 0x82, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x4C, 0x00, 0x00, 0x10}},
};
// clang-format on

TEST_F(VirtualRecorderLayer, OverwritableMediaCountTheVolumeOnThemAsUsed)
{
    for (const auto& c : kOverwritableMedia) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_recorder->Insert(c.kind, c.restrictedOverwrite).Ok());
        TSCSIDevice& d = *m_device;
        EXPECT_EQ(d.GetMediaType(), c.type);
        EXPECT_TRUE(d.IsErasable());
        EXPECT_TRUE(d.IsDiscWritable());
        const uint32_t capacity = d.GetDiscCapacity();
        EXPECT_EQ(d.GetFreeBlocks(), capacity);
        EXPECT_GT(capacity, 2000000u);
        // With no volume descriptor on the disc the size is 0, which is why all of the capacity
        // counts as free.
        EXPECT_EQ(d.ReadVolumeSize(), 0u);

        // An ISO 9660 volume of V blocks: primary descriptor at 16, terminator at 17.
        constexpr uint32_t kVolume = 4000;
        std::vector<uint8_t> descriptors(2 * 2048, 0);
        descriptors[0] = 1;
        std::memcpy(&descriptors[1], "CD001", 5);
        // The volume size is stored low byte first. 4000 is 0FA0h, so byte 80 gets A0h and byte 81
        // gets 0Fh; the two higher bytes stay zero, which holds for values up to 65535.
        descriptors[80] = uint8_t(kVolume);
        descriptors[81] = uint8_t(kVolume >> 8);
        descriptors[2048] = 255;
        std::memcpy(&descriptors[2049], "CD001", 5);
        // The write itself shows whether formatting is needed: a disc that takes it skips the
        // branch, and one that refuses it is formatted and given the same write again.
        if (!d.Write10(16, 2, uint32_t(descriptors.size()), descriptors)) {
            // A blank overwritable disc is formatted first (the recorders' FORMAT UNIT lists).
            ASSERT_NE(c.format.size(), 0u) << std::hex << d.TakeLastErrorCode();
            ASSERT_TRUE(d.FormatUnit(0x11, c.format, uint16_t(c.format.size())));
            WaitWhileBusy();
            ASSERT_TRUE(d.Write10(16, 2, uint32_t(descriptors.size()), descriptors))
                << std::hex << d.TakeLastErrorCode();
        }
        ASSERT_TRUE(d.SynchronizeCache(false));
        // Only two blocks were written. The 4000 comes from the descriptor, not from the amount of
        // data on the disc.
        EXPECT_EQ(d.ReadVolumeSize(), kVolume);
        EXPECT_TRUE(d.IsDiscWritable());
        const uint32_t formatted = d.GetDiscCapacity(); // formatting may set spare areas apart
        EXPECT_LE(formatted, capacity);
        if (c.type == MediaDvdRwRestricted) {
            // Formatted capacity minus the track, which the two blocks grew to their whole
            // 16-block ECC blocks from block 0: 32 blocks.
            EXPECT_EQ(d.GetFreeBlocks(), formatted - 32);
        } else {
            // Free space is what lies behind the volume, so the 4000 blocks the descriptor claims
            // are taken off, not the two that were written.
            EXPECT_EQ(d.GetFreeBlocks(), formatted - kVolume);
        }
    }
}

TEST_F(VirtualRecorderLayer, TheSharedLibraryIsFoundAndListed)
{
    const std::string library =
        std::string(QUILLMERE_BINARY_DIR) + "/vdrive/libquillmere-vdrive.so";
    ::setenv("QUILLMERE_VDRIVE_DIR", m_folder.string().c_str(), 1);
    TSCSIDevice device; // the system's back ends: SG_IO, then dlopen
    ASSERT_TRUE(device.InitializeDevice(true, library, ""));
    ASSERT_EQ(device.GetDriveCount(), 1);
    // A back end loaded from a library goes by the path it was loaded from.
    EXPECT_EQ(device.BackendName(), library);
    EXPECT_TRUE(device.SelectDrive(0));
    EXPECT_TRUE(device.IsRecorder());

    TSCSIDevice missing;
    EXPECT_FALSE(missing.InitializeDevice(true, m_folder.string() + "/none.so", ""));
    // Fatal on purpose, because the next check reads element 0.
    ASSERT_FALSE(missing.ScanProblems().empty());
    EXPECT_NE(missing.ScanProblems()[0].text.find("none.so"), std::string::npos);
}

} // namespace

namespace {

// Runs the program through a shell and returns standard output and standard error as one text. The
// arguments are pasted in unquoted, so one string can carry several, but paths in it must be free
// of blanks and shell characters. The status is the exit code, or -1 if the pipe could not be
// opened or the program did not exit normally.
std::string RunCli(const std::string& arguments, int& status)
{
    std::string output;
    FILE* pipe = ::popen((std::string(QUILLMERE_CLI) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    // Called only after reading to the end of the output; it waits for the program and gives its
    // status.
    const int raw = ::pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

TEST(DrivesCommand, WithoutAnOpticalDriveTheVirtualRecorderIsListedAndShown)
{
    // The virtual recorder is reached only when the pass-through finds no drive, so on a machine
    // with a real one drive 0 would be something else.
    if (!SgIoPlatform()->ListOpticalDrives().empty())
        GTEST_SKIP() << "this machine has optical drives";
    const fs::path folder =
        fs::temp_directory_path() / ("quillmere-drive-cli-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("QUILLMERE_VDRIVE_DIR", folder.string().c_str(), 1);
    {
        // The inner block ends this recorder before the program starts. The inserted DVD+R reaches
        // the other process only through the folder.
        auto recorder = VirtualRecorder::Open(folder.string());
        ASSERT_TRUE(recorder.Ok());
        ASSERT_TRUE(recorder.Value()->Insert(MediumKind::DvdPlusR).Ok());
    }
    int status = 0;
    const std::string drives = RunCli("drives", status);
    EXPECT_EQ(status, 0) << drives;
    // A search backwards from position 0 can match only there, so this checks how the output
    // starts.
    EXPECT_EQ(drives.rfind("0\t0:0:0,", 0), 0u) << drives;
    EXPECT_NE(drives.find(VirtualRecorder::kProduct), std::string::npos) << drives;
    EXPECT_NE(drives.find("\trecorder: yes\t"), std::string::npos) << drives;
    EXPECT_NE(drives.find("libquillmere-vdrive.so"), std::string::npos) << drives;

    const std::string info = RunCli("info --drive 0", status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("WriteDVDPLUSR=YES"), std::string::npos) << info;
    EXPECT_NE(info.find("Medium: DVD + R\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Writable: YES\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Sessions: 0\n"), std::string::npos) << info;

    // The two failures have different exit codes: 1 for a well-formed number without a drive, 2
    // for an argument that is not a number.
    EXPECT_NE(RunCli("info --drive 5", status).find("there is no drive 5"), std::string::npos);
    EXPECT_EQ(status, 1);
    RunCli("info --drive x", status);
    EXPECT_EQ(status, 2);

    // A command log that cannot be created is said, and the command still works.
    const std::string unlogged =
        RunCli("drives --command-log " + (folder / "missing" / "log.txt").string(), status);
    // The folder "missing" is never created, so the log file cannot be opened; the exit code must
    // still be that of a successful command.
    EXPECT_EQ(status, 0) << unlogged;
    EXPECT_NE(unlogged.find("cannot be written"), std::string::npos) << unlogged;
    const std::string logged =
        RunCli("info --command-log " + (folder / "log.txt").string(), status);
    EXPECT_EQ(logged.find("cannot be written"), std::string::npos) << logged;
    fs::remove_all(folder);
}

} // namespace

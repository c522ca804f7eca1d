// The built-in ASPI emulation and the audio recorder's choice of ASPI layer.

#include "drive/InternalAspi.h"

#include "ScriptedDrive.h"
#include "drive/AspiLayer.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace quillmere::drive;
using namespace quillmere::drive::testing;

namespace {

// One drive with a SCSI address and one without. The address {2, 0, 3, 0} is found again below as
// adapter 2, target 3, LUN 0.
std::shared_ptr<FakePlatform> TwoDrives()
{
    auto platform = std::make_shared<FakePlatform>();
    FakeDevice addressed;
    addressed.name = "sr0";
    addressed.address = {2, 0, 3, 0};
    FakeDevice unaddressed;
    unaddressed.name = "sr1";
    unaddressed.hasAddress = false;
    platform->devices = {addressed, unaddressed};
    return platform;
}

TEST(InternalAspi, AddressesAdapterInquiryAndDeviceTypes)
{
    auto platform = TwoDrives();
    InternalAspi aspi(platform);
    EXPECT_EQ(aspi.GetASPI32SupportInfo(), 0xE800u);
    EXPECT_EQ(aspi.Start(), 2);
    EXPECT_EQ(aspi.Start(), 0); // already started
    // sr0 keeps 2:3:0; sr1 had no address and goes to adapter 3 (the count after sr0), LUN 0.
    EXPECT_EQ(aspi.LetterAt(2, 3, 0), "sr0");
    EXPECT_EQ(aspi.LetterAt(3, 0, 0), "sr1");
    EXPECT_EQ(aspi.LetterAt(0, 0, 0), "");
    // The low byte counts four adapters: the highest number in use, 3, plus one, although just two
    // of them hold a drive. The byte above it is the status, 1 for completed.
    EXPECT_EQ(aspi.GetASPI32SupportInfo(), 0x0104u);

    // A zero in SRB_Cmd is the host adapter inquiry, so the zeroed block needs no command set.
    SRB_HAInquiry inquiry{};
    inquiry.SRB_HaId = 3;
    EXPECT_EQ(aspi.SendASPI32Command(&inquiry), kSrbStatusCompleted);
    EXPECT_EQ(inquiry.HA_Count, 4);
    EXPECT_EQ(inquiry.HA_SCSI_ID, 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry.HA_ManagerId), 16), kEmulationManagerId);
    EXPECT_STREQ(reinterpret_cast<char*>(inquiry.HA_Identifier), "SPTI 3");
    EXPECT_EQ(inquiry.HA_Unique[0], 7);
    EXPECT_EQ(inquiry.HA_Unique[3], 8);
    // Compared byte by byte, lowest first, so the expected 0x00FF0000 does not depend on the byte
    // order of the host.
    EXPECT_EQ((std::vector<uint8_t>(inquiry.HA_Unique + 4, inquiry.HA_Unique + 8)),
              (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x00}));
    inquiry.SRB_HaId = 4;
    EXPECT_EQ(aspi.SendASPI32Command(&inquiry), kSrbStatusInvalidHostAdapter);

    SRB_GDEVBlock type{};
    type.SRB_Cmd = 1;
    type.SRB_HaId = 2;
    type.SRB_Target = 3;
    EXPECT_EQ(aspi.SendASPI32Command(&type), kSrbStatusCompleted);
    EXPECT_EQ(type.SRB_DeviceType, 5);
    // The block is reused with 5 still in it, so the absent target has to overwrite the type with
    // 31 (1Fh, no device).
    type.SRB_Target = 4;
    EXPECT_EQ(aspi.SendASPI32Command(&type), kSrbStatusNoDevice);
    EXPECT_EQ(type.SRB_DeviceType, 31);

    SRB_GetDiskInfo disk{};
    disk.SRB_Cmd = kSrbCommandGetDiskInfo;
    // The error comes back as the return value; the block itself keeps its pending status.
    EXPECT_EQ(aspi.SendASPI32Command(&disk), kSrbStatusError);
    EXPECT_EQ(disk.SRB_Status, kSrbStatusPending);
}

TEST(InternalAspi, ExecutesOnTheRowsOwnHandleAndAnswersInquiryFromTheProbe)
{
    auto platform = TwoDrives();
    InternalAspi aspi(platform);
    ASSERT_EQ(aspi.Start(), 2);
    // Start may open devices to probe them, so later opens are counted from here.
    const int probeOpens = platform->opens;

    uint8_t small[8] = {};
    SRB_ExecSCSICmd inquiry;
    std::memset(&inquiry, 0, sizeof inquiry);
    inquiry.SRB_Cmd = kSrbCommandExecute;
    inquiry.SRB_HaId = 2;
    inquiry.SRB_Target = 3;
    inquiry.CDBByte[0] = 0x12;
    inquiry.SRB_BufPointer = small;
    inquiry.SRB_BufLen = sizeof small; // smaller than the 36 stored bytes
    EXPECT_EQ(aspi.SendASPI32Command(&inquiry), kSrbStatusCompleted);
    // Type 05h is a CD or DVD drive. The open count checked next shows that no device was opened
    // to answer this.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small + 0), 1), "\x05");
    EXPECT_EQ(platform->opens, probeOpens);

    // TEST UNIT READY fails with sense key 2 and code 3Ah, medium not present.
    platform->drive->handlers[0x00] = [](SRB_ExecSCSICmd& r) { return Fail(r, 2, 0x3A, 0); };
    SRB_ExecSCSICmd ready;
    std::memset(&ready, 0, sizeof ready);
    ready.SRB_Cmd = kSrbCommandExecute;
    // Target and LUN stay 0 from the memset, which selects sr1 at 3:0:0.
    ready.SRB_HaId = 3;
    ready.SRB_SenseLen = 24;
    ready.SRB_CDBLen = 6;
    EXPECT_EQ(aspi.SendASPI32Command(&ready), kSrbStatusError);
    EXPECT_EQ(ready.SRB_TargStat, 2);
    EXPECT_EQ(ready.SenseArea[12], 0x3A);
    ready.SRB_Status = 0;
    EXPECT_EQ(aspi.SendASPI32Command(&ready), kSrbStatusError);
    EXPECT_EQ(platform->opens, probeOpens + 1); // opened on first use, then kept

    // The first command uses the handle that is still open and closes it afterwards; the second
    // has to open again. Two commands thus add one open, from probeOpens + 1 to probeOpens + 2.
    aspi.SetCloseAfterCommand(true);
    aspi.SendASPI32Command(&ready);
    aspi.SendASPI32Command(&ready);
    EXPECT_EQ(platform->opens, probeOpens + 2);

    ready.SRB_HaId = 9;
    EXPECT_EQ(aspi.SendASPI32Command(&ready), kSrbStatusNoDevice);
    aspi.Stop();
    EXPECT_EQ(aspi.GetASPI32SupportInfo(), 0xE800u);
}

TEST(AspiLayer, BuiltInFirstWhenItFindsDrivesOtherwiseTheLibrary)
{
    SetBuiltInAspiPlatform(TwoDrives());
    // The library path cannot be loaded, so success has to come from the built-in layer.
    ASSERT_TRUE(LoadASPI(true, "/nonexistent/libnothing.so"));
    EXPECT_EQ(ActiveAspiName(), "FWASPI32");
    EXPECT_TRUE(ASPIInitialized());
    ReloadASPI();
    EXPECT_EQ(ActiveAspiName(), "FWASPI32");
    EXPECT_EQ(BuiltInAspi().DriveCount(), 2);

    SetBuiltInAspiPlatform(std::make_shared<FakePlatform>()); // no drives at all
    // Neither source can serve now, so the name left by the earlier load must be cleared as well.
    EXPECT_FALSE(LoadASPI(false, "/nonexistent/libnothing.so"));
    EXPECT_FALSE(ASPIInitialized());
    EXPECT_EQ(ActiveAspiName(), "");
    UnloadASPI();
}

} // namespace

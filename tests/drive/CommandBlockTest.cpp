// The exact command blocks the device object sends for every operation.

#include "ScriptedDrive.h"
#include "drive/AudioCdb.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace quillmere::drive;
using namespace quillmere::drive::testing;

namespace {

// One operation with the request block it must produce. The call goes through the device object,
// so the layout of the command and the choice of direction and length are tested together.
struct CdbCase
{
    const char* name;
    std::function<void(TSCSIDevice&)> call;
    std::vector<uint8_t> cdb; // the whole block, its length is SRB_CDBLen
    // The table uses three values: 0x40 for commands without data, 0x48 where data comes from the
    // drive and 0x50 where it goes to the drive.
    uint8_t flags;
    // The length of the transfer, not of the buffer handed in: Inquiry gets all 4096 bytes of
    // g_buffer and must still ask for 64.
    uint32_t bufferLength;
};

// Shared by the cases as source and target. Its size is just enough for the largest transfer in
// the table, the two blocks of 2048 bytes in Read10; a larger case needs a larger buffer, or the
// device refuses to send it.
std::array<uint8_t, 4096> g_buffer;

TEST(CommandBlocks, EveryOperationSendsItsExactBlock)
{
    const std::array<uint8_t, 12> list{};
    // Numbers of several bytes go highest byte first, so 0x01020304 must appear as 01 02 03 04.
    // The address 0xFFFFFF6A is -150 in two's complement, a block before the start of the program
    // area. In ModeSense10 the top two bits of byte 2 choose the kind of values: defaults of page
    // 2Ah give 0x80 | 0x2A = 0xAA. A speed of 0 is sent as FF FF, the maximum, while 1385 is sent
    // as 05 69.
    const std::vector<CdbCase> cases = {
        {"TestUnitReady", [](auto& d) { d.TestUnitReady(); }, {0x00, 0, 0, 0, 0, 0}, 0x40, 0},
        {"RezeroUnit", [](auto& d) { d.RezeroUnit(); }, {0x01, 0, 0, 0, 0, 0}, 0x40, 0},
        {"RequestSense",
         [](auto& d) { d.RequestSense(g_buffer, 24); },
         {0x03, 0, 0, 0, 24, 0},
         0x48,
         24},
        {"FormatUnit",
         [&](auto& d) { d.FormatUnit(0x11, list, 12); },
         {0x04, 0x11, 0, 0, 0, 0},
         0x50,
         12},
        {"Inquiry", [](auto& d) { d.Inquiry(g_buffer); }, {0x12, 0, 0, 0, 0x40, 0}, 0x48, 64},
        {"LoadMedium immediate",
         [](auto& d) { d.LoadMedium(true); },
         {0x1B, 0x01, 0, 0, 0x03, 0},
         0x40,
         0},
        {"EjectMedium", [](auto& d) { d.EjectMedium(false); }, {0x1B, 0, 0, 0, 0x02, 0}, 0x40, 0},
        {"AllowMediumRemoval",
         [](auto& d) { d.AllowMediumRemoval(); },
         {0x1E, 0, 0, 0, 0, 0},
         0x40,
         0},
        {"ReadFormatCapacities",
         [](auto& d) { d.ReadFormatCapacities(); },
         {0x23, 0, 0, 0, 0, 0, 0, 0, 0x7C, 0},
         0x48,
         124},
        {"Read10",
         [](auto& d) { d.Read10(0x01020304, 2, g_buffer); },
         {0x28, 0, 0x01, 0x02, 0x03, 0x04, 0, 0x00, 0x02, 0},
         0x48,
         4096},
        {"Read10 of 0 blocks",
         [](auto& d) { d.Read10(16, 0, g_buffer); },
         {0x28, 0, 0, 0, 0, 16, 0, 0, 0, 0},
         0x48,
         0},
        {"Write10",
         [](auto& d) { d.Write10(0xFFFFFF6A, 1, 2048, g_buffer); },
         {0x2A, 0, 0xFF, 0xFF, 0xFF, 0x6A, 0, 0, 1, 0},
         0x50,
         2048},
        {"SynchronizeCache immediate",
         [](auto& d) { d.SynchronizeCache(true); },
         {0x35, 0x02, 0, 0, 0, 0, 0, 0, 0, 0},
         0x40,
         0},
        {"ReadTOC ATIP msf",
         [](auto& d) { d.ReadTOC(4, 0, 30, g_buffer, true); },
         {0x43, 0x02, 4, 0, 0, 0, 0, 0, 30, 0},
         0x48,
         30},
        {"ReadTOC session",
         [](auto& d) { d.ReadTOC(1, 2, 12, g_buffer, false); },
         {0x43, 0, 1, 0, 0, 0, 2, 0, 12, 0},
         0x48,
         12},
        {"GetConfiguration",
         [](auto& d) { d.GetConfiguration(g_buffer, 112, 0x002A); },
         {0x46, 0x02, 0x00, 0x2A, 0, 0, 0, 0, 112, 0},
         0x48,
         112},
        {"ReadDiscInformation",
         [](auto& d) { d.ReadDiscInformation(g_buffer, 0x0102); },
         {0x51, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0},
         0x48,
         0x0102},
        {"ReadTrackInformation invisible track",
         [](auto& d) { d.ReadTrackInformation(255); },
         {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 0x26, 0},
         0x48,
         38},
        {"ReserveTrack",
         [](auto& d) { d.ReserveTrack(0x00012345); },
         {0x53, 0, 0, 0, 0, 0x00, 0x01, 0x23, 0x45, 0},
         0x40,
         0},
        {"SendOPCInformation",
         [](auto& d) { d.SendOPCInformation(); },
         {0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},
         0x40,
         0},
        {"ModeSelect10",
         [](auto& d) { d.ModeSelect10(g_buffer, 60); },
         {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0},
         0x50,
         60},
        {"ModeSense10 defaults of page 2Ah",
         [](auto& d) { d.ModeSense10(g_buffer, 128, true, 0x2A); },
         {0x5A, 0, 0xAA, 0, 0, 0, 0, 0, 128, 0},
         0x48,
         128},
        {"ModeSense10 current page 05h",
         [](auto& d) { d.ModeSense10(g_buffer, 512, false, 5); },
         {0x5A, 0, 0x05, 0, 0, 0, 0, 0x02, 0x00, 0},
         0x48,
         512},
        {"CloseTrackSession track",
         [](auto& d) { d.CloseTrackSession(true, false, 3); },
         {0x5B, 0, 0x01, 0, 0, 3, 0, 0, 0, 0},
         0x40,
         0},
        {"CloseTrackSession session immediate",
         [](auto& d) { d.CloseTrackSession(false, true, 255); },
         {0x5B, 0x01, 0x02, 0, 0, 0xFF, 0, 0, 0, 0},
         0x40,
         0},
        {"CloseTrackSessionRaw",
         [](auto& d) { d.CloseTrackSessionRaw(false, 6, 1, 2, 0); },
         {0x5B, 0, 6, 1, 2, 0, 0, 0, 0, 0},
         0x40,
         0},
        {"ReadBufferCapacity",
         [](auto& d) { d.ReadBufferCapacity(); },
         {0x5C, 0, 0, 0, 0, 0, 0, 0, 0x20, 0},
         0x48,
         32},
        {"SendCueSheet",
         [](auto& d) { d.SendCueSheet(g_buffer, 0x0208); },
         {0x5D, 0, 0, 0, 0, 0, 0x00, 0x02, 0x08, 0},
         0x50,
         0x0208},
        {"Blank quick",
         [](auto& d) { d.Blank(true); },
         {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0x40,
         0},
        {"Blank full",
         [](auto& d) { d.Blank(false); },
         {0xA1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0x40,
         0},
        {"SetStreaming",
         [](auto& d) { d.SetStreaming(g_buffer); },
         {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0},
         0x50,
         28},
        {"SetCDSpeed maximum",
         [](auto& d) { d.SetCDSpeed(0, 0); },
         {0xBB, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
         0x40,
         0},
        {"SetCDSpeed given",
         [](auto& d) { d.SetCDSpeed(1385, 7058); },
         {0xBB, 0x01, 0x05, 0x69, 0x1B, 0x92, 0, 0, 0, 0, 0, 0},
         0x40,
         0},
        {"SendDVDStructure",
         [](auto& d) { d.SendDVDStructure(0x0F, g_buffer, 22); },
         {0xBF, 0, 0, 0, 0, 0, 0, 0x0F, 0, 22, 0, 0},
         0x50,
         22},
    };
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that an operation that sends nothing fails below and is not
        // judged by the block of the case before it.
        scripted.drive->sent.clear();
        // The result is not looked at, as some operations return data and others success; what
        // counts is the block that was sent.
        c.call(*scripted.device);
        ASSERT_FALSE(scripted.drive->sent.empty());
        // Reads and writes first refresh the rate from the capabilities; the command is last.
        const SRB_ExecSCSICmd& b = scripted.drive->Last().block;
        // The length is checked by itself because the comparison below pads with zeros, and would
        // not tell a 6-byte command from a 10-byte one with the same start.
        EXPECT_EQ(b.SRB_CDBLen, c.cdb.size());
        // All 16 bytes are compared, so the bytes behind the command must be zero as well and
        // nothing from an earlier command may remain there.
        EXPECT_EQ(std::vector<uint8_t>(b.CDBByte, b.CDBByte + 16), [&] {
            auto full = c.cdb;
            full.resize(16, 0);
            return full;
        }());
        EXPECT_EQ(b.SRB_Flags, c.flags);
        EXPECT_EQ(b.SRB_BufLen, c.bufferLength);
        EXPECT_EQ(b.SRB_Cmd, kSrbCommandExecute);
        EXPECT_EQ(b.SRB_SenseLen, 24);
    }
}

// The size is checked before anything is sent, since a drive writing 2048 bytes into 100 would
// overrun the caller's memory. The call returns false and no block of that kind may be recorded.
TEST(CommandBlocks, BuffersTooSmallForTheTransferAreRefusedUnsent)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    std::array<uint8_t, 100> small{};
    EXPECT_FALSE(scripted.device->Read10(0, 1, small));
    EXPECT_FALSE(scripted.device->Write10(0, 1, 2048, small));
    // An inquiry transfers 64 bytes, which would fit into the 100, so it is given a span of the
    // first 32.
    EXPECT_FALSE(scripted.device->Inquiry(std::span<uint8_t>(small.data(), 32)));
    EXPECT_TRUE(scripted.drive->Of(0x28).empty());
    EXPECT_TRUE(scripted.drive->Of(0x2A).empty());
    EXPECT_TRUE(scripted.drive->Of(0x12).empty());
}

// These blocks come from free functions that return a Cdb by value, so no device is needed. They
// differ from the device object's blocks in details that must not be merged: the inquiry asks for
// 0x80 bytes instead of 0x40, and the speed command leaves byte 1 at 0 where the device object
// sends 0x01.
TEST(CommandBlocks, AudioRecorderVariants)
{
    struct AudioCase
    {
        const char* name;
        Cdb cdb;
        std::vector<uint8_t> expected;
    };
    using namespace quillmere::drive::audio;
    // Closing a track sends 0xFF as the track number although 3 is passed in. The unit number goes
    // into the top three bits of byte 1, so LUN 2 gives 2 << 5 = 0x40. The write speed 1764 is
    // sent as 06 E4.
    const std::vector<AudioCase> cases = {
        {"GetConfiguration", GetConfiguration(0x2F), {0x46, 0x02, 0, 0x2F, 0, 0, 0, 0, 114, 0}},
        {"ReadDiscInformation", ReadDiscInformation(), {0x51, 0, 0, 0, 0, 0, 0, 0, 56, 0}},
        {"ReadTrackInformation", ReadTrackInformation(2), {0x52, 0x01, 0, 0, 0, 2, 0, 0, 0x28, 0}},
        {"ModeSelect10", ModeSelect10(60), {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}},
        {"ReadToc control",
         ReadToc(0, 1, 12, true, 0x40),
         {0x43, 0x02, 0, 0, 0, 0, 1, 0, 12, 0x40}},
        {"Close track",
         CloseTrackSession(CloseKind::Track, true, 3),
         {0x5B, 0x01, 0x01, 0, 0, 0xFF, 0, 0, 0, 0}},
        {"Finalize",
         CloseTrackSession(CloseKind::Finalize, false, 0),
         {0x5B, 0, 0x05, 0, 0, 0, 0, 0, 0, 0}},
        {"SetCdSpeed", SetCdSpeed(0, 1764), {0xBB, 0, 0xFF, 0xFF, 0x06, 0xE4, 0, 0, 0, 0, 0, 0}},
        {"Eject", EjectMedium(), {0x1B, 0, 0, 0, 0x02, 0}},
        {"Prevent", PreventAllowRemoval(true), {0x1E, 0, 0, 0, 0x01, 0}},
        {"Inquiry with LUN 2", WithLun(Inquiry(), 2), {0x12, 0x40, 0, 0, 0x80, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The length decides how many bytes are compared next, and bytes past it are not looked at
        // here.
        EXPECT_EQ(c.cdb.length, c.expected.size());
        EXPECT_EQ(std::vector<uint8_t>(c.cdb.bytes.begin(), c.cdb.bytes.begin() + c.cdb.length),
                  c.expected);
    }
}

// With the quirk on, the two upper address bytes of a write are cleared: FF FF FF 6A becomes 00 00
// FF 6A. Reads of the same address must keep all four bytes.
TEST(CommandBlocks, WriteAddressQuirkClearsOnlyWriteAddressBytes)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    // Asking for this capability is what switches the quirk on, and the answer is 0. The writes in
    // the block table, made without this call, keep their full address.
    EXPECT_EQ(scripted.device->GetCapability(kCapabilitySetWriteAddressQuirk), 0);
    scripted.device->Write10(0xFFFFFF6A, 1, 2048, g_buffer);
    scripted.device->Read10(0xFFFFFF6A, 1, g_buffer);
    // The lists are kept in variables because the references taken below point into them.
    const auto writes = scripted.drive->Of(0x2A);
    const auto reads = scripted.drive->Of(0x28);
    const auto& write = writes.back().block;
    EXPECT_EQ(std::vector<uint8_t>(write.CDBByte + 2, write.CDBByte + 6),
              (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x6A}));
    const auto& read = reads.back().block;
    EXPECT_EQ(std::vector<uint8_t>(read.CDBByte + 2, read.CDBByte + 6),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x6A}));
}

// A speed of 0 is remembered as 0 and becomes FF FF in the command block alone. Were the sent
// value stored instead, a caller could no longer tell "maximum" from a speed it had chosen.
TEST(CommandBlocks, SpeedsAreRememberedAndSentAgain)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    scripted.device->SetSpeeds(0, 7058);
    EXPECT_EQ(scripted.device->RememberedReadSpeed, 0);
    EXPECT_EQ(scripted.device->RememberedWriteSpeed, 7058);
    scripted.device->SetCDSpeed(scripted.device->RememberedReadSpeed,
                                scripted.device->RememberedWriteSpeed);
    const auto& b = scripted.drive->Last().block;
    EXPECT_EQ(std::vector<uint8_t>(b.CDBByte + 2, b.CDBByte + 6),
              (std::vector<uint8_t>{0xFF, 0xFF, 0x1B, 0x92}));
}

TEST(CommandBlocks, TimeStampAndStreamingParameterLists)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    // std::tm counts years from 1900 and months from 0, so 11 is December and must be sent as
    // "12". Hour, minute and second have one digit each, to show that the leading zero is kept.
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 18;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    ASSERT_TRUE(scripted.device->SendTimeStamp(time));
    const auto& stamp = scripted.drive->Last();
    // Byte 7 holds the format code, the same place where the SendDVDStructure case above has its
    // 0x0F.
    EXPECT_EQ(stamp.block.CDBByte[7], 0x0F);
    // The length field counts what follows its own two bytes: 6 more header bytes and 14 digits
    // make 20, or 0x14, in a list of 22 bytes.
    std::vector<uint8_t> expected = {0x00, 0x14, 0, 0, 0, 0, 0, 0};
    for (char c : std::string("20261218090507"))
        expected.push_back(uint8_t(c));
    EXPECT_EQ(stamp.dataOut, expected);

    // The list has 28 bytes: eight zeros, the end address, then a size and a time for reading and
    // the same for writing. Sizes and times alternate, so 2770 (0x0AD2), the third argument, lands
    // in bytes 20 to 23, behind two of the 1000s.
    ASSERT_TRUE(scripted.device->SetStreamingSpeed(0x00230540, 1000, 2770, 1000, 1000));
    const auto& streaming = scripted.drive->Last();
    EXPECT_EQ(streaming.dataOut,
              (std::vector<uint8_t>{0,    0,    0,    0,    0,    0,    0,    0,   0x00, 0x23,
                                    0x05, 0x40, 0,    0,    0x03, 0xE8, 0,    0,   0x03, 0xE8,
                                    0,    0,    0x0A, 0xD2, 0,    0,    0x03, 0xE8}));
}

} // namespace

// Decoding of the drive's answers into medium and capability information.

#include "ScriptedDrive.h"

#include <gtest/gtest.h>

using namespace quillmere::drive;
using namespace quillmere::drive::testing;

namespace {

// Stores a value high byte first, as SCSI answers carry it: 359847 (0x00057DA7) becomes 00 05 7D
// A7. There is no bounds check, so the vector must already hold at + 4 bytes.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t value)
{
    v[at] = uint8_t(value >> 24);
    v[at + 1] = uint8_t(value >> 16);
    v[at + 2] = uint8_t(value >> 8);
    v[at + 3] = uint8_t(value);
}

// The starting feature number of GET CONFIGURATION, high byte first in CDB bytes 2 and 3.
uint16_t FeatureOf(const SRB_ExecSCSICmd& r)
{
    return uint16_t(r.CDBByte[2] << 8 | r.CDBByte[3]);
}

// GET CONFIGURATION answering with a current profile and, for each feature asked, a descriptor
// of that feature (with the given byte 4) when the drive has it.
ScriptedDrive::Handler Configuration(uint16_t profile, std::map<uint16_t, uint8_t> features = {})
{
    // Captured by value, because the handler runs long after this function has returned.
    return [profile, features](SRB_ExecSCSICmd& r) {
        // An 8-byte header with the current profile in bytes 6 and 7, then room for one descriptor
        // from byte 8 on.
        std::vector<uint8_t> answer(112, 0);
        answer[6] = uint8_t(profile >> 8);
        answer[7] = uint8_t(profile);
        const uint16_t asked = FeatureOf(r);
        // For a feature the drive lacks, the descriptor stays zero and so names feature 0000h
        // instead of the one asked for. The command still completes, so the reader has to compare
        // the feature code and cannot go by the status.
        if (auto it = features.find(asked); it != features.end()) {
            answer[8] = uint8_t(asked >> 8);
            answer[9] = uint8_t(asked);
            // Byte 4 of the descriptor, after its two-byte code, a flag byte and a length byte: 8
            // + 4 = 12.
            answer[12] = it->second;
        }
        return Answer(r, answer);
    };
}

// Sense key 5 with code 20h: illegal request, the drive does not know the command.
ScriptedDrive::Handler Refuse()
{
    return [](SRB_ExecSCSICmd& r) { return Fail(r, 5, 0x20, 0); };
}

// Disc information: disc status, state of the last session, sessions, last track.
ScriptedDrive::Handler DiscInformation(uint8_t status, uint8_t lastSessionState, uint16_t sessions,
                                       uint8_t lastTrack, bool erasable = false)
{
    return [=](SRB_ExecSCSICmd& r) {
        std::vector<uint8_t> answer(34, 0);
        answer[1] = 32;
        answer[2] = uint8_t((erasable ? 0x10 : 0) | (lastSessionState << 2) | status);
        answer[4] = uint8_t(sessions);
        answer[9] = uint8_t(sessions >> 8);
        answer[5] = lastTrack;
        answer[6] = lastTrack;
        return Answer(r, answer);
    };
}

// What the drive tells about one track, with start, free space and size counted in blocks.
struct TrackAnswer
{
    uint32_t start = 0;
    uint32_t freeBlocks = 0;
    uint32_t size = 0;
    bool fixedPacket = false;
};

ScriptedDrive::Handler TrackInformation(std::map<uint8_t, TrackAnswer> tracks)
{
    return [tracks](SRB_ExecSCSICmd& r) {
        // Tracks are looked up by the low byte of the number in the CDB. A number without an entry
        // fails with code 24h, invalid field in CDB, so an empty map refuses each request.
        auto it = tracks.find(r.CDBByte[5]);
        if (it == tracks.end())
            return Fail(r, 5, 0x24, 0);
        std::vector<uint8_t> answer(38, 0);
        answer[1] = 36;
        // Bit 4 marks a track written in fixed packets.
        answer[6] = it->second.fixedPacket ? 0x10 : 0;
        Put32(answer, 8, it->second.start);
        Put32(answer, 16, it->second.freeBlocks);
        Put32(answer, 24, it->second.size);
        return Answer(r, answer);
    };
}

// Block 16 with a primary and block 17 with a supplementary descriptor of the given size.
ScriptedDrive::Handler VolumeDescriptors(uint32_t volumeBlocks)
{
    return [volumeBlocks](SRB_ExecSCSICmd& r) {
        // The block address of READ(10), high byte first.
        const uint32_t lba =
            uint32_t(r.CDBByte[2] << 24 | r.CDBByte[3] << 16 | r.CDBByte[4] << 8 | r.CDBByte[5]);
        std::vector<uint8_t> block(2048, 0);
        // Blocks other than these two come back as zeros with a good status, so a reader must
        // check the type byte and the "CD001" mark.
        if (lba == 16 || lba == 17) {
            block[0] = lba == 16 ? 1 : 2;
            std::memcpy(&block[1], "CD001", 5);
            // The volume size is little-endian here, unlike the command answers: 1000 (0x3E8) is
            // stored as E8 03 00. Three bytes are written, so the size must stay below 2^24
            // blocks.
            block[80] = uint8_t(volumeBlocks);
            block[81] = uint8_t(volumeBlocks >> 8);
            block[82] = uint8_t(volumeBlocks >> 16);
        }
        return Answer(r, block);
    };
}

ScriptedDrive::Handler FormatCapacities(std::vector<std::pair<uint32_t, uint32_t>> descriptors)
{
    return [descriptors](SRB_ExecSCSICmd& r) {
        std::vector<uint8_t> answer(124, 0);
        // The list length in bytes, 8 for each descriptor. The 124-byte answer has room for (124 -
        // 4) / 8 = 15 of them.
        answer[3] = uint8_t(descriptors.size() * 8);
        for (size_t i = 0; i < descriptors.size(); ++i) {
            Put32(answer, 4 + i * 8, descriptors[i].first);
            // The second word carries the type in its top byte and the block length in the lower
            // three: 0x02000800 is type byte 02h with 2048-byte blocks.
            Put32(answer, 8 + i * 8, descriptors[i].second);
        }
        return Answer(r, answer);
    };
}

// An answered GET CONFIGURATION settles the type. Profiles 0x0000, 0x0015 and 0xFFFF give
// MediaNone even though the unscripted TEST UNIT READY completes, which in the fallback test below
// is enough for a CD-ROM.
TEST(MediumInfo, MediaTypeFromEveryProfile)
{
    const std::vector<std::pair<uint16_t, TMediaType>> cases = {
        {0x0008, MediaCdRom},
        {0x0009, MediaCdR},
        {0x000A, MediaCdRw},
        {0x0010, MediaDvdRom},
        {0x0011, MediaDvdR},
        {0x0012, MediaDvdRam},
        {0x0013, MediaDvdRwRestricted},
        {0x0014, MediaDvdRwSequential},
        {0x001A, MediaDvdPlusRw},
        {0x001B, MediaDvdPlusR},
        {0x002B, MediaDvdPlusRDl},
        {0x0040, MediaBdRom},
        {0x0041, MediaBdRSequential},
        {0x0042, MediaBdRRandom},
        {0x0043, MediaBdRe},
        {0x0050, MediaHdDvdRom},
        {0x0051, MediaHdDvdR},
        {0x0052, MediaHdDvdRam},
        {0x0020, MediaDdCdRom},
        {0x0021, MediaDdCdR},
        {0x0022, MediaDdCdRw},
        {0x0000, MediaNone},
        {0x0015, MediaNone},
        {0xFFFF, MediaNone},
    };
    // One device serves all cases, so type and CurrentProfile must be read anew on each call and
    // not kept from the case before.
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    for (const auto& [profile, type] : cases) {
        SCOPED_TRACE(profile);
        scripted.drive->handlers[0x46] = Configuration(profile);
        EXPECT_EQ(scripted.device->GetMediaType(), type);
        EXPECT_EQ(scripted.device->CurrentProfile, profile);
    }
}

// GET CONFIGURATION is refused throughout, which forces the fallback. In each case the sources
// after the deciding one are refused too, so the expected type can come from that source alone.
TEST(MediumInfo, MediaTypeFallsBackToAtipThenDiscInformationThenReadiness)
{
    struct Case
    {
        const char* name;
        ScriptedDrive::Handler atip;
        ScriptedDrive::Handler discInformation;
        // Null leaves TEST UNIT READY without a handler, and the scripted drive then completes it.
        ScriptedDrive::Handler ready;
        TMediaType expected;
    };
    // Builds an ATIP answer. Bit 6 of byte 6 tells erasable discs apart: 0xC0 has it and means
    // CD-RW, 0x80 lacks it and means CD-R, and 0x00 leads to a pressed disc.
    auto atip = [](uint8_t byte6) {
        return [byte6](SRB_ExecSCSICmd& r) {
            std::vector<uint8_t> answer(30, 0);
            answer[6] = byte6;
            return Answer(r, answer);
        };
    };
    const std::vector<Case> cases = {
        {"ATIP of a CD-RW", atip(0xC0), Refuse(), Refuse(), MediaCdRw},
        {"ATIP of a CD-R", atip(0x80), Refuse(), Refuse(), MediaCdR},
        {"pressed CD", atip(0x00), Refuse(), Refuse(), MediaCdRom},
        {"erasable disc information", Refuse(), DiscInformation(0, 0, 1, 1, true), Refuse(),
         MediaCdRw},
        {"disc information", Refuse(), DiscInformation(0, 0, 1, 1), Refuse(), MediaCdR},
        {"only ready", Refuse(), Refuse(), nullptr, MediaCdRom},
        {"nothing", Refuse(), Refuse(), Refuse(), MediaNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice scripted(nullptr);
        ASSERT_TRUE(scripted.Open());
        scripted.drive->handlers[0x46] = Refuse();
        scripted.drive->handlers[0x43] = c.atip;
        scripted.drive->handlers[0x51] = c.discInformation;
        // An empty function must not be stored: the drive would find the entry and calling it
        // would throw.
        if (c.ready)
            scripted.drive->handlers[0x00] = c.ready;
        EXPECT_EQ(scripted.device->GetMediaType(), c.expected);
        const auto atipRequests = scripted.drive->Of(0x43);
        // Open cleared the log, so this counts the requests of GetMediaType alone. The ATIP is
        // asked for once, even where the request is refused.
        ASSERT_EQ(atipRequests.size(), 1u);
        // Format 4 selects the ATIP, and bit 1 of CDB byte 1 asks for addresses as minutes,
        // seconds and frames.
        EXPECT_EQ(atipRequests[0].block.CDBByte[2], 4);
        EXPECT_EQ(atipRequests[0].block.CDBByte[1], 0x02);
    }
}

TEST(MediumInfo, SessionsLastTrackWritableAndErasable)
{
    struct Case
    {
        const char* name;
        uint16_t profile;
        ScriptedDrive::Handler discInformation;
        uint16_t sessions;
        uint16_t lastTrack;
        bool writable;
        bool erasable;
    };
    const std::vector<Case> cases = {
        {"blank CD-R", 0x09, DiscInformation(0, 0, 1, 1), 0, 1, true, false},
        {"appendable CD-R, two closed sessions", 0x09, DiscInformation(1, 0, 3, 3), 2, 3, true,
         false},
        {"complete CD-R", 0x09, DiscInformation(2, 3, 2, 2), 2, 2, false, false},
        {"complete CD-RW", 0x0A, DiscInformation(2, 3, 1, 1, true), 1, 1, false, true},
        {"DVD+RW", 0x1A, DiscInformation(2, 3, 1, 1), 1, 1, true, true},
        // 256 closed sessions and the open one: both bytes of the count, not 0 (the low byte).
        {"BD-R of 256 sessions", 0x41, DiscInformation(1, 0, 257, 1), 256, 1, true, false},
        {"DVD-RAM without disc information", 0x12, Refuse(), 1, 0, true, true},
        {"no medium", 0x00, Refuse(), 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice scripted(nullptr);
        ASSERT_TRUE(scripted.Open());
        scripted.drive->handlers[0x46] = Configuration(c.profile);
        scripted.drive->handlers[0x51] = c.discInformation;
        scripted.drive->handlers[0x52] = Refuse();
        EXPECT_EQ(scripted.device->GetSessionCount(), c.sessions);
        EXPECT_EQ(scripted.device->GetLastTrackNumber(), c.lastTrack);
        EXPECT_EQ(scripted.device->IsDiscWritable(), c.writable);
        EXPECT_EQ(scripted.device->IsErasable(), c.erasable);
    }
}

TEST(MediumInfo, FreeBlocksAndCapacityByMedium)
{
    struct Case
    {
        const char* name;
        uint16_t profile;
        ScriptedDrive::Handler discInformation;
        // Keyed by track number; where a case has tracks, the key is the last track that its disc
        // information names.
        std::map<uint8_t, TrackAnswer> tracks;
        std::vector<std::pair<uint32_t, uint32_t>> formatCapacities;
        uint32_t volumeBlocks;
        // Expected free blocks. The blank CD-R takes the larger of 359847 and 359849. Rewritable
        // media subtract what is used: 2295104 - 1000 = 2294104 with a volume on DVD+RW, 2297888 -
        // 50000 = 2247888 for DVD-RW. When more is used than exists, as with 5000 of 100, the
        // result is 0 and not a huge unsigned number.
        uint32_t freeBlocks;
        // Expected total blocks. The appendable CD-R adds the start of its open track to the free
        // space: 20000 + 339849 = 359849. A track size of 0xFFFFFFFF means unknown and gives 0,
        // for the free blocks as well.
        uint32_t capacity;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"blank CD-R: the larger of free blocks and track size", 0x09, DiscInformation(0, 0, 1, 1),
         {{1, {0, 359847, 359849}}}, {}, 0, 359849, 359849},
        {"appendable CD-R", 0x09, DiscInformation(1, 0, 2, 2),
         {{2, {20000, 339849, 339849}}}, {}, 0, 339849, 359849},
        {"DVD+RW holding a volume: track size minus volume size", 0x1A, DiscInformation(2, 3, 1, 1),
         {{1, {0, 0, 2295104, true}}}, {{2295104, 0x02000800}}, 1000, 2295104 - 1000, 2295104},
        {"DVD-RW restricted overwrite: formatted capacity minus track size", 0x13,
         DiscInformation(2, 3, 1, 1), {{1, {0, 0, 50000, true}}},
         {{2297888, 0x02000800}, {2297888, 0x00000800}}, 0, 2297888 - 50000, 2297888},
        {"track size unknown", 0x11, DiscInformation(1, 0, 1, 1),
         {{1, {0, 0, 0xFFFFFFFF, true}}}, {}, 0, 0, 0},
        {"DVD-RAM without track information", 0x12, Refuse(), {},
         {{2236704, 0x02000800}}, 300, 2236704 - 300, 2236704},
        {"used beyond the track does not wrap", 0x43, DiscInformation(2, 3, 1, 1),
         {{1, {0, 0, 100, false}}}, {}, 5000, 0, 100},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice scripted(nullptr);
        ASSERT_TRUE(scripted.Open());
        scripted.drive->handlers[0x46] = Configuration(c.profile);
        scripted.drive->handlers[0x51] = c.discInformation;
        scripted.drive->handlers[0x52] = TrackInformation(c.tracks);
        scripted.drive->handlers[0x23] = FormatCapacities(c.formatCapacities);
        // Answers READ(10), through which the size of a volume on the disc is found.
        scripted.drive->handlers[0x28] = VolumeDescriptors(c.volumeBlocks);
        EXPECT_EQ(scripted.device->GetFreeBlocks(), c.freeBlocks);
        EXPECT_EQ(scripted.device->GetDiscCapacity(), c.capacity);
    }
}

TEST(MediumInfo, FormatCapacitiesPreferA2048ByteFormatZeroDescriptor)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> descriptors;
        // The first of the leading four descriptors whose second word is 0x00000800 wins. Without
        // a match the first descriptor's block count is used, so 0x02000800 is passed over in
        // favour of a later match yet still yields 100 when there is none. An empty list gives 0.
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"first matches", {{100, 0x00000800}, {200, 0x00000800}}, 100},
        {"second matches", {{100, 0x02000800}, {200, 0x00000800}}, 200},
        {"fourth matches",
         {{100, 0x02000800}, {1, 0x10000800}, {2, 0x10000800}, {300, 0x00000800}},
         300},
        {"fifth is not looked at",
         {{100, 0x02000800}, {1, 1}, {2, 1}, {3, 1}, {500, 0x00000800}},
         100},
        {"none", {{100, 0x03000800}}, 100},
        {"listed past the list length", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDevice scripted(nullptr);
        ASSERT_TRUE(scripted.Open());
        scripted.drive->handlers[0x23] = FormatCapacities(c.descriptors);
        EXPECT_EQ(scripted.device->ReadFormatCapacities(), c.expected);
    }
}

// Mode page 2Ah (MMC-5 7.6) behind an 8-byte header.
ScriptedDrive::Handler CapabilitiesPage(uint8_t reads, uint8_t writes, uint8_t byte4,
                                        bool page30 = false)
{
    return [=](SRB_ExecSCSICmd& r) {
        // The low six bits hold the page code; the top two select which set of values is wanted.
        const uint8_t page = r.CDBByte[2] & 0x3F;
        if (page == 0x30 && !page30)
            return Fail(r, 5, 0x24, 0);
        std::vector<uint8_t> answer(128, 0);
        // The page starts after the header, so byte n of the page is at index 8 + n.
        answer[8] = page;
        answer[9] = 0x3E;
        answer[10] = reads;
        answer[11] = writes;
        answer[12] = byte4;
        // Default values are told apart from current ones by a different maximum read speed, so a
        // test can see which of the two requests filled a field.
        const bool defaults = r.CDBByte[2] & 0x80;
        const uint16_t maxRead = defaults ? 8467 : 7056;
        answer[16] = uint8_t(maxRead >> 8);
        answer[17] = uint8_t(maxRead);
        // Numbers in the page are high byte first: 0x0800 is 2048, 0x1B92 is 7058 and 0x0DC8 is
        // 3528.
        answer[20] = 0x08; // 2048 KB buffer
        answer[22] = 0x1B; // current read 7058
        answer[23] = 0x92;
        answer[26] = 0x1B; // maximum write 7058
        answer[27] = 0x92;
        answer[28] = 0x0D; // current write 3528
        answer[29] = 0xC8;
        return Answer(r, answer);
    };
}

TEST(MediumInfo, CapabilitiesFromPage2AhAndFeatures)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    // 0x3F sets the six low read bits, while 0x37 (0011 0111) leaves bit 3 of the write byte
    // clear, so capabilities of both values are expected.
    scripted.drive->handlers[0x5A] = CapabilitiesPage(0x3F, 0x37, 0x80);
    scripted.drive->handlers[0x46] =
        Configuration(0x0009, {{0x002A, 0x01}, {0x003B, 0x00}, {0x002F, 0x02}, {0x0040, 0}});
    ASSERT_TRUE(scripted.device->ReadCapabilities());
    TSCSIDevice& d = *scripted.device;
    // Capability number to expected value. Number 99 stands for one that is not known and must
    // read as 0.
    const std::map<uint8_t, uint8_t> expected = {
        {1, 1},  {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 1},  {7, 1},  {8, 1},
        {9, 0},  {10, 0}, {11, 0}, {12, 1}, {13, 1}, {14, 1}, {15, 0}, {21, 1},
        {22, 1}, {23, 1}, {24, 1}, {25, 1}, {26, 1}, {27, 1}, {28, 0}, {29, 0},
        {30, 0}, {31, 0}, {32, 0}, {41, 1}, {42, 1}, {43, 0}, {99, 0},
    };
    for (const auto& [number, value] : expected)
        EXPECT_EQ(d.GetCapability(number), value) << "capability " << int(number);
    EXPECT_TRUE(d.IsRecorder());
    // 8467 is given just for the default values and 7056 for the current ones, so both sets must
    // have been requested.
    EXPECT_EQ(d.DefaultMaxReadSpeed, 8467);
    EXPECT_EQ(d.MaxReadSpeed, 7056);
    EXPECT_EQ(d.CurrentReadSpeed, 7058);
    EXPECT_EQ(d.MaxWriteSpeed, 7058);
    EXPECT_EQ(d.CurrentWriteSpeed, 3528);
    EXPECT_EQ(d.CapBufferSizeKB, 2048);
}

// With profile zero, a completed feature request counts as support even though no matching
// descriptor comes back. With profile 0009h in the test above, features without a descriptor were
// not taken as present.
TEST(MediumInfo, EmptyDriveWithProfileZeroGetsEveryCompletedFeature)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    // Page 2Ah is readable with its capability bits clear, and page 30h is readable too.
    scripted.drive->handlers[0x5A] = CapabilitiesPage(0x00, 0x00, 0x00, true);
    scripted.drive->handlers[0x46] = Configuration(0x0000); // no descriptor at all
    ASSERT_TRUE(scripted.device->ReadCapabilities());
    TSCSIDevice& d = *scripted.device;
    for (uint8_t n : {6, 7, 12, 13, 14, 31, 32, 9, 10, 11, 29, 30, 42})
        EXPECT_EQ(d.GetCapability(n), 1) << int(n);
    // These stay 0 here, so completed feature requests must not switch them on.
    for (uint8_t n : {26, 27, 8, 28, 5, 25, 21})
        EXPECT_EQ(d.GetCapability(n), 0) << int(n);
    EXPECT_FALSE(d.IsRecorder());
}

TEST(MediumInfo, NoCapabilitiesWhenPage2AhCannotBeRead)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    // Both mode pages fail, so there is nothing to derive capabilities from and the later queries
    // must give plain false and 0.
    scripted.drive->handlers[0x5A] = Refuse();
    EXPECT_FALSE(scripted.device->ReadCapabilities());
    EXPECT_FALSE(scripted.device->IsRecorder());
    EXPECT_EQ(scripted.device->GetCurrentWriteSpeed(), 0);
}

TEST(MediumInfo, BufferSizeAndUse)
{
    ScriptedDevice scripted(nullptr);
    ASSERT_TRUE(scripted.Open());
    scripted.drive->handlers[0x5C] = [](SRB_ExecSCSICmd& r) {
        std::vector<uint8_t> answer(12, 0);
        // READ BUFFER CAPACITY gives the total length in bytes 4 to 7 and the available length in
        // bytes 8 to 11. Half of the 2097152 bytes is available, so the other 1048576 count as
        // used.
        Put32(answer, 4, 2097152);
        Put32(answer, 8, 1048576);
        return Answer(r, answer);
    };
    ASSERT_TRUE(scripted.device->ReadBufferCapacity());
    EXPECT_EQ(scripted.device->GetBufferSize(), 2097152u);
    EXPECT_EQ(scripted.device->GetBufferUsed(), 1048576u);
}

} // namespace

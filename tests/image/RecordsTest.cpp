// Golden bytes of single records and descriptors, written against the tables of ECMA-119.

#include "image/DirectoryRecords.h"
#include "image/PathTables.h"
#include "image/VolumeDescriptors.h"

#include <gtest/gtest.h>
#include <vector>

using namespace quillmere::image;

namespace {

// Taking int lets character literals and values above 127 share one list; each is cut to its low
// byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(uint8_t(v));
    return bytes;
}

TEST(DirectoryRecordTest, FileRecordGoldenBytes)
{
    const uint8_t name[] = {'A', '.', 'T', 'X', 'T'};
    DirectoryRecord record;
    record.extent = 0x12345678;
    record.dataLength = 0x00010203;
    TSystemTime time;
    time.year = 2011;
    time.month = 8;
    time.day = 3;
    time.hour = 14;
    time.minute = 5;
    time.second = 9;
    // The offset is in quarter hours: -20 is five hours west and is stored in two's complement as
    // 0xEC. The year is stored from 1900, so 2011 becomes 111.
    record.date = MakeRecordDate(time, -20);
    record.flags = kFlagMultiExtent;
    record.identifier = name;
    // 33 fixed bytes and 5 of identifier make 38, already even, so there is no padding. The 0xEE
    // fill exposes any byte the encoder fails to write, zeros included.
    std::vector<uint8_t> out(RecordLength(5), 0xEE);
    ASSERT_TRUE(EncodeDirectoryRecord(record, out));
    // Extent and length are each stored twice, little-endian first and then big-endian.
    EXPECT_EQ(out,
              Bytes({38,   0,    0x78, 0x56, 0x34, 0x12, 0x12, 0x34, 0x56, 0x78, 0x03, 0x02, 0x01,
                     0x00, 0x00, 0x01, 0x02, 0x03, 111,  8,    3,    14,   5,    9,    0xEC, 0x80,
                     0,    0,    1,    0,    0,    1,    5,    'A',  '.',  'T',  'X',  'T'}));
}

// A zone beyond UTC+13:00 (Kiritimati +14:00, Chatham daylight +13:45) cannot be recorded: the
// clock time of +13:00 is written, so the instant stays right, across a year's end.
TEST(DirectoryRecordTest, ZonesBeyondTheRecordableRangeKeepTheInstant)
{
    struct Case
    {
        int32_t offset;
        TSystemTime local;
        std::vector<uint8_t> expected; // years since 1900, month, day, hour, minute, second, zone
    };
    auto at = [](int year, int month, int day, int hour, int minute) {
        TSystemTime t;
        t.year = uint16_t(year);
        t.month = uint16_t(month);
        t.day = uint16_t(day);
        t.hour = uint16_t(hour);
        t.minute = uint16_t(minute);
        t.second = 7;
        return t;
    };
    const Case cases[] = {
        {56, at(2027, 1, 1, 0, 30), Bytes({126, 12, 31, 23, 30, 7, 52})},
        {55, at(2026, 3, 1, 0, 10), Bytes({126, 2, 28, 23, 25, 7, 52})},
        {52, at(2026, 6, 15, 12, 0), Bytes({126, 6, 15, 12, 0, 7, 52})},
        {-52, at(2026, 6, 15, 23, 0), Bytes({126, 6, 16, 0, 0, 7, 0xD0})},
    };
    for (const auto& c : cases) {
        const RecordDate date = MakeRecordDate(c.local, c.offset);
        EXPECT_EQ(std::vector<uint8_t>(date.bytes, date.bytes + 7), c.expected)
            << c.offset;
    }
}

TEST(DirectoryRecordTest, LengthsAndExtentCounts)
{
    EXPECT_EQ(RecordLength(1), 34u);  // "." and ".."
    EXPECT_EQ(RecordLength(12), 46u); // even identifiers take a padding byte
    EXPECT_EQ(RecordLength(2 * 110), 254u);
    // An empty file still takes one record.
    EXPECT_EQ(ExtentCount(0), 1u);
    // 0xFFFFF800 is 4 GiB less one sector, the most one extent carries here; a single byte more
    // needs a second. 10 GiB is a little over 2.5 such extents, hence 3.
    EXPECT_EQ(ExtentCount(0xFFFFF800ull), 1u);
    EXPECT_EQ(ExtentCount(0xFFFFF801ull), 2u);
    EXPECT_EQ(ExtentCount(1ull << 32), 2u);
    EXPECT_EQ(ExtentCount(10ull << 30), 3u);
}

TEST(DirectoryRecordTest, ExtentWriterNeverCrossesASector)
{
    std::vector<uint8_t> extent(2 * 2048);
    DirectoryExtentWriter writer(extent);
    std::vector<uint8_t> name(200, 'N');
    DirectoryRecord record;
    record.identifier = name; // 234 bytes each: 8 fit a sector (1872 bytes), the 9th moves on
    DirectorySizer sizer;
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(writer.Append(record));
        sizer.Add(RecordLength(name.size()));
    }
    EXPECT_EQ(writer.Position(), 2048u + 234u);
    // 176 bytes remain after the eighth record, too few for 234; the zero length byte here marks
    // the end of this sector's records.
    EXPECT_EQ(extent[8 * 234], 0);
    EXPECT_EQ(extent[2048], 234);
    // With those 68 bytes, eight records reach 1940 and the ninth still has to move on, so both
    // classes agree on two sectors although the writer was given no "." or "..".
    EXPECT_EQ(sizer.Sectors(), 2u); // sizer starts after "." and ".." (68 bytes)
}

TEST(PathTableTest, LittleAndBigEndianGoldenBytes)
{
    std::vector<PathTableRecord> records(2);
    // The root's identifier is one zero byte; assigning it from a plain "\0" literal would give an
    // empty string.
    records[0].identifier.assign(1, '\0');
    records[0].extent = 0x17;
    records[0].parentNumber = 1;
    records[1].identifier = "DIR";
    records[1].extent = 0x01020304;
    records[1].parentNumber = 1;
    // Each record is 8 bytes plus the identifier, padded to even: 10 for the root and 12 for
    // "DIR", 22 together.
    std::vector<uint8_t> l(22, 0xEE), m(22, 0xEE);
    ASSERT_TRUE(EncodePathTable(records, false, l));
    ASSERT_TRUE(EncodePathTable(records, true, m));
    EXPECT_EQ(l,
              Bytes({1, 0, 0x17, 0, 0, 0, 1, 0, 0, 0, 3, 0, 4, 3, 2, 1, 1, 0, 'D', 'I', 'R', 0}));
    EXPECT_EQ(m,
              Bytes({1, 0, 0, 0, 0, 0x17, 0, 1, 0, 0, 3, 0, 1, 2, 3, 4, 0, 1, 'D', 'I', 'R', 0}));
    // One byte short of the 22 needed, so the encoder must refuse.
    std::vector<uint8_t> tooSmall(21);
    EXPECT_FALSE(EncodePathTable(records, false, tooSmall));
}

TEST(VolumeDescriptorTest, PrimaryDescriptorFields)
{
    VolumeDescriptor d;
    d.volumeIdentifier = "MY DISC";
    d.volumeSpaceSize = 160;
    d.pathTableSize = 10;
    d.lPathTable = 18;
    d.mPathTable = 19;
    d.rootExtent = 20;
    d.rootDataLength = 2048;
    d.recorded = 981173106; // 2001-02-03 04:05:06 UTC
    std::vector<uint8_t> sector(2048, 0xEE);
    ASSERT_TRUE(EncodeVolumeDescriptor(d, sector));
    std::vector<uint8_t> head(sector.begin(), sector.begin() + 8);
    EXPECT_EQ(head, Bytes({1, 'C', 'D', '0', '0', '1', 1, 0}));
    EXPECT_EQ(std::string(sector.begin() + 40, sector.begin() + 47), "MY DISC");
    EXPECT_EQ(sector[47], 0); // padded with zero bytes, not spaces
    EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 80, sector.begin() + 88),
              Bytes({160, 0, 0, 0, 0, 0, 0, 160}));
    EXPECT_EQ(sector[88], 0); // no escape sequence in the primary descriptor
    EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 120, sector.begin() + 156),
              Bytes({1, 0,  0,  1, 1, 0, 0, 1, 0, 8, 8, 0, 10, 0,  0, 0, 0, 0,
                     0, 10, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  19, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 156, sector.begin() + 190),
              Bytes({34, 0, 20, 0, 0, 0, 0, 0, 0, 20, 0, 8, 0, 0, 0, 0, 8,
                     0,  101, 2, 3, 4, 5, 6, 0, 2, 0, 0, 1, 0, 0, 1, 1, 0}));
    // Creation and modification dates, expiration and effective dates unspecified.
    const std::string dates(sector.begin() + 813, sector.begin() + 881);
    EXPECT_EQ(dates, std::string("2001020304050600\0"
                                 "2001020304050600\0"
                                 "0000000000000000\0"
                                 "0000000000000000\0", 68));
    EXPECT_EQ(sector[881], 1);
    for (size_t i = 190; i < 813; ++i)
        ASSERT_EQ(sector[i], 0) << i;
    for (size_t i = 882; i < 2048; ++i)
        ASSERT_EQ(sector[i], 0) << i;

    d.type = 2;
    d.jolietEscape = true;
    ASSERT_TRUE(EncodeVolumeDescriptor(d, sector));
    EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 88, sector.begin() + 92),
              Bytes({0x25, 0x2F, 0x40, 0}));

    ASSERT_TRUE(EncodeTerminator(sector));
    EXPECT_EQ(std::vector<uint8_t>(sector.begin(), sector.begin() + 8),
              Bytes({255, 'C', 'D', '0', '0', '1', 1, 0}));
}

} // namespace

#include "UdfTestBytes.h"
#include "image/UdfCrc.h"
#include "image/UdfDescriptors.h"
#include "image/UdfFileEntry.h"
#include "image/UdfNames.h"
#include "image/UdfStrings.h"
#include "image/UdfTimestamp.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quillmere;
using namespace quillmere::image;
using quillmere::test::Le16;
using quillmere::test::Le32;
using quillmere::test::Le64;

TEST(UdfCrc, MatchesTheStandardsExamples)
{
    const std::array<uint8_t, 3> ecmaExample{0x70, 0x6A, 0x77}; // ECMA-167 1/7.2.6
    EXPECT_EQ(UdfCrc(ecmaExample), 0x3299);
    const std::string check = "123456789";
    EXPECT_EQ(UdfCrc({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0x31C3);
    EXPECT_EQ(UdfCrc({}), 0);

    // Every length up to a descriptor's tail, against the CRC taken one bit at a time.
    std::vector<uint8_t> bytes(2032);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 151 + (i >> 3));
    for (size_t length : {1, 2, 7, 8, 9, 15, 16, 17, 63, 176, 2031, 2032}) {
        uint16_t bitwise = 0;
        for (size_t i = 0; i < length; ++i) {
            bitwise ^= uint16_t(bytes[i] << 8);
            for (int bit = 0; bit < 8; ++bit)
                bitwise = (bitwise & 0x8000) ? uint16_t((bitwise << 1) ^ 0x1021)
                                             : uint16_t(bitwise << 1);
        }
        EXPECT_EQ(UdfCrc({bytes.data(), length}), bitwise) << length << " bytes";
    }
}

TEST(UdfCrc, ARunOfZerosIsTakenWithoutReadingIt)
{
    // The CRC of bytes and a zero run, against the CRC of the same bytes with the zeros written
    // out: runs of none, one, a File Entry's tail and more than the longest prepared run.
    const std::pair<size_t, size_t> cases[] = {
        {160, 0}, {160, 1}, {160, 1864}, {0, 2032}, {7, 2048}, {160, 2049}, {1, 4800}};
    for (const auto& [written, zeros] : cases) {
        std::vector<uint8_t> bytes(written + zeros, 0);
        for (size_t i = 0; i < written; ++i)
            bytes[i] = uint8_t(i * 37 + 11);
        EXPECT_EQ(UdfCrcWithZeroTail({bytes.data(), written}, zeros), UdfCrc(bytes))
            << written << " bytes and " << zeros << " zeros";
    }
}

TEST(UdfTag, TerminatingDescriptorHasGoldenTag)
{
    std::vector<uint8_t> sector(2048, 0xEE);
    ASSERT_TRUE(Encode(UdfTerminating{0x21}, sector));
    // identifier 8, version 2, checksum, serial 1, CRC 0 (496 zero bytes), CRC length 496,
    // location 21h; checksum = 08h + 02h + 01h + F0h + 01h + 21h = 11Dh -> 1Dh.
    const std::vector<uint8_t> tag{0x08, 0, 0x02, 0,    0x1D, 0, 0x01, 0,
                                   0,    0, 0xF0, 0x01, 0x21, 0, 0,    0};
    EXPECT_EQ(std::vector<uint8_t>(sector.begin(), sector.begin() + 16), tag);
    // Not one EEh may remain: the encoder clears the rest of the sector itself.
    EXPECT_EQ(std::count(sector.begin() + 16, sector.end(), 0), 2048 - 16);
}

struct DStringCase
{
    std::u16string text;
    size_t field;
    std::vector<uint8_t> expectedStart; // compression ID and characters
    // This is the value of the field's last byte. It counts the compression ID too and is 0 for an
    // empty string.
    uint8_t expectedLength;
};

TEST(UdfStrings, DStringsChooseTheCompressionAndCutWholeCharacters)
{
    // 31 characters are one too many for a field of 32, where the compression ID and the length
    // byte leave 30, but fit a field of 128 with a length of 1 + 31 = 32.
    const std::u16string thirtyOne = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
    const std::vector<DStringCase> cases = {
        {u"DATA", 32, {8, 'D', 'A', 'T', 'A'}, 5},
        // Latin-1 stays 8-bit: 30 characters fit a d-string of 32.
        {thirtyOne, 32, {8, 'A', 'B'}, 31},
        {thirtyOne, 128, {8, 'A', 'B'}, 32},
        {u"\u00C9t\u00E9", 32, {8, 0xC9, 't', 0xE9}, 4},
        // Anything beyond FFh needs 16 bits: 15 characters in 31 bytes.
        {u"\u03A9mega-\u03A9mega-\u03A9mega-X", 32, {16, 0x03, 0xA9, 0, 'm'}, 31},
        {u"\u03A9", 128, {16, 0x03, 0xA9}, 3},
        // A surrogate pair that would be cut in half is left out whole.
        {std::u16string(14, u'x') + u"\U0001F600", 32, {16, 0, 'x'}, 29},
        {u"", 32, {0}, 0},
    };
    for (const DStringCase& c : cases) {
        std::vector<uint8_t> field(c.field, 0xEE);
        FieldWriter w(field);
        WriteDString(w, c.text, ChooseCompression(c.text), c.field);
        EXPECT_FALSE(w.Failed());
        // The writer moves on by the whole field whatever the text's length, so the fields behind
        // it keep their offsets.
        EXPECT_EQ(w.Position(), c.field);
        EXPECT_TRUE(std::equal(c.expectedStart.begin(), c.expectedStart.end(), field.begin()))
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(field.back(), c.expectedLength);
        // Everything after the recorded bytes up to the length byte is zero.
        EXPECT_TRUE(std::all_of(field.begin() + c.expectedLength, field.end() - 1,
                                [](uint8_t b) { return b == 0; }));
    }
}

// Both characters would fit in 8 bits, yet a file identifier uses compression 16, unlike a
// d-string. The high byte comes first, although the numbers in the descriptors are little-endian.
TEST(UdfStrings, FileIdentifierIsSixteenBitBigEndian)
{
    EXPECT_EQ(FileIdentifierBytes(u"A\u00E9"), (std::vector<uint8_t>{16, 0, 'A', 0, 0xE9}));
}

TEST(UdfNames, LongNamesAreShortenedKeepingExtensionAndUnique)
{
    const std::u16string fits(127, u'a');
    const std::u16string longA = std::u16string(140, u'n') + u".txt";
    const std::u16string longB = std::u16string(130, u'n') + u".txt"; // same first 123 units
    const std::u16string noDot(200, u'z');
    const std::u16string cut = std::u16string(123, u'n') + u".txt";
    // A name that fits and equals (ignoring case) what longA would be cut to.
    const std::u16string clash = std::u16string(123, u'N') + u".TXT";
    const std::vector<std::u16string> names = {fits, longA, longB, noDot, clash};
    const std::vector<std::u16string> result = UdfIdentifiersForDirectory(names);
    ASSERT_EQ(result.size(), names.size());
    EXPECT_EQ(result[0], fits);
    // The plain cut would be 123 letters and ".txt", but that equals clash when case is ignored.
    // Names that fit keep their form even when they come later in the list, so longA gives way:
    // 121 letters, "~1" and ".txt" make 127 units again.
    EXPECT_EQ(result[1], std::u16string(121, u'n') + u"~1.txt");
    // longB is cut to the same text and gets the next number.
    EXPECT_EQ(result[2], std::u16string(121, u'n') + u"~2.txt");
    EXPECT_EQ(result[3], std::u16string(127, u'z'));
    EXPECT_EQ(result[4], clash);
    for (const std::u16string& name : result)
        EXPECT_LE(name.size(), kUdfMaxNameUnits);

    // The cut never leaves half a surrogate pair.
    const std::u16string emoji = std::u16string(126, u'e') + u"\U0001F600\U0001F600";
    // The name has 130 units. A cut at 127 would keep the first half of the first pair, so the
    // result is one unit shorter.
    EXPECT_EQ(UdfIdentifiersForDirectory({emoji})[0], std::u16string(126, u'e'));
}

TEST(UdfFileIdentifier, FolderNamedAIsFortyFourBytes)
{
    const std::vector<uint8_t> name = FileIdentifierBytes(u"A");
    // The 38 fixed bytes and 3 name bytes make 41, padded to 44.
    ASSERT_EQ(UdfFileIdentifierLength(name.size()), 44u);
    std::vector<uint8_t> out(64, 0xEE);
    // 7 is the block written into the identifier's own tag, 9 the block of the File Entry it
    // points at.
    UdfFileIdentifier fid{7, kUdfCharacteristicDirectory, name, 9};
    ASSERT_EQ(Encode(fid, out), 44u);
    EXPECT_EQ(Le16(out, 0), kUdfTagFileIdentifier);
    EXPECT_EQ(Le16(out, 10), 28); // CRC length = 44 - 16
    EXPECT_EQ(Le32(out, 12), 7u);
    EXPECT_TRUE(test::TagIsSound(std::span(out).first(44)));
    // After version, characteristics and name length comes the address of the File Entry: length
    // 2048 (00 08 00 00) and block 9. The name 16, 0, 'A' follows the zero fields, and the last
    // three zeros are padding.
    const std::vector<uint8_t> body{1, 0, 0x02, 3, 0, 0x08, 0, 0, 9,  0, 0,   0, 0, 0,
                                    0, 0, 0,    0, 0, 0,    0, 0, 16, 0, 'A', 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 16, out.begin() + 44), body);
    EXPECT_EQ(out[44], 0xEE); // nothing past the descriptor
}

TEST(UdfFileEntry, LargeFilesAreSplitIntoWholeBlockExtents)
{
    struct Case
    {
        uint64_t size;
        std::vector<UdfShortAd> expected;
    };
    constexpr uint32_t kMax = kUdfMaxExtentLength;
    // The blocks covered by a full extent, and so the distance between the starts of two extents.
    // The largest length is one block short of 1 GiB: the length field has 30 bits, and an extent
    // that others follow must fill whole blocks.
    constexpr uint32_t kStep = kMax / 2048;
    const uint64_t gib = uint64_t(1) << 30;
    const std::vector<Case> cases = {
        {0, {}},
        {1, {{1, 100}}},
        {kMax, {{kMax, 100}}},
        {gib, {{kMax, 100}, {2048, 100 + kStep}}},
        {5 * gib + 7,
         {{kMax, 100},
          {kMax, 100 + kStep},
          {kMax, 100 + 2 * kStep},
          {kMax, 100 + 3 * kStep},
          {kMax, 100 + 4 * kStep},
          {5 * 2048 + 7, 100 + 5 * kStep}}},
    };
    for (const Case& c : cases) {
        const std::vector<UdfShortAd> extents = SplitIntoShortAds(c.size, 100);
        ASSERT_EQ(extents.size(), c.expected.size()) << c.size;
        uint64_t total = 0;
        for (size_t i = 0; i < extents.size(); ++i) {
            EXPECT_EQ(extents[i].length, c.expected[i].length);
            EXPECT_EQ(extents[i].position, c.expected[i].position);
            total += extents[i].length;
        }
        EXPECT_EQ(total, c.size);
    }
}

TEST(UdfFileEntry, RecordsEveryExtentOfAFileOfMoreThanFourGiB)
{
    const uint64_t size = (uint64_t(5) << 30) + 7;
    UdfFileEntry entry;
    entry.location = 12;
    entry.informationLength = size;
    entry.uniqueId = 20;
    entry.access = UdfTimestamp{2026, 12, 19, 1, 2, 3};
    entry.modification = UdfTimestamp{2026, 12, 18, 15, 4, 5, 12, 34, 56};
    entry.attribute = UdfTimestamp{2026, 12, 20, 0, 0, 0};
    entry.extents = SplitIntoShortAds(size, 300);
    std::vector<uint8_t> sector(2048);
    ASSERT_TRUE(Encode(entry, sector));
    EXPECT_TRUE(test::TagIsSound(sector));
    EXPECT_EQ(Le16(sector, 0), kUdfTagFileEntry);
    EXPECT_EQ(Le16(sector, 10), 2032);
    EXPECT_EQ(sector[27], 5); // file
    EXPECT_EQ(Le16(sector, 44 + 0), 0x14A5);
    EXPECT_EQ(Le64(sector, 56), size);
    EXPECT_EQ(Le64(sector, 64), (size + 2047) / 2048);
    EXPECT_EQ(Le64(sector, 160), 20u);
    EXPECT_EQ(Le32(sector, 172), 1872u);
    // Access at 72, modification at 84, attribute at 96: 1000h, year, month, day, hour, minute,
    // second, centiseconds, hundreds of microseconds, microseconds.
    const std::vector<uint8_t> stamps{0x00, 0x10, 0xEA, 0x07, 12, 19, 1,  2, 3, 0,  0,  0,
                                      0x00, 0x10, 0xEA, 0x07, 12, 18, 15, 4, 5, 12, 34, 56,
                                      0x00, 0x10, 0xEA, 0x07, 12, 20, 0,  0, 0, 0,  0,  0};
    EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 72, sector.begin() + 108), stamps);
    uint64_t total = 0;
    for (size_t i = 0; i < entry.extents.size(); ++i) {
        EXPECT_EQ(Le32(sector, 176 + 8 * i), entry.extents[i].length);
        EXPECT_EQ(Le32(sector, 180 + 8 * i), entry.extents[i].position);
        total += Le32(sector, 176 + 8 * i);
    }
    EXPECT_EQ(total, size);
    EXPECT_EQ(Le32(sector, 176 + 8 * entry.extents.size()), 0u); // the sequence ends there

    entry.extents.resize(kUdfMaxShortAds + 1);
    EXPECT_FALSE(Encode(entry, sector));
}

TEST(UdfTimestamp, ConvertsUtcTime)
{
    using namespace std::chrono;
    const auto time = sys_days{year{2024} / February / 29} + hours{23} + minutes{59} + seconds{58};
    const UdfTimestamp stamp = UdfTimestampFromUtc(time + nanoseconds{900'123'456});
    EXPECT_EQ(stamp.year, 2024);
    EXPECT_EQ(stamp.month, 2);
    EXPECT_EQ(stamp.day, 29);
    EXPECT_EQ(stamp.hour, 23);
    EXPECT_EQ(stamp.minute, 59);
    EXPECT_EQ(stamp.second, 58);
    EXPECT_EQ(stamp.centiseconds, 90);
    EXPECT_EQ(stamp.hundredsOfMicroseconds, 1);
    EXPECT_EQ(stamp.microseconds, 23);
}

TEST(UdfAnchor, RecognisesOnlyASoundAnchorForItsSector)
{
    std::vector<uint8_t> sector(2048);
    // Each pair is the length in bytes and the sector of a descriptor sequence; 32768 bytes are 16
    // sectors.
    ASSERT_TRUE(Encode(UdfAnchor{256, {32768, 5032}, {32768, 5048}}, sector));
    EXPECT_TRUE(IsUdfAnchor(sector, 256));
    EXPECT_FALSE(IsUdfAnchor(sector, 257)); // recorded for another sector
    std::vector<uint8_t> damaged = sector;
    // Byte 20 lies behind the 16-byte tag, so the tag checksum still matches and only the CRC can
    // reveal the change.
    damaged[20] ^= 1; // the body no longer matches the CRC
    EXPECT_FALSE(IsUdfAnchor(damaged, 256));
    damaged = sector;
    damaged[4] ^= 1; // the tag checksum
    EXPECT_FALSE(IsUdfAnchor(damaged, 256));
    std::vector<uint8_t> other(2048);
    ASSERT_TRUE(Encode(UdfTerminating{256}, other));
    EXPECT_FALSE(IsUdfAnchor(other, 256)); // a sound descriptor, but not an anchor
    EXPECT_FALSE(IsUdfAnchor(std::vector<uint8_t>(2048, 0), 256));
}

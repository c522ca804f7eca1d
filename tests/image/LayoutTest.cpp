#include "TestSupport.h"
#include "image/CompilationTree.h"
#include "image/ImageLayout.h"
#include "image/TextCodec.h"

#include <gtest/gtest.h>

using namespace quillmere::image;
using quillmere::test::TempFolder;
using quillmere::test::WriteFile;

namespace {

// Reads the little-endian half of a number; ISO 9660 stores many fields in both byte orders,
// little-endian first. Each byte is widened before the shift, so the top one cannot overflow a
// signed int.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
           uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
}

class LayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.clock = TEngineClock::Fixed(1700000000, TTimeZoneInfo{});
        ClearCompilation(state);
        WriteFile(folder.Path() / "small", "x");
        // One small file backs all the entries. Tests that need another size or other attributes
        // change them in the insert handler.
        source = folder / "small";
    }
    TFileEntry* Add(std::u16string_view parent, std::u16string_view name)
    {
        return InsertFile(state, parent, source, u"", name);
    }
    // The first byte of a volume descriptor is its type: 1 for primary, 2 for supplementary or
    // enhanced, 255 for the terminator.
    uint8_t SectorType(uint32_t sector) const { return state.headerBuffer[sector * 2048]; }

    TempFolder folder;
    std::string source;
    TEngineState state;
};

struct DescriptorCase
{
    bool joliet;
    bool iso1999;
    uint32_t terminator;
    uint32_t isoLTable;
    uint32_t isoDirectory;
};

TEST_F(LayoutTest, EmptyCompilationDescriptorsForEveryOptionSet)
{
    // The primary descriptor is at 16 and each option adds one before the terminator. The L and M
    // tables follow, one sector each, then the Joliet pair if present, then the directories. With
    // both options: terminator 19, tables 20 and 21, Joliet tables 22 and 23, directory 24.
    const DescriptorCase cases[] = {
        {false, false, 17, 18, 20},
        {true, false, 18, 19, 23}, // Joliet at 17; its tables at 21, 22
        {false, true, 18, 19, 21}, // ISO 9660:1999 at 17
        {true, true, 19, 20, 24},  // 1999 at 17, Joliet at 18
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "joliet " << c.joliet << " 1999 " << c.iso1999);
        state.joliet = c.joliet;
        state.iso9660v1999 = c.iso1999;
        // The result is the number of header sectors, which is also the size of headerBuffer. The
        // total of 160 is the next multiple of 32 sectors.
        ASSERT_EQ(PrepareImage(state), 150u);
        EXPECT_EQ(state.totalSectors, 160u);
        EXPECT_EQ(state.terminatorSector, c.terminator);
        EXPECT_EQ(state.isoLTable, c.isoLTable);
        EXPECT_EQ(state.isoMTable, c.isoLTable + 1);
        EXPECT_EQ(state.isoDirectoryArea, c.isoDirectory);
        EXPECT_EQ(state.root->isoExtentSize, 2048u);
        ASSERT_TRUE(BuildHeader(state).Ok());
        ASSERT_EQ(state.headerBuffer.size(), 150u * 2048);
        EXPECT_EQ(SectorType(16), 1);
        EXPECT_EQ(SectorType(c.terminator), 255);
        if (c.iso1999) {
            EXPECT_EQ(SectorType(17), 2);
            EXPECT_EQ(state.headerBuffer[17 * 2048 + 6], 2); // enhanced descriptor version
            EXPECT_EQ(state.headerBuffer[17 * 2048 + 881], 2);
        }
        if (c.joliet) {
            // Joliet comes last of the descriptors, directly before the terminator, with or
            // without the 1999 one.
            const uint32_t joliet = c.terminator - 1;
            EXPECT_EQ(SectorType(joliet), 2);
            // Offset 88 holds the escape sequence that marks the descriptor as Joliet; 0x25 is its
            // first byte, '%'.
            EXPECT_EQ(state.headerBuffer[joliet * 2048 + 88], 0x25);
            EXPECT_EQ(Le32(state.headerBuffer, joliet * 2048 + 158), state.jolietDirectoryArea);
        }
        EXPECT_EQ(Le32(state.headerBuffer, 16 * 2048 + 80), 160u);
        // The root directory record starts at offset 156 of the descriptor, and its extent address
        // 2 bytes later.
        EXPECT_EQ(Le32(state.headerBuffer, 16 * 2048 + 158), c.isoDirectory);
    }
}

// Volume names are cut where the field ends, but never inside a surrogate pair: the Joliet
// identifier holds 16 UCS-2 units, the wide name (UDF) 31.
TEST_F(LayoutTest, VolumeNamesAreCutAtACharacterBoundary)
{
    const std::u16string face = u"\U0001F600";
    SetVolumeId(state, std::u16string(15, u'a') + face + std::u16string(13, u'b') + face);
    EXPECT_EQ(state.volumeIdWide, std::u16string(15, u'a') + face + std::u16string(13, u'b'));
    state.joliet = true;
    state.iso9660v1999 = false;
    ASSERT_NE(PrepareImage(state), 0u);
    ASSERT_TRUE(BuildHeader(state).Ok());
    const uint8_t* field = state.headerBuffer.data() + 17 * 2048 + 40;
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(field[2 * i + 1], 'a') << i;
    EXPECT_NE(field[30], 0xD8) << "half a character recorded";
}

TEST_F(LayoutTest, DirectoryThatExactlyFillsASector)
{
    // 68 bytes for "." and "..", then 45 records of 44 bytes (11-character names) = 2048.
    for (int i = 0; i < 45; ++i)
        Add(u"\\",
            Utf8ToUtf16("NAME_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".TXT"));
    ASSERT_NE(PrepareImage(state), 0u);
    EXPECT_EQ(state.root->isoExtentSize, 2048u);
    // A directory record may not cross a sector boundary, so the 46th one opens a second sector
    // and the size grows by a full 2048 bytes.
    Add(u"\\", u"NAME_45.TXT");
    ASSERT_NE(PrepareImage(state), 0u);
    EXPECT_EQ(state.root->isoExtentSize, 4096u);
}

TEST_F(LayoutTest, PathTablesCountPaddingOfTheRecordedIdentifier)
{
    state.joliet = true;
    CreateFolder(state, u"\\", u"Odd");             // 3 characters
    CreateFolder(state, u"\\", u"Even");            // 4
    CreateFolder(state, u"\\Even", u"Longer name"); // 11, short name "LONGER NAME"
    state.iso9660v1999 = false;
    ASSERT_NE(PrepareImage(state), 0u);
    // A path table record takes 8 bytes plus the identifier, padded to an even length. The root is
    // 8 + 1 + 1 = 10, "Odd" 8 + 3 + 1 = 12, "Even" 8 + 4 = 12 and the longest 8 + 11 + 1 = 20.
    // Joliet uses 2 bytes per character and needs no padding beyond the root: 8 + 6, 8 + 8 and 8 +
    // 22.
    EXPECT_EQ(state.isoPathTableSize, 10u + 12 + 12 + 20);
    EXPECT_EQ(state.jolietPathTableSize, 10u + 14 + 16 + 30);
    state.iso9660v1999 = true;
    ASSERT_NE(PrepareImage(state), 0u);
    EXPECT_EQ(state.isoPathTableSize, 10u + 12 + 12 + 20);
    // Path-table order: by parent number, then name.
    ASSERT_EQ(state.directoryTableB.size(), 4u);
    EXPECT_EQ(state.directoryTableB[1]->longName, u"Even");
    EXPECT_EQ(state.directoryTableB[2]->longName, u"Odd");
    EXPECT_EQ(state.directoryTableB[3]->longName, u"Longer name");
    // The root has number 1 and "Even" sorts before "Odd", so "Even" gets 2. Its child comes last,
    // after all the folders of the level above.
    EXPECT_EQ(state.directoryTableB[3]->parent->pathTableNumber, 2);
}

TEST_F(LayoutTest, FilesOf4GiBAndMoreGetSeveralExtents)
{
    state.joliet = true;
    state.iso9660v1999 = false;
    const uint64_t sizes[] = {5ull << 30, 1ull << 32};
    const char16_t* names[] = {u"big", u"exact"};
    for (int i = 0; i < 2; ++i) {
        const uint64_t size = sizes[i];
        InsertFile(state, u"\\", source, u"", names[i],
                   [size](void*, const std::string*, TFindData& d, bool&) {
                       // The handler reports a huge size for the small source file. Layout and
                       // header use the recorded size, so no real data of that length is needed.
                       d.sizeHigh = uint32_t(size >> 32);
                       d.sizeLow = uint32_t(size);
                   });
    }
    ASSERT_NE(PrepareImage(state), 0u);
    EXPECT_EQ(state.fileDataSectors, uint32_t((5ull << 30) / 2048 + (1ull << 32) / 2048));
    ASSERT_TRUE(BuildHeader(state).Ok());

    for (const uint32_t area : {state.isoDirectoryArea, state.jolietDirectoryArea}) {
        SCOPED_TRACE(area);
        // Records after "." and "..": BIG. twice, then EXACT. twice.
        size_t offset = size_t(area) * 2048 + 68;
        struct Expected
        {
            uint32_t extent;
            uint32_t length;
            uint8_t flags;
        };
        const uint32_t start = state.dataAreaStart;
        const uint32_t second = start + uint32_t((5ull << 30) / 2048);
        // An extent length has 32 bits, and 0xFFFFF800 is the largest multiple of 2048 that fits:
        // 0x1FFFFF sectors. Exactly 4 GiB therefore leaves 2048 bytes for a second extent. Flag
        // 0x80 says that another record of the same file follows, so the last one lacks it.
        const Expected expected[] = {
            {start, 0xFFFFF800u, 0x80},
            {start + 0x1FFFFF, uint32_t((5ull << 30) - 0xFFFFF800u), 0},
            {second, 0xFFFFF800u, 0x80},
            {second + 0x1FFFFF, 2048, 0},
        };
        for (const auto& e : expected) {
            const auto& h = state.headerBuffer;
            EXPECT_EQ(Le32(h, offset + 2), e.extent);
            EXPECT_EQ(Le32(h, offset + 10), e.length);
            EXPECT_EQ(h[offset + 25], e.flags);
            // The first byte of a directory record is its length, which leads to the next record.
            offset += h[offset];
        }
    }
}

TEST_F(LayoutTest, MoreFoldersThanPathTablesCanNumberAreRefused)
{
    for (int i = 0; i < 65535; ++i)
        ASSERT_NE(CreateFolder(state, u"\\", Utf8ToUtf16(std::to_string(i))), nullptr);
    EXPECT_EQ(PrepareImage(state), 0u);
    EXPECT_NE(state.layoutError.find("65,535"), std::string::npos) << state.layoutError;
    // The folders counted as the command's summary counts them: the root is not one of them.
    EXPECT_NE(state.layoutError.find("has 65535 folders besides the root"), std::string::npos)
        << state.layoutError;
    EXPECT_FALSE(state.prepared);
    EXPECT_FALSE(BuildHeader(state).Ok());
}

TEST_F(LayoutTest, HeaderBuildNeedsALayout)
{
    EXPECT_FALSE(BuildHeader(state).Ok());
    ASSERT_NE(PrepareImage(state), 0u);
    // The layout no longer matches the tree, so a header built from it would lack the new entry.
    Add(u"\\", u"new"); // a new entry clears the prepared flag
    EXPECT_FALSE(BuildHeader(state).Ok());
}

TEST_F(LayoutTest, HiddenFlagFollowsTheAttributes)
{
    auto withAttributes = [](uint32_t attributes) {
        return [attributes](void*, const std::string*, TFindData& d, bool&) {
            d.attributes = attributes;
        };
    };
    // Attributes of 0 set the hidden bit of the directory record just as kAttributeHidden does,
    // while the archive attribute leaves it clear. The expected flags are therefore 1, 1, 0.
    InsertFile(state, u"\\", source, u"", u"A", withAttributes(0));
    InsertFile(state, u"\\", source, u"", u"B", withAttributes(kAttributeHidden));
    InsertFile(state, u"\\", source, u"", u"C", withAttributes(kAttributeArchive));
    state.joliet = false;
    state.iso9660v1999 = false;
    ASSERT_NE(PrepareImage(state), 0u);
    ASSERT_TRUE(BuildHeader(state).Ok());
    // Skips the records "." and "..", 34 bytes each. The flags byte is at offset 25 of a record.
    size_t offset = size_t(state.isoDirectoryArea) * 2048 + 68;
    std::vector<int> flags;
    for (int i = 0; i < 3; ++i) {
        flags.push_back(state.headerBuffer[offset + 25]);
        offset += state.headerBuffer[offset];
    }
    EXPECT_EQ(flags, (std::vector<int>{1, 1, 0}));
}

} // namespace

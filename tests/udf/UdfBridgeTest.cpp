#include "image/UdfBridge.h"

#include "UdfTestBytes.h"
#include "UdfTestTree.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using namespace quillmere;
using namespace quillmere::image;
using quillmere::test::Le16;
using quillmere::test::Le32;
using quillmere::test::Le64;
using quillmere::test::UdfTestTree;

namespace {

// A fixed time keeps the encoded sectors independent of the clock, so two builds can be compared
// byte by byte.
const auto kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + std::chrono::hours{9};

// The UDF sectors of one image laid out the way the ISO layout does it: volume structures
// after the terminator, metadata from 150, file data behind it, the closing anchor last.
struct BuiltImage
{
    UdfBridge bridge;
    uint32_t terminator = 17;
    uint32_t dataAreaStart = 0;
    uint32_t lastSector = 0;
    std::vector<uint8_t> sectors; // the whole image, file data left zero

    // Sectors are numbered within the image, without the base, also when the image is built for a
    // later start address.
    std::span<uint8_t> Sector(uint32_t n) { return std::span(sectors).subspan(n * 2048, 2048); }
};

// The entries' clock times are read in a zone an hour east of UTC.
constexpr int32_t kLocalOffsetMinutes = 60;

BuiltImage Build(UdfTestTree& tree, uint32_t fileSectors, uint32_t base)
{
    BuiltImage image;
    image.bridge.Initialise(u"QUILLMERE", kNow, image.terminator);
    const uint32_t metadataStart = 259;
    Result<uint32_t> metadata =
        image.bridge.PlaceMetadata(tree.Root(), kLocalOffsetMinutes, metadataStart);
    EXPECT_TRUE(metadata.Ok());
    image.dataAreaStart = metadataStart + *metadata;
    const uint32_t end = image.dataAreaStart + fileSectors + 1;
    const uint32_t total = (end + 31) / 32 * 32;
    image.lastSector = total - 1;
    image.bridge.SetPartitionBounds(image.dataAreaStart, image.lastSector);
    image.bridge.SetBase(base);
    image.sectors.assign(size_t(total) * 2048, 0);
    std::span<uint8_t> all(image.sectors);
    EXPECT_TRUE(
        image.bridge
            .WriteVolumeStructures(all.subspan((image.terminator + 1) * 2048,
                                               image.bridge.VolumeStructureSectors() * 2048))
            .Ok());
    Result<uint32_t> produced =
        image.bridge.GenerateMetadata(all.subspan(metadataStart * 2048, size_t(*metadata) * 2048));
    EXPECT_TRUE(produced.Ok());
    EXPECT_EQ(*produced, *metadata);
    EXPECT_TRUE(image.bridge.MetadataFinished());
    EXPECT_TRUE(image.bridge.EncodeClosingAnchor(image.Sector(image.lastSector)));
    return image;
}

} // namespace

TEST(UdfBridge, EmptyCompilationHasRootAndParentEntryOnly)
{
    UdfTestTree tree;
    BuiltImage image = Build(tree, 0, 0);
    UdfBridge& bridge = image.bridge;
    EXPECT_EQ(bridge.MetadataSectors(), 2u); // root File Entry and a one-sector stream
    EXPECT_EQ(bridge.Directories(), 1u);
    EXPECT_EQ(bridge.Files(), 0u);

    std::span<uint8_t> integrity = image.Sector(64);
    EXPECT_EQ(Le16(integrity, 0), kUdfTagLogicalVolumeIntegrity);
    EXPECT_EQ(Le64(integrity, 40), 17u); // 1 directory + 0 files + 16
    EXPECT_EQ(Le32(integrity, 88 + 32), 0u);
    EXPECT_EQ(Le32(integrity, 88 + 36), 1u);

    std::span<uint8_t> root = image.Sector(259);
    EXPECT_EQ(Le16(root, 0), kUdfTagFileEntry);
    EXPECT_EQ(Le32(root, 12), 2u); // logical block of sector 259
    EXPECT_EQ(root[27], 4);
    EXPECT_EQ(Le16(root, 48), 1);
    EXPECT_EQ(Le64(root, 56), 40u);
    EXPECT_EQ(Le64(root, 160), 0u); // the root's unique ID
    EXPECT_EQ(Le32(root, 176), 40u);
    EXPECT_EQ(Le32(root, 180), 3u);

    std::span<uint8_t> stream = image.Sector(260);
    EXPECT_EQ(Le16(stream, 0), kUdfTagFileIdentifier);
    EXPECT_EQ(stream[18], 0x0A);     // directory and parent
    EXPECT_EQ(Le32(stream, 24), 2u); // the root's parent is the root
    EXPECT_TRUE(std::all_of(stream.begin() + 40, stream.end(), [](uint8_t b) { return b == 0; }));
}

TEST(UdfBridge, LaysOutDepthFirstWithCountsLinksAndUniqueIds)
{
    // root: a.txt, Sub (b.bin, Deeper ()), z.dat
    UdfTestTree tree({2025, 6, 0, 1, 12, 30, 15, 0});
    TFileEntry& a = tree.File(tree.Root(), u"a.txt", 5000, 0);
    TDirEntry& sub = tree.Folder(tree.Root(), u"Sub");
    TFileEntry& b = tree.File(sub, u"b.bin", 2048, 3);
    TDirEntry& deeper = tree.Folder(sub, u"Deeper");
    TFileEntry& z = tree.File(tree.Root(), u"z.dat", 0, 0);
    // b.bin carries its source's own times, to the nanosecond.
    b.posix.known = true;
    b.posix.modificationTime = 1700000000;
    b.posix.modificationNanoseconds = 123456789;
    b.posix.accessTime = 1700000001;
    b.posix.changeTime = 1700000002;
    BuiltImage image = Build(tree, 4, 0);
    UdfBridge& bridge = image.bridge;
    EXPECT_EQ(bridge.Directories(), 3u);
    EXPECT_EQ(bridge.Files(), 3u);
    // root FE 259, stream 260, a.txt 261, Sub FE 262, stream 263, b.bin 264, Deeper 265/266,
    // z.dat 267; the tree's UDF fields tell the same.
    const std::vector<uint32_t> expected = {259, 261, 262, 264, 265, 267};
    const std::vector<uint32_t> recorded = {tree.Root().udfFileEntrySector, a.udfFileEntrySector,
                                            sub.udfFileEntrySector,         b.udfFileEntrySector,
                                            deeper.udfFileEntrySector,      z.udfFileEntrySector};
    EXPECT_EQ(recorded, expected);
    EXPECT_EQ(sub.folderEntry->udfFileEntrySector, 262u);
    EXPECT_EQ(sub.udfIdentifierStreamSector, 263u);
    EXPECT_EQ(sub.udfIdentifierStreamLength, 144u);
    EXPECT_EQ(sub.udfLinkCount, 2);
    EXPECT_EQ(bridge.MetadataSectors(), 9u);

    const std::vector<uint64_t> uniqueIds = {0, 16, 17, 18, 19, 20};
    for (uint32_t n = 0; n < expected.size(); ++n) {
        std::span<uint8_t> entry = image.Sector(expected[n]);
        EXPECT_TRUE(test::TagIsSound(entry)) << n;
        EXPECT_EQ(Le32(entry, 12), expected[n] - 257) << n;
        EXPECT_EQ(Le64(entry, 160), uniqueIds[n]) << n;
    }
    // Times (access, modification, attribute at 72, 84, 96): the root's the recording time,
    // the others' their clock time read in the session's zone, b.bin's its own.
    auto stamp = [&](uint32_t sector, size_t at) {
        std::span<uint8_t> entry = image.Sector(sector);
        return std::vector<uint8_t>(entry.begin() + at, entry.begin() + at + 12);
    };
    using Bytes = std::vector<uint8_t>;
    EXPECT_EQ(stamp(259, 84), (Bytes{0x00, 0x10, 0xEA, 0x07, 12, 18, 9, 0, 0, 0, 0, 0}));
    for (uint32_t sector : {261u, 262u, 265u, 267u})
        for (size_t at : {72u, 84u, 96u})
            EXPECT_EQ(stamp(sector, at), (Bytes{0x00, 0x10, 0xE9, 0x07, 6, 1, 11, 30, 15, 0, 0, 0}))
                << sector << " " << at;
    // 1700000000 s: 2023-11-14 22:13:20 UTC.
    EXPECT_EQ(stamp(264, 84), (Bytes{0x00, 0x10, 0xE7, 0x07, 11, 14, 22, 13, 20, 12, 34, 56}));
    EXPECT_EQ(stamp(264, 72), (Bytes{0x00, 0x10, 0xE7, 0x07, 11, 14, 22, 13, 21, 0, 0, 0}));
    EXPECT_EQ(stamp(264, 96), (Bytes{0x00, 0x10, 0xE7, 0x07, 11, 14, 22, 13, 22, 0, 0, 0}));
    EXPECT_EQ(Le16(image.Sector(259), 48), 2); // root: itself and Sub
    EXPECT_EQ(Le16(image.Sector(262), 48), 2); // Sub: itself and Deeper
    // a.txt's data at the start of the data area.
    EXPECT_EQ(Le32(image.Sector(261), 176), 5000u);
    EXPECT_EQ(Le32(image.Sector(261), 180), image.dataAreaStart - 257);
    EXPECT_EQ(Le32(image.Sector(264), 180), image.dataAreaStart + 3 - 257);
    // An empty file has no extent.
    EXPECT_EQ(Le64(image.Sector(267), 56), 0u);
    EXPECT_EQ(Le32(image.Sector(267), 176), 0u);

    // Sub's stream: the parent entry (40), b.bin (38 + 11 -> 52), Deeper (38 + 13 -> 52).
    std::span<uint8_t> stream = image.Sector(263);
    EXPECT_EQ(Le64(image.Sector(262), 56), 144u);
    EXPECT_EQ(Le32(stream, 24), 2u);      // parent: the root's File Entry
    EXPECT_EQ(stream[40 + 18], 0);        // b.bin is a file
    EXPECT_EQ(stream[40 + 19], 11);       // 1 + 2 * 5
    EXPECT_EQ(Le32(stream, 40 + 24), 7u); // b.bin's File Entry at 264
    EXPECT_EQ(stream[92 + 18], 0x02);     // Deeper
    EXPECT_EQ(Le32(stream, 92 + 24), 8u);
    EXPECT_TRUE(test::TagIsSound(stream.subspan(92, 52)));
}

TEST(UdfBridge, StreamsCrossSectorsAndCarryTheirSectorsLocation)
{
    // Enough long names that the root stream spans three sectors.
    UdfTestTree tree;
    std::vector<TFileEntry*> files;
    for (uint32_t i = 0; i < 40; ++i)
        files.push_back(&tree.File(tree.Root(),
                                   u"file-with-a-rather-long-name-" +
                                       std::u16string(1, char16_t(u'A' + i)) + u".txt",
                                   10, i));
    BuiltImage image = Build(tree, 40, 0);
    const uint64_t length = Le64(image.Sector(259), 56);
    EXPECT_EQ(length, 40u + 40 * 108); // 38 + 1 + 2 * 34 = 107 -> 108
    const std::span<uint8_t> stream = std::span(image.sectors).subspan(260 * 2048, 3 * 2048);
    size_t offset = 0;
    int seen = 0;
    while (offset < length) {
        const size_t fidLength = (38 + stream[offset + 19] + 3) / 4 * 4;
        EXPECT_TRUE(test::TagIsSound(stream.subspan(offset, fidLength))) << offset;
        EXPECT_EQ(Le32(stream, offset + 12), 260 + offset / 2048 - 257) << offset;
        offset += fidLength;
        ++seen;
    }
    EXPECT_EQ(seen, 41);
    EXPECT_EQ(files[0]->udfFileEntrySector, 263u);
}

TEST(UdfBridge, VolumeStructuresPointAtEachOther)
{
    UdfTestTree tree;
    tree.File(tree.Root(), u"x", 100, 0);
    BuiltImage image = Build(tree, 1, 0);
    EXPECT_EQ(std::string(image.Sector(18).begin() + 1, image.Sector(18).begin() + 6), "BEA01");
    EXPECT_EQ(std::string(image.Sector(19).begin() + 1, image.Sector(19).begin() + 6), "NSR02");
    EXPECT_EQ(std::string(image.Sector(20).begin() + 1, image.Sector(20).begin() + 6), "TEA01");
    const std::vector<std::pair<uint32_t, uint16_t>> tags = {
        {32, 1}, {33, 6}, {34, 5}, {35, 7}, {36, 4}, {37, 8},  {48, 1},    {49, 6}, {50, 5},
        {51, 7}, {52, 4}, {53, 8}, {64, 9}, {65, 8}, {256, 2}, {257, 256}, {258, 8}};
    for (auto [sector, identifier] : tags) {
        std::span<uint8_t> d = image.Sector(sector);
        EXPECT_EQ(Le16(d, 0), identifier) << sector;
        EXPECT_TRUE(test::TagIsSound(d)) << sector;
        EXPECT_EQ(Le32(d, 12), sector >= 257 ? sector - 257 : sector) << sector;
    }
    // Partition: from 257 to the sector before the closing anchor.
    EXPECT_EQ(Le32(image.Sector(34), 188), 257u);
    EXPECT_EQ(Le32(image.Sector(34), 192), image.lastSector - 257);
    EXPECT_EQ(Le32(image.Sector(64), 84), image.lastSector - 257);
    // The closing anchor sits in the last sector and names it.
    std::span<uint8_t> anchor = image.Sector(image.lastSector);
    EXPECT_EQ(Le16(anchor, 0), kUdfTagAnchor);
    EXPECT_EQ(Le32(anchor, 12), image.lastSector);
    EXPECT_EQ(Le32(anchor, 20), 32u);
    EXPECT_EQ(Le32(anchor, 28), 48u);
    // Volume identifier, compression 8, in every descriptor that carries it.
    const std::vector<uint8_t> label{8, 'Q', 'U', 'I', 'L', 'L', 'M', 'E', 'R', 'E'};
    const std::vector<std::pair<uint32_t, std::pair<size_t, size_t>>> labels = {
        {32, {24, 32}}, {33, {84, 128}}, {36, {116, 128}}, {257, {112, 128}}, {257, {304, 32}}};
    for (auto [sector, field] : labels) {
        std::span<uint8_t> d = image.Sector(sector);
        EXPECT_TRUE(std::equal(label.begin(), label.end(), d.begin() + field.first)) << sector;
        EXPECT_EQ(d[field.first + field.second - 1], label.size()) << sector;
    }
}

TEST(UdfBridge, AppendedSessionIsTheSameImageWithAbsoluteVolumeLocations)
{
    UdfTestTree tree;
    tree.File(tree.Root(), u"one", 3000, 0);
    tree.File(tree.Folder(tree.Root(), u"Two"), u"three", 1, 2);
    BuiltImage atZero = Build(tree, 3, 0);
    const uint32_t base = 12345;
    BuiltImage appended = Build(tree, 3, base);
    ASSERT_EQ(atZero.sectors.size(), appended.sectors.size());
    EXPECT_EQ(appended.bridge.PartitionStart(), base + 257);
    // Inside the partition every byte is the same: logical blocks count from the partition.
    EXPECT_TRUE(std::equal(atZero.sectors.begin() + 257 * 2048, atZero.sectors.end() - 2048,
                           appended.sectors.begin() + 257 * 2048));
    // Outside it the locations are absolute disc sectors.
    for (uint32_t sector : {32u, 33u, 34u, 35u, 36u, 37u, 48u, 64u, 65u, 256u})
        EXPECT_EQ(Le32(appended.Sector(sector), 12), base + sector) << sector;
    EXPECT_EQ(Le32(appended.Sector(34), 188), base + 257);
    EXPECT_EQ(Le32(appended.Sector(34), 192), atZero.lastSector - 257);
    EXPECT_EQ(Le32(appended.Sector(33), 436), base + 64);
    EXPECT_EQ(Le32(appended.Sector(256), 20), base + 32);
    EXPECT_EQ(Le32(appended.Sector(appended.lastSector), 12), base + appended.lastSector);
    EXPECT_EQ(Le32(appended.Sector(33), 252), 0u); // the file set descriptor: block 0
}

TEST(UdfBridge, ImportedFilesWidenThePartitionDownToTheirData)
{
    const uint32_t base = 5000;
    UdfTestTree tree;
    const TFileEntry& old = tree.File(tree.Root(), u"old", 4096, 180, true);
    const TFileEntry& young = tree.File(tree.Root(), u"new", 10, 0);
    BuiltImage image = Build(tree, 1, base);
    EXPECT_EQ(image.bridge.PartitionStart(), 180u);
    EXPECT_EQ(Le32(image.Sector(34), 188), 180u);
    EXPECT_EQ(Le32(image.Sector(34), 192), base + image.lastSector - 180);
    // old: block 0 of the partition; new: its absolute sector minus the partition start.
    EXPECT_EQ(Le32(image.Sector(old.udfFileEntrySector), 180), 0u);
    EXPECT_EQ(Le32(image.Sector(young.udfFileEntrySector), 180), base + image.dataAreaStart - 180);
    EXPECT_EQ(Le32(image.Sector(257), 12), base + 257 - 180);
    EXPECT_EQ(Le32(image.Sector(33), 252), base + 257 - 180);
}

TEST(UdfBridge, RefusesAFileTooLargeForOneFileEntry)
{
    UdfBridge bridge;
    bridge.Initialise(u"V", kNow, 17);
    const uint64_t tooLarge = uint64_t(kUdfMaxExtentLength) * kUdfMaxShortAds + 1;
    UdfTestTree tree;
    TFileEntry& file = tree.File(tree.Root(), u"huge.bin", tooLarge, 0);
    Result<uint32_t> result = bridge.PlaceMetadata(tree.Root(), 0, 259);
    ASSERT_FALSE(result.Ok());
    EXPECT_NE(result.GetError().message.find("huge.bin"), std::string::npos);
    file.size = tooLarge - 1;
    EXPECT_TRUE(bridge.PlaceMetadata(tree.Root(), 0, 259).Ok());
}

TEST(UdfBridge, ShortensLongNamesInTheStream)
{
    // The shortened names keep the stream's length and the File Entries behind it in step.
    UdfTestTree tree;
    const std::u16string longName = std::u16string(200, u'L') + u".iso";
    tree.File(tree.Root(), longName, 1, 0);
    TDirEntry& sub = tree.Folder(tree.Root(), std::u16string(150, u'D'));
    const TFileEntry& inner = tree.File(sub, u"x", 1, 1);
    BuiltImage image = Build(tree, 2, 0);
    std::span<uint8_t> stream = image.Sector(260);
    const size_t first = 40, second = 40 + (38 + 255 + 3) / 4 * 4;
    EXPECT_EQ(stream[first + 19], 255); // 1 + 2 * 127
    EXPECT_TRUE(test::TagIsSound(stream.subspan(first, second - first)));
    EXPECT_EQ(FileIdentifierBytes(std::u16string(123, u'L') + u".iso"),
              std::vector<uint8_t>(stream.begin() + first + 38, stream.begin() + first + 38 + 255));
    EXPECT_EQ(stream[second + 19], 255);
    EXPECT_EQ(Le32(stream, second + 24), sub.udfFileEntrySector - 257);
    EXPECT_EQ(Le64(image.Sector(259), 56), second + (38 + 255 + 3) / 4 * 4);
    EXPECT_EQ(Le32(image.Sector(sub.udfIdentifierStreamSector), 40 + 24),
              inner.udfFileEntrySector - 257);
}

TEST(UdfBridge, GeneratesTheSameStreamSectorBySector)
{
    UdfTestTree tree;
    for (int folder = 0; folder < 3; ++folder) {
        TDirEntry& dir =
            tree.Folder(tree.Root(), u"d" + std::u16string(1, char16_t(u'0' + folder)));
        for (int i = 0; i < 30; ++i)
            tree.File(
                dir, u"a-name-long-enough-to-fill-sectors-" + std::u16string(1, char16_t(u'A' + i)),
                100, uint32_t(folder * 30 + i));
    }
    BuiltImage image = Build(tree, 90, 0);
    const uint32_t sectors = image.bridge.MetadataSectors();
    std::vector<uint8_t> pieces(size_t(sectors) * 2048);
    image.bridge.RestartMetadata();
    for (uint32_t n = 0; n < sectors; ++n) {
        EXPECT_FALSE(image.bridge.MetadataFinished()) << n;
        Result<uint32_t> one =
            image.bridge.GenerateMetadata(std::span(pieces).subspan(n * 2048, 2048));
        ASSERT_TRUE(one.Ok());
        ASSERT_EQ(*one, 1u) << n;
    }
    EXPECT_TRUE(image.bridge.MetadataFinished());
    EXPECT_EQ(*image.bridge.GenerateMetadata(std::span(pieces).first(2048)), 0u);
    EXPECT_TRUE(std::equal(pieces.begin(), pieces.end(), image.sectors.begin() + 259 * 2048));
}

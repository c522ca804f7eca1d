/*
 * Builds small UDF bridge images in memory and reads single fields back at their byte offsets. A
 * test describes its tree as a flat list of nodes, Build runs the bridge through its steps in
 * order, and the checks then look at sectors of the result. Locations come in two kinds: volume
 * structures name absolute disc sectors, while everything inside the partition counts blocks from
 * the partition's start. With base 0 and no imported files that start is sector 257, hence the
 * many "- 257" below.
 */
#include "image/UdfBridge.h"

#include "UdfTestBytes.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using namespace quillmere;
using namespace quillmere::image;
using quillmere::test::Le16;
using quillmere::test::Le32;
using quillmere::test::Le64;

namespace {

// A fixed time keeps the encoded sectors independent of the clock, so two builds can be compared
// byte by byte.
const auto kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + std::chrono::hours{9};

// The children are indexes into the node list handed to Build, in which node 0 is the root.
UdfNode Directory(std::u16string name, std::vector<uint32_t> children)
{
    UdfNode node;
    node.name = std::move(name);
    node.directory = true;
    node.children = std::move(children);
    return node;
}

// For a new file dataSector counts from the start of the data area; for an imported one it is the
// absolute disc sector where the earlier session put the data.
UdfNode File(std::u16string name, uint64_t size, uint32_t dataSector, bool imported = false)
{
    UdfNode node;
    node.name = std::move(name);
    node.size = size;
    node.dataSector = dataSector;
    node.imported = imported;
    return node;
}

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

// Takes the bridge through a whole layout. The metadata must be placed first, because its size
// decides where the data area starts and so where the partition ends; bounds and base must be set
// before anything is encoded, because the recorded locations depend on them. fileSectors is the
// room left for file data, which stays zero.
BuiltImage Build(std::vector<UdfNode> nodes, uint32_t fileSectors, uint32_t base)
{
    BuiltImage image;
    image.bridge.Initialise(u"QUILLMERE", kNow, image.terminator);
    const uint32_t metadataStart = 259;
    Result<uint32_t> metadata = image.bridge.PlaceMetadata(std::move(nodes), metadataStart);
    EXPECT_TRUE(metadata.Ok());
    image.dataAreaStart = metadataStart + *metadata;
    // The extra sector is for the closing anchor. The total is then rounded up to a multiple of
    // 32: an empty compilation has 2 metadata sectors, so the data area starts at 261, end is 262,
    // the total is 288 and the anchor goes to sector 287.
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
    // The generator must fill exactly the sectors that were placed, or the data area would start
    // at the wrong sector.
    EXPECT_TRUE(produced.Ok());
    EXPECT_EQ(*produced, *metadata);
    EXPECT_TRUE(image.bridge.MetadataFinished());
    EXPECT_TRUE(image.bridge.EncodeClosingAnchor(image.Sector(image.lastSector)));
    return image;
}

} // namespace

TEST(UdfBridge, EmptyCompilationHasRootAndParentEntryOnly)
{
    BuiltImage image = Build({Directory(u"", {})}, 0, 0);
    UdfBridge& bridge = image.bridge;
    // The stream holds just the parent entry: 38 fixed bytes and no name, rounded up to 40.
    EXPECT_EQ(bridge.MetadataSectors(), 2u); // root File Entry and a one-sector stream
    EXPECT_EQ(bridge.Directories(), 1u);
    EXPECT_EQ(bridge.Files(), 0u);

    std::span<uint8_t> integrity = image.Sector(64);
    EXPECT_EQ(Le16(integrity, 0), kUdfTagLogicalVolumeIntegrity);
    EXPECT_EQ(Le64(integrity, 40), 17u); // 1 directory + 0 files + 16
    // The implementation use area starts at 88; after its 32-byte identifier come the number of
    // files and the number of directories.
    EXPECT_EQ(Le32(integrity, 88 + 32), 0u);
    EXPECT_EQ(Le32(integrity, 88 + 36), 1u);

    std::span<uint8_t> root = image.Sector(259);
    EXPECT_EQ(Le16(root, 0), kUdfTagFileEntry);
    EXPECT_EQ(Le32(root, 12), 2u); // logical block of sector 259
    // File type 4 in the ICB tag marks a directory; a plain file has 5.
    EXPECT_EQ(root[27], 4);
    EXPECT_EQ(Le16(root, 48), 1);
    EXPECT_EQ(Le64(root, 56), 40u);
    EXPECT_EQ(Le64(root, 160), 0u); // the root's unique ID
    EXPECT_EQ(Le32(root, 176), 40u);
    // The stream follows its File Entry: sector 260 is logical block 260 - 257 = 3.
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
    std::vector<UdfNode> nodes = {
        Directory(u"", {1, 2, 5}), File(u"a.txt", 5000, 0),  Directory(u"Sub", {3, 4}),
        File(u"b.bin", 2048, 3),   Directory(u"Deeper", {}), File(u"z.dat", 0, 0),
    };
    BuiltImage image = Build(nodes, 4, 0);
    UdfBridge& bridge = image.bridge;
    EXPECT_EQ(bridge.Directories(), 3u);
    EXPECT_EQ(bridge.Files(), 3u);
    // root FE 259, stream 260, a.txt 261, Sub FE 262, stream 263, b.bin 264, Deeper 265/266,
    // z.dat 267.
    const std::vector<uint32_t> expected = {259, 261, 262, 264, 265, 267};
    for (uint32_t n = 0; n < expected.size(); ++n)
        EXPECT_EQ(bridge.FileEntrySector(n), expected[n]) << n;
    // Each of the three directories takes a File Entry and a one-sector stream, each of the three
    // files a File Entry alone: 3 * 2 + 3 = 9.
    EXPECT_EQ(bridge.MetadataSectors(), 9u);

    // The root has 0 and the other nodes count up from 16 in layout order, so with 6 nodes the
    // last one is 20.
    const std::vector<uint64_t> uniqueIds = {0, 16, 17, 18, 19, 20};
    for (uint32_t n = 0; n < expected.size(); ++n) {
        std::span<uint8_t> entry = image.Sector(expected[n]);
        EXPECT_TRUE(test::TagIsSound(entry)) << n;
        EXPECT_EQ(Le32(entry, 12), expected[n] - 257) << n;
        EXPECT_EQ(Le64(entry, 160), uniqueIds[n]) << n;
        EXPECT_EQ(std::vector<uint8_t>(entry.begin() + 84, entry.begin() + 86),
                  (std::vector<uint8_t>{0x00, 0x10})); // the same layout time everywhere
    }
    EXPECT_EQ(Le16(image.Sector(259), 48), 2); // root: itself and Sub
    EXPECT_EQ(Le16(image.Sector(262), 48), 2); // Sub: itself and Deeper
    // a.txt's data at the start of the data area.
    EXPECT_EQ(Le32(image.Sector(261), 176), 5000u);
    // The data area's start is a sector of the image, so it too is recorded relative to the
    // partition. The 5000 bytes of a.txt fill sectors 0 to 2 of the area, which is why b.bin
    // starts at 3.
    EXPECT_EQ(Le32(image.Sector(261), 180), image.dataAreaStart - 257);
    EXPECT_EQ(Le32(image.Sector(264), 180), image.dataAreaStart + 3 - 257);
    // An empty file has no extent.
    EXPECT_EQ(Le64(image.Sector(267), 56), 0u);
    EXPECT_EQ(Le32(image.Sector(267), 176), 0u);

    // Sub's stream: the parent entry (40), b.bin (38 + 11 -> 52), Deeper (38 + 13 -> 52).
    std::span<uint8_t> stream = image.Sector(263);
    // The information length is the exact sum 40 + 52 + 52, not rounded up to a sector. It also
    // gives the offsets used below: b.bin's entry starts at 40, Deeper's at 92.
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
    std::vector<UdfNode> nodes = {Directory(u"", {})};
    for (uint32_t i = 0; i < 40; ++i) {
        nodes[0].children.push_back(uint32_t(nodes.size()));
        nodes.push_back(
            File(u"file-with-a-rather-long-name-" + std::u16string(1, char16_t(u'A' + i)) + u".txt",
                 10, i));
    }
    BuiltImage image = Build(nodes, 40, 0);
    const uint64_t length = Le64(image.Sector(259), 56);
    // That is 4360 bytes, a little more than two sectors.
    EXPECT_EQ(length, 40u + 40 * 108); // 38 + 1 + 2 * 34 = 107 -> 108
    const std::span<uint8_t> stream = std::span(image.sectors).subspan(260 * 2048, 3 * 2048);
    size_t offset = 0;
    int seen = 0;
    while (offset < length) {
        // Byte 19 of an identifier holds the length of its name; the 38 fixed bytes and the name
        // are padded to a multiple of 4.
        const size_t fidLength = (38 + stream[offset + 19] + 3) / 4 * 4;
        EXPECT_TRUE(test::TagIsSound(stream.subspan(offset, fidLength))) << offset;
        // An identifier may run over a sector boundary and then carries the block in which it
        // starts. The one at offset 1984 ends at 2092 and still has block 3; the next starts at
        // 2092 and has block 4.
        EXPECT_EQ(Le32(stream, offset + 12), 260 + offset / 2048 - 257) << offset;
        offset += fidLength;
        ++seen;
    }
    // The parent entry and 40 files.
    EXPECT_EQ(seen, 41);
    // The stream takes sectors 260 to 262, so the first file's entry comes right behind it.
    EXPECT_EQ(image.bridge.FileEntrySector(1), 263u);
}

TEST(UdfBridge, VolumeStructuresPointAtEachOther)
{
    BuiltImage image = Build({Directory(u"", {1}), File(u"x", 100, 0)}, 1, 0);
    EXPECT_EQ(std::string(image.Sector(18).begin() + 1, image.Sector(18).begin() + 6), "BEA01");
    EXPECT_EQ(std::string(image.Sector(19).begin() + 1, image.Sector(19).begin() + 6), "NSR02");
    EXPECT_EQ(std::string(image.Sector(20).begin() + 1, image.Sector(20).begin() + 6), "TEA01");
    // The main descriptor sequence at 32 is repeated at 48 as the reserve. Then come the integrity
    // sequence at 64, the anchor at 256 and, as the first blocks of the partition, the file set
    // descriptor at 257 with its terminator.
    const std::vector<std::pair<uint32_t, uint16_t>> tags = {
        {32, 1}, {33, 6}, {34, 5}, {35, 7}, {36, 4}, {37, 8},  {48, 1},    {49, 6}, {50, 5},
        {51, 7}, {52, 4}, {53, 8}, {64, 9}, {65, 8}, {256, 2}, {257, 256}, {258, 8}};
    for (auto [sector, identifier] : tags) {
        std::span<uint8_t> d = image.Sector(sector);
        EXPECT_EQ(Le16(d, 0), identifier) << sector;
        EXPECT_TRUE(test::TagIsSound(d)) << sector;
        // From sector 257 on a tag counts from the partition, so 257 itself records 0; before it
        // the tag holds the plain sector number.
        EXPECT_EQ(Le32(d, 12), sector >= 257 ? sector - 257 : sector) << sector;
    }
    // Partition: from 257 to the sector before the closing anchor.
    EXPECT_EQ(Le32(image.Sector(34), 188), 257u);
    // With 3 metadata sectors and 1 data sector the last sector is 287, so the length is 30:
    // sectors 257 to 286.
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
    // Each pair is the byte offset and the size of a d-string field. Its last byte holds the
    // number of bytes used, here 10: the compression ID and nine letters.
    const std::vector<std::pair<uint32_t, std::pair<size_t, size_t>>> labels = {
        {32, {24, 32}}, {33, {84, 128}}, {36, {116, 128}}, {257, {112, 128}}, {257, {304, 32}}};
    for (auto [sector, field] : labels) {
        std::span<uint8_t> d = image.Sector(sector);
        EXPECT_TRUE(std::equal(label.begin(), label.end(), d.begin() + field.first)) << sector;
        EXPECT_EQ(d[field.first + field.second - 1], label.size()) << sector;
    }
}

// Builds the same tree at base 0 and at base 12345 and compares the two. Only locations outside
// the partition may move with the base.
TEST(UdfBridge, AppendedSessionIsTheSameImageWithAbsoluteVolumeLocations)
{
    std::vector<UdfNode> nodes = {Directory(u"", {1, 2}), File(u"one", 3000, 0),
                                  Directory(u"Two", {3}), File(u"three", 1, 2)};
    BuiltImage atZero = Build(nodes, 3, 0);
    const uint32_t base = 12345;
    BuiltImage appended = Build(nodes, 3, base);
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
    // The logical volume descriptor points at the integrity sequence, which lies outside the
    // partition, by absolute sector.
    EXPECT_EQ(Le32(appended.Sector(33), 436), base + 64);
    EXPECT_EQ(Le32(appended.Sector(256), 20), base + 32);
    EXPECT_EQ(Le32(appended.Sector(appended.lastSector), 12), base + appended.lastSector);
    EXPECT_EQ(Le32(appended.Sector(33), 252), 0u); // the file set descriptor: block 0
}

// Block numbers cannot be negative, so data before the session's own sectors can be reached only
// if the partition starts at or before it. Here the imported data at 180 lies below base + 257 =
// 5257 and becomes the start.
TEST(UdfBridge, ImportedFilesWidenThePartitionDownToTheirData)
{
    const uint32_t base = 5000;
    std::vector<UdfNode> nodes = {Directory(u"", {1, 2}), File(u"old", 4096, 180, true),
                                  File(u"new", 10, 0)};
    BuiltImage image = Build(nodes, 1, base);
    EXPECT_EQ(image.bridge.PartitionStart(), 180u);
    EXPECT_EQ(Le32(image.Sector(34), 188), 180u);
    // The partition still ends just before the closing anchor; only its start has moved down.
    EXPECT_EQ(Le32(image.Sector(34), 192), base + image.lastSector - 180);
    // old: block 0 of the partition; new: its absolute sector minus the partition start.
    EXPECT_EQ(Le32(image.Sector(image.bridge.FileEntrySector(1)), 180), 0u);
    // With 4 metadata sectors the data area starts at 263, so new's block is 5000 + 263 - 180 =
    // 5083.
    EXPECT_EQ(Le32(image.Sector(image.bridge.FileEntrySector(2)), 180),
              base + image.dataAreaStart - 180);
    // The file set descriptor is no longer block 0: it lies at 5257 - 180 = 5077, and the logical
    // volume descriptor has to name that block.
    EXPECT_EQ(Le32(image.Sector(257), 12), base + 257 - 180);
    EXPECT_EQ(Le32(image.Sector(33), 252), base + 257 - 180);
}

TEST(UdfBridge, RefusesAFileTooLargeForOneFileEntry)
{
    UdfBridge bridge;
    bridge.Initialise(u"V", kNow, 17);
    // One byte more than the largest extents can hold when a File Entry has its full number of
    // them; one byte less is accepted below.
    const uint64_t tooLarge = uint64_t(kUdfMaxExtentLength) * kUdfMaxShortAds + 1;
    Result<uint32_t> result =
        bridge.PlaceMetadata({Directory(u"", {1}), File(u"huge.bin", tooLarge, 0)}, 259);
    ASSERT_FALSE(result.Ok());
    EXPECT_NE(result.GetError().message.find("huge.bin"), std::string::npos);
    // The same bridge is used again, so a refused layout must not spoil the next one.
    EXPECT_TRUE(
        bridge.PlaceMetadata({Directory(u"", {1}), File(u"big.bin", tooLarge - 1, 0)}, 259).Ok());
    // A node listed twice as a child is refused; it would otherwise need two places in the layout.
    EXPECT_FALSE(bridge.PlaceMetadata({Directory(u"", {1, 1}), File(u"x", 1, 0)}, 259).Ok());
}

TEST(UdfBridge, ShortensLongNamesInTheStream)
{
    const std::u16string longName = std::u16string(200, u'L') + u".iso";
    BuiltImage image = Build({Directory(u"", {1}), File(longName, 1, 0)}, 1, 0);
    // The name is cut to 127 units with its extension kept: 123 letters and the 4 units of ".iso".
    EXPECT_EQ(image.bridge.RecordedName(1), std::u16string(123, u'L') + u".iso");
    std::span<uint8_t> stream = image.Sector(260);
    // 255 is also the largest value the one-byte name length can hold, which is where the limit of
    // 127 units comes from.
    EXPECT_EQ(stream[40 + 19], 255); // 1 + 2 * 127
    EXPECT_TRUE(test::TagIsSound(stream.subspan(40, (38 + 255 + 3) / 4 * 4)));
}

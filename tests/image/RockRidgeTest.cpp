// Rock Ridge entries read back by the engine's own reader: names and link targets of every
// awkward length survive the splitting into NM and SL entries and across CE continuations.

#include "image/RockRidge.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace quillmere::image;

namespace {

// Places entries with the given room, lays the pieces into an area at sector 100 and reads
// the record back through it.
RockRidgeRead PlaceAndRead(const std::vector<SystemUseEntry>& entries, size_t room,
                           size_t* continuationSectors = nullptr)
{
    constexpr uint32_t kAreaStart = 100;
    ContinuationArea area;
    area.Reserve(700); // another record's piece before this one
    const PlacedSystemUse placed = PlaceSystemUse(entries, room, area, kAreaStart);
    EXPECT_LE(placed.inRecord.size(), room);
    EXPECT_EQ(placed.inRecord.size() % 2, 0u);
    std::vector<uint8_t> bytes(size_t(area.Sectors()) * kSectorSize, 0);
    for (const auto& piece : placed.pieces) {
        EXPECT_LE(piece.bytes.size(), kSectorSize);
        // No piece crosses a sector.
        EXPECT_EQ(piece.offset / kSectorSize,
                  (piece.offset + piece.bytes.size() - 1) / kSectorSize);
        std::copy(piece.bytes.begin(), piece.bytes.end(), bytes.begin() + long(piece.offset));
    }
    if (continuationSectors)
        *continuationSectors = area.Sectors();
    return ReadRockRidge(placed.inRecord, [&](uint32_t sector, std::vector<uint8_t>& out) {
        if (sector < kAreaStart || sector - kAreaStart >= area.Sectors())
            return false;
        const auto first = bytes.begin() + long(sector - kAreaStart) * kSectorSize;
        out.assign(first, first + kSectorSize);
        return true;
    });
}

TEST(RockRidgeTest, NamesAndLinksSurviveSplittingAndContinuation)
{
    const std::string longComponent(300, 'c');
    struct Case
    {
        const char* what;
        std::string name;
        std::string target; // empty: not a link
        size_t room;
    };
    const std::vector<Case> cases = {
        {"short name in the record", "a.txt", "", 200},
        {"255-byte name, two NM entries", std::string(255, 'n'), "", 200},
        {"name beyond UCS-2", "emoji \xf0\x9f\x98\x80 name", "", 200},
        {"no room but the CE", std::string(250, 'x'), "", 28},
        {"relative link", "rel", "../up/./file", 200},
        {"absolute link", "abs", "/etc/hostname", 200},
        {"link to the root", "root", "/", 200},
        {"component longer than an SL entry", "long", "/a/" + longComponent + "/b", 60},
        {"path over a sector", "deep", "/" + std::string(1000, 'p') + "/" + longComponent +
                                           "/" + std::string(900, 'q'), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SystemUseEntry> entries;
        entries.push_back(EncodePosixAttributes(0120777, 1, 1000, 100, 7));
        for (auto& part : EncodeAlternateName(c.name))
            entries.push_back(std::move(part));
        if (!c.target.empty())
            for (auto& part : EncodeSymbolicLink(c.target))
                entries.push_back(std::move(part));
        for (const auto& entry : entries)
            ASSERT_LE(entry.size(), 255u);
        size_t sectors = 0;
        const RockRidgeRead read = PlaceAndRead(entries, c.room, &sectors);
        EXPECT_EQ(read.name, c.name);
        EXPECT_TRUE(read.hasAttributes);
        EXPECT_EQ(read.mode, 0120777u);
        EXPECT_EQ(read.uid, 1000u);
        EXPECT_EQ(read.gid, 100u);
        EXPECT_EQ(read.hasLink, !c.target.empty());
        EXPECT_EQ(read.linkTarget, c.target);
    }
}

TEST(RockRidgeTest, RecordsOfOneFolderGetTheirOwnTimesAndModes)
{
    TFileEntry file;
    file.longName = u"script.sh";
    file.posix.known = true;
    file.posix.mode = 0104755;
    file.posix.uid = 1234;
    file.posix.gid = 5678;
    file.posix.modificationTime = 981173106; // 2001-02-03 04:05:06 UTC
    file.posix.accessTime = 981173107;
    file.posix.changeTime = 981173108;
    struct Case
    {
        bool rational;
        uint32_t mode;
        uint32_t uid;
    };
    for (const Case c : {Case{false, 0104755, 1234}, Case{true, 0100555, 0}}) {
        SCOPED_TRACE(c.rational ? "rational" : "as the source");
        RockRidgeOptions options;
        options.rational = c.rational;
        const auto entries = RockRidgeEntries(&file, nullptr, RecordRole::Entry, false, options);
        const RockRidgeRead read = PlaceAndRead(entries, 200);
        EXPECT_EQ(read.name, "script.sh");
        EXPECT_EQ(read.mode, c.mode);
        EXPECT_EQ(read.uid, c.uid);
        EXPECT_EQ(read.gid, c.uid == 0 ? 0u : 5678u);
        EXPECT_TRUE(read.hasModification);
        EXPECT_EQ(read.modificationTime, 981173106);
    }
}

TEST(RockRidgeTest, DamagedFieldsEndTheWalkQuietly)
{
    const std::vector<std::vector<uint8_t>> fields = {
        {'N', 'M', 200, 1, 0, 'a'},                           // length past the end
        {'N', 'M', 2, 1},                                     // length below a header
        {'C', 'E', 28, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, // CE to nowhere
         0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0},
        {'S', 'L', 9, 1, 0, 0, 250, 'x', 'y'},                // component past the entry
    };
    for (const auto& field : fields) {
        const RockRidgeRead read =
            ReadRockRidge(field, [](uint32_t, std::vector<uint8_t>&) { return false; });
        EXPECT_FALSE(read.hasName);
    }
}

} // namespace

/*
 * Checks the 44-byte CD wave header from both sides: the bytes that are written, and what is read
 * back from headers, from the start of a file and from files on disk. Most tests start from an
 * encoded header and change or shorten it, so they rely on the first one, which compares the
 * encoder with literal bytes. Chunk builds the less regular wave heads for the data size test.
 */
#include "audio/conversion/WaveHeader.h"

#include "ConversionTestSupport.h"

#include <gtest/gtest.h>

namespace quillmere::conversion {
namespace {

// Sizes are little-endian. The data size 176,400 is 0x0002B110, and the RIFF size is 36 more,
// 0x0002B134, as it counts all that follows its own field: 44 header bytes less the first 8.
TEST(WaveHeader, EncodesTheCanonicalCdHeader)
{
    // One second of CD audio: 176,400 data bytes.
    const std::vector<uint8_t> expected = {
        'R',  'I',  'F',  'F',  0x34, 0xB1, 0x02, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
        ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
        0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0x10, 0xB1, 0x02, 0x00};
    const CdWaveHeader header = EncodeCdWaveHeader(176400);
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()), expected);
    // The placeholder written before the samples: both sizes as if no data followed.
    const CdWaveHeader empty = EncodeCdWaveHeader(0);
    EXPECT_EQ(empty[4], 36);
    EXPECT_EQ(empty[40], 0);
}

TEST(WaveHeader, CdFormatLooksAtFormatChannelsRateAndBitsOnly)
{
    struct Case
    {
        const char* name;
        // Where the bytes below overwrite a valid header. One field changes per row, so a failing
        // row names the field at fault.
        size_t offset;
        std::vector<uint8_t> bytes;
        bool cdFormat;
    };
    const Case cases[] = {
        {"canonical", 0, {}, true},
        {"RIFF and WAVE tags are not looked at", 0, {'X', 'X', 'X', 'X'}, true},
        {"byte rate is not looked at", 28, {0, 0, 0, 0}, true},
        {"IEEE float format", 20, {3, 0}, false},
        {"mono", 22, {1, 0}, false},
        {"six channels", 22, {6, 0}, false},
        {"48 kHz", 24, {0x80, 0xBB, 0, 0}, false},
        {"24-bit", 34, {24, 0}, false},
    };
    for (const auto& c : cases) {
        CdWaveHeader header = EncodeCdWaveHeader(1000);
        std::copy(c.bytes.begin(), c.bytes.end(), header.begin() + long(c.offset));
        EXPECT_EQ(IsCdFormatWavHeader(header), c.cdFormat) << c.name;
    }
    const CdWaveHeader header = EncodeCdWaveHeader(0);
    // 43 bytes are one short of a full header, which must give false and not a read past the end.
    EXPECT_FALSE(IsCdFormatWavHeader(std::span(header).first(43))) << "short header";
}

// The declared size and the body length are given separately, so that a chunk can claim more than
// is there. The size goes out lowest byte first: 1000 becomes E8 03 00 00.
std::vector<uint8_t> Chunk(const char* id, uint32_t size, size_t bodyBytes)
{
    std::vector<uint8_t> bytes(id, id + 4);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(size >> shift));
    bytes.resize(bytes.size() + bodyBytes, 0);
    return bytes;
}

TEST(WaveHeader, DeclaredDataSizeFollowsTheChunks)
{
    // The outer RIFF size is left at 0, so the rows with a data size also show that the search
    // does not depend on it.
    auto riff = [](std::vector<std::vector<uint8_t>> chunks, const char* form = "WAVE") {
        std::vector<uint8_t> bytes = Chunk("RIFF", 0, 0);
        bytes.insert(bytes.end(), form, form + 4);
        for (const auto& chunk : chunks)
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        return bytes;
    };
    const auto fmt = Chunk("fmt ", 16, 16);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> head;
        std::optional<uint32_t> expected;
    };
    // A chunk of odd size is followed by a pad byte: LIST declares 3 and occupies 4, and a search
    // that skipped 3 would miss "data" by one byte. A size of 0 or 0xFFFFFFFF is what a writer
    // leaves when it did not know the length, so neither counts as declared.
    const Case cases[] = {
        {"canonical", riff({fmt, Chunk("data", 1000, 0)}), 1000},
        {"odd chunk padded", riff({fmt, Chunk("LIST", 3, 4), Chunk("data", 8, 0)}), 8},
        {"open size", riff({fmt, Chunk("data", 0xFFFFFFFF, 0)}), std::nullopt},
        {"zero size", riff({fmt, Chunk("data", 0, 0)}), std::nullopt},
        {"chunk past the head", riff({fmt, Chunk("LIST", 5000, 10)}), std::nullopt},
        {"no data chunk", riff({fmt}), std::nullopt},
        {"not WAVE", riff({fmt, Chunk("data", 8, 0)}, "AVI "), std::nullopt},
        {"too short", {'R', 'I', 'F'}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeclaredWaveDataBytes(c.head), c.expected) << c.name;
}

TEST(WaveHeader, CdFormatOfFiles)
{
    testing::TempDir dir;
    const CdWaveHeader header = EncodeCdWaveHeader(0);
    // The header alone is enough, as no samples are needed to tell the format. A file one byte
    // shorter, a missing one and a directory all give false.
    testing::WriteBytes(dir / "cd.wav", std::vector<uint8_t>(header.begin(), header.end()));
    testing::WriteBytes(dir / "short.wav", std::vector<uint8_t>(header.begin(), header.end() - 1));
    EXPECT_TRUE(IsCdFormatWav(dir / "cd.wav"));
    EXPECT_FALSE(IsCdFormatWav(dir / "short.wav"));
    EXPECT_FALSE(IsCdFormatWav(dir / "missing.wav"));
    EXPECT_FALSE(IsCdFormatWav(dir.Path()));
}

} // namespace
} // namespace quillmere::conversion

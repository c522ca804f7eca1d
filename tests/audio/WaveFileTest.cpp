#include "audio/WaveFile.h"

#include "WaveFixture.h"
#include "audio/CueLayout.h"

#include <gtest/gtest.h>

namespace quillmere::audio {
namespace {

using testing::TempFolder;
using testing::WaveBytes;
using testing::WaveSpec;
using testing::WriteFile;

// Applies change to the fixture's defaults, so that a row states just the field it varies and
// still fits in the table as one expression.
template <typename Change> WaveSpec Spec(Change change)
{
    WaveSpec spec;
    change(spec);
    return spec;
}

struct AcceptedCase
{
    const char* name;
    WaveSpec spec;
    // Length of the sound alone, without header, pad byte or later chunks.
    int64_t sampleBytes;
    // 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header make the usual
    // 44.
    int64_t dataOffset;
    // Rounded up to CD frames of 2352 bytes: 23521 bytes give 11.
    int64_t frames;
};

TEST(WaveFile, FindsTheSamplesAndCountsWholeFrames)
{
    const std::vector<AcceptedCase> cases{
        {"plain 44-byte header, whole frames", {}, 2352 * 10, 44, 10},
        {"one byte more makes a padded frame", {}, 2352 * 10 + 1, 44, 11},
        {"the last 8 bytes are sound, not header", {}, 2352 * 10 + 8, 44, 11},
        {"18-byte format chunk", Spec([](WaveSpec& s) { s.formatChunkBytes = 18; }), 2352 * 3, 46,
         3},
        {"LIST and fact before the samples", Spec([](WaveSpec& s) {
             s.chunksBefore = {"LIST", "fact"};
         }),
         2352 * 4, 44 + 2 * 14, 4},
        {"LIST after the samples is not sound", Spec([](WaveSpec& s) { s.trailingList = true; }),
         2352 * 2 + 3, 44, 3},
        {"streamed file with data size 0", Spec([](WaveSpec& s) { s.streamedSize = true; }),
         2352 * 5, 44, 5},
        {"extensible PCM", Spec([](WaveSpec& s) { s.formatTag = 0xFFFE; }), 2352 * 400, 68, 400},
    };
    TempFolder folder;
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("a.wav");
        WriteFile(path, WaveBytes(std::vector<uint8_t>(c.sampleBytes, 0x5A), c.spec));
        auto info = InspectWaveFile(path);
        ASSERT_TRUE(info) << info.GetError().message;
        EXPECT_EQ(info->dataOffset, c.dataOffset);
        EXPECT_EQ(info->dataBytes, c.sampleBytes);

        CueLayout layout;
        ASSERT_TRUE(layout.AddFile(path, kFileCodeWave));
        // Below four seconds a track is padded with silence to four seconds.
        EXPECT_EQ(layout.Files()[0].Frames, std::max<int64_t>(c.frames, 300));
        EXPECT_EQ(layout.Files()[0].PaddedFrames, std::max<int64_t>(300 - c.frames, 0));
        EXPECT_EQ(layout.Files()[0].DataOffset, c.dataOffset);
        EXPECT_EQ(layout.Files()[0].DataEnd, c.dataOffset + c.sampleBytes);
    }
}

TEST(WaveFile, RejectsWhatIsNotCdAudio)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    auto wave = [](const WaveSpec& spec) { return WaveBytes(std::vector<uint8_t>(2352, 0), spec); };
    std::vector<uint8_t> noRiff = wave({});
    noRiff[0] = 'X';
    std::vector<uint8_t> truncated = wave({});
    truncated.resize(30);
    std::vector<uint8_t> dataFirst{'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'A', 'V', 'E',
                                   'd', 'a', 't', 'a', 4,  0, 0, 0, 1,   2,   3,   4};
    // A chunk size that points past the end of the file ends the walk without a data chunk.
    std::vector<uint8_t> runaway = wave({});
    runaway[16] = 0xFF;
    runaway[17] = 0xFF;
    runaway[18] = 0xFF;
    runaway[19] = 0x7F;
    const std::vector<Case> cases{
        {"mono", wave(Spec([](WaveSpec& s) { s.channels = 1; })), "44100 Hz, 16 bits, 1 channels"},
        {"48 kHz", wave(Spec([](WaveSpec& s) { s.sampleRate = 48000; })), "48000 Hz"},
        {"8 bits", wave(Spec([](WaveSpec& s) { s.bitsPerSample = 8; })), "8 bits"},
        {"compressed", wave(Spec([](WaveSpec& s) { s.formatTag = 2; })), "not PCM"},
        {"extensible A-law", wave(Spec([](WaveSpec& s) {
             s.formatTag = 0xFFFE;
             s.subFormat = 6;
         })),
         "extensible, sub-format 6"},
        {"no RIFF signature", noRiff, "no RIFF/WAVE signature"},
        {"cut inside the format chunk", truncated, "format chunk too short"},
        {"samples before the format", dataFirst, "sample data before the format chunk"},
        {"runaway chunk size", runaway, "no data chunk"},
        {"empty file", {}, "shorter than a RIFF header"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("bad.wav");
        WriteFile(path, c.bytes);
        auto info = InspectWaveFile(path);
        ASSERT_FALSE(info);
        EXPECT_NE(info.GetError().message.find(c.message), std::string::npos)
            << info.GetError().message;
        CueLayout layout;
        EXPECT_FALSE(layout.AddFile(path, kFileCodeWave));
        EXPECT_FALSE(layout.LastAddFileError().empty());
        EXPECT_TRUE(layout.Files().empty());
    }
    // A WAVE of CD format without a single sample is no track.
    const std::string empty = folder.File("empty.wav");
    WriteFile(empty, WaveBytes({}));
    CueLayout layout;
    EXPECT_FALSE(layout.AddFile(empty, kFileCodeWave));
    EXPECT_EQ(layout.LastAddFileError(), empty + ": holds no sound (its data chunk is empty)");
    EXPECT_TRUE(layout.Files().empty());
    EXPECT_FALSE(layout.AddFile(folder.File("missing.wav"), kFileCodeWave));
    EXPECT_FALSE(layout.AddFile(folder.File("missing.bin"), kFileCodeRawImage));
}

} // namespace
} // namespace quillmere::audio

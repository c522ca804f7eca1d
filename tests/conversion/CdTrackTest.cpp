// Audio-CD tracks through libcdio-paranoia, read from a BIN/CUE image that stands in for the
// disc in a drive: the device folder holds "sr0" as a link to the image.

#include "ConversionTestSupport.h"
#include "audio/conversion/AudioConverter.h"
#include "audio/conversion/WaveHeader.h"

#include <atomic>
#include <gtest/gtest.h>

namespace quillmere::conversion {
namespace {

using namespace testing;

// Builds a three-track disc image anew for each test. m_track2 keeps the exact samples of track 2,
// so that a converted copy can be compared byte by byte.
class CdTrack : public ::testing::Test
{
protected:
    // A failed assertion in here keeps the test body from running, so the tests can rely on the
    // image being complete.
    void SetUp() override
    {
        // Track 1: 2 s of one tone, track 2: 3 s of another, track 3: data.
        ASSERT_TRUE(
            Ffmpeg("-f lavfi -i 'aevalsrc=0.3*sin(440*2*PI*t)|0.3*sin(660*2*PI*t):s=44100:d=2' "
                   "-f s16le " +
                   Quote(m_dir / "t1.raw")));
        ASSERT_TRUE(
            Ffmpeg("-f lavfi -i 'aevalsrc=0.3*sin(880*2*PI*t)|0.2*sin(330*2*PI*t):s=44100:d=3' "
                   "-f s16le " +
                   Quote(m_dir / "t2.raw")));
        m_track2 = ReadBytes(m_dir / "t2.raw");
        auto bin = ReadBytes(m_dir / "t1.raw");
        bin.insert(bin.end(), m_track2.begin(), m_track2.end());
        // 150 sectors of 2352 zero bytes, 2 s at 75 sectors a second, give the data track a
        // length.
        bin.resize(bin.size() + 150 * 2352, 0);
        WriteBytes(m_dir / "disc.bin", bin);
        // The INDEX times are minutes, seconds and frames within the image and must match the
        // tones above. 2 s of sound are 352800 bytes or 150 sectors, so track 2 starts at
        // 00:02:00, and 3 s more put track 3 at 00:05:00. Changing a tone's length means changing
        // these too.
        const std::string cue = "FILE \"disc.bin\" BINARY\n"
                                "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
                                "  TRACK 03 MODE1/2352\n    INDEX 01 00:05:00\n";
        WriteBytes(m_dir / "disc.cue", std::vector<uint8_t>(cue.begin(), cue.end()));
        std::filesystem::create_directories(m_dir / "dev");
        // The link leads to the cue sheet, not to the BIN, because only the sheet tells where the
        // tracks begin.
        std::filesystem::create_symlink(m_dir / "disc.cue", m_dir / "dev" / "sr0");
    }

    // With this device folder "sr0" means the image and not a real drive of the machine.
    AudioConverter Converter() const { return AudioConverter({m_dir / "dev"}); }

    TempDir m_dir;
    std::vector<uint8_t> m_track2;
};

// The tracks fill whole sectors, so the durations are exact: 225 sectors / 75 = 3.0. A path
// without a playable track gives -1.
TEST_F(CdTrack, DurationsFromTheTableOfContents)
{
    const auto converter = Converter();
    EXPECT_EQ(converter.FindCdDrive("sr0"), 0);
    EXPECT_DOUBLE_EQ(converter.GetAudioDuration("cdda://sr0/Track01.cda"), 2.0);
    EXPECT_DOUBLE_EQ(converter.GetAudioDuration("cdda://sr0/Track02.cda"), 3.0);
    EXPECT_EQ(converter.GetAudioDuration("cdda://sr0/Track03.cda"), -1) << "data track";
    EXPECT_EQ(converter.GetAudioDuration("cdda://sr0/Track04.cda"), -1) << "no such track";
    EXPECT_EQ(converter.GetAudioDuration("cdda://sr0/Track2.cda"), -1) << "no two digits";
    EXPECT_EQ(converter.GetAudioDuration("cdda://sr1/Track01.cda"), -1) << "no such drive";
}

TEST_F(CdTrack, ATrackIsCopiedSampleForSample)
{
    WavTempFolder folder(m_dir / "wav");
    std::atomic<bool> abort{false};
    const auto end = Converter().ConvertFile("cdda://sr0/Track02.cda", folder, abort);
    ASSERT_TRUE(end.Converted()) << end.status.GetError().message;
    EXPECT_EQ(end.wavPath, m_dir / "wav" / "Track02.wav");
    const auto bytes = ReadBytes(end.wavPath);
    // Has to hold before the comparisons below, which walk through bytes without checking its end.
    ASSERT_EQ(bytes.size(), kCdWaveHeaderSize + m_track2.size());
    const CdWaveHeader header = EncodeCdWaveHeader(uint32_t(m_track2.size()));
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(m_track2.begin(), m_track2.end(), bytes.begin() + kCdWaveHeaderSize));
}

// Covers a track number beyond the disc's three and a drive without a link. Neither may create a
// file in the folder.
TEST_F(CdTrack, MissingTracksFailClearly)
{
    WavTempFolder folder(m_dir / "wav");
    std::atomic<bool> abort{false};
    const auto converter = Converter();
    for (const char* path : {"cdda://sr0/Track09.cda", "cdda://sr3/Track01.cda"}) {
        const auto end = converter.ConvertFile(path, folder, abort);
        ASSERT_FALSE(end.Converted()) << path;
        EXPECT_FALSE(end.status.GetError().message.empty());
    }
    EXPECT_TRUE(folder.CreatedFiles().empty());
}

} // namespace
} // namespace quillmere::conversion

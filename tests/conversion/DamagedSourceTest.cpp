// Sources that cannot be converted, or stop being convertible halfway, end as clear failures
// and leave nothing behind; abort stops within one buffer.

#include "ConversionTestSupport.h"
#include "audio/conversion/AudioConverter.h"
#include "audio/conversion/WaveHeader.h"

#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace quillmere::conversion {
namespace {

using namespace testing;

// 48000 Hz is not the CD rate, so even a WAVE file made from this has to be converted and cannot
// be passed through.
const std::string kFourSeconds =
    "-f lavfi -i 'aevalsrc=0.4*sin(440*2*PI*t)|0.4*sin(550*2*PI*t):s=48000:d=4'";

// What ConvertFile returned, and the files found in the WAVE folder right after it.
struct Outcome
{
    SourceEnd end;
    std::vector<std::filesystem::path> leftInFolder;
};

// Runs one conversion that is not aborted. The WavTempFolder lives until the return, so the
// listing shows what ConvertFile left behind, before the folder object deletes its files.
Outcome Convert(const std::filesystem::path& source, const std::filesystem::path& wavFolder,
                const BufferDone& onBuffer = {})
{
    WavTempFolder folder(wavFolder);
    std::atomic<bool> abort{false};
    Outcome outcome;
    outcome.end = AudioConverter().ConvertFile(source.string(), folder, abort, {}, onBuffer);
    // If the WAVE folder does not exist, the iterator starts at its end and the list stays empty
    // instead of an exception ending the test.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(wavFolder, ignored))
        outcome.leftInFolder.push_back(entry.path());
    return outcome;
}

// The fixed seed gives the same bytes in each run, so a failure can be repeated. A shorter request
// is the beginning of a longer one.
std::vector<uint8_t> RandomBytes(size_t count)
{
    std::mt19937 random(8);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = uint8_t(random());
    return bytes;
}

TEST(DamagedSource, UndecodableFilesFailWithoutAHeaderOnlyWave)
{
    TempDir dir;
    struct Case
    {
        const char* file;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"noise.mp3", RandomBytes(64 * 1024)},
        {"noise.flac", RandomBytes(64 * 1024)},
        {"empty.ogg", {}},
        {"letter.wma", std::vector<uint8_t>(5000, 'a')},
    };
    for (const auto& c : cases) {
        WriteBytes(dir / c.file, c.bytes);
        const auto outcome = Convert(dir / c.file, dir / "wav");
        ASSERT_FALSE(outcome.end.Converted()) << c.file;
        EXPECT_EQ(outcome.end.status.GetError().kind, ErrorKind::InvalidInput) << c.file;
        // The message has to name the file, so that a failure within a list of sources can be told
        // apart.
        EXPECT_NE(outcome.end.status.GetError().message.find(c.file), std::string::npos);
        EXPECT_TRUE(outcome.end.wavPath.empty());
        EXPECT_TRUE(outcome.leftInFolder.empty()) << c.file;
    }
}

TEST(DamagedSource, TruncatedFilesFail)
{
    TempDir dir;
    for (const char* file : {"cut.wav", "cut.flac", "cut.mp3", "cut.wv"}) {
        const auto source = dir / file;
        ASSERT_TRUE(Ffmpeg(kFourSeconds + " " + Quote(source)));
        const auto whole = ReadBytes(source);
        // Writes the first half back under the same name. The start of the file stays intact, so
        // the failure has to come from noticing the missing end.
        WriteBytes(source,
                   std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)));
        const auto outcome = Convert(source, dir / "wav");
        ASSERT_FALSE(outcome.end.Converted()) << file;
        EXPECT_NE(outcome.end.status.GetError().message.find("truncated"), std::string::npos)
            << outcome.end.status.GetError().message;
        EXPECT_TRUE(outcome.leftInFolder.empty()) << file;
    }
}

// A missing file is an Io error, unlike the undecodable ones above, which exist and count as
// InvalidInput.
TEST(DamagedSource, AFileThatVanishesFails)
{
    TempDir dir;
    const auto outcome = Convert(dir / "gone.mp3", dir / "wav");
    ASSERT_FALSE(outcome.end.Converted());
    EXPECT_EQ(outcome.end.status.GetError().kind, ErrorKind::Io);
    EXPECT_NE(outcome.end.status.GetError().message.find("does not exist"), std::string::npos);
    EXPECT_TRUE(outcome.leftInFolder.empty());
}

TEST(DamagedSource, AFileCutShortWhileConvertingFails)
{
    TempDir dir;
    const auto source = dir / "shrinking.wav";
    ASSERT_TRUE(Ffmpeg(kFourSeconds + " -c:a pcm_s16le " + Quote(source)));
    bool cut = false;
    // The callback runs in the middle of the conversion, so the file opens at full length and
    // shrinks while it is being read. Of about 768000 bytes 65536 remain, roughly a third of a
    // second. If truncate fails, cut stays false and the next buffer tries again.
    const auto outcome = Convert(source, dir / "wav", [&](uint64_t, uint64_t) {
        if (!cut)
            cut = ::truncate(source.c_str(), 64 * 1024) == 0;
    });
    ASSERT_TRUE(cut);
    ASSERT_FALSE(outcome.end.Converted());
    EXPECT_NE(outcome.end.status.GetError().message.find("truncated"), std::string::npos);
    EXPECT_TRUE(outcome.leftInFolder.empty());
}

TEST(DamagedSource, AFewDamagedFramesAreSkippedWithAWarning)
{
    TempDir dir;
    const auto source = dir / "scratched.mp3";
    ASSERT_TRUE(Ffmpeg(kFourSeconds + " -ar 44100 -c:a libmp3lame " + Quote(source)));
    auto bytes = ReadBytes(source);
    const auto noise = RandomBytes(600);
    // Overwrites 600 bytes in the middle and keeps the length, so the decoder finds good frames
    // before and after the noise.
    std::copy(noise.begin(), noise.end(), bytes.begin() + long(bytes.size() / 2));
    WriteBytes(source, bytes);
    const auto outcome = Convert(source, dir / "wav");
    ASSERT_TRUE(outcome.end.Converted()) << outcome.end.status.GetError().message;
    // An MP3 frame of 1152 samples lasts about 26 ms, so 0.1 s leaves room for the loss of a few
    // frames but not of the rest of the file.
    EXPECT_NEAR(double(outcome.end.dataBytes) / kCdBytesPerSecond, 4.0, 0.1);
    EXPECT_NE(outcome.end.warning.find("damaged"), std::string::npos) << outcome.end.warning;
}

TEST(ConvertFile, AbortStopsWithinOneBuffer)
{
    TempDir dir;
    const auto source = dir / "long.flac";
    ASSERT_TRUE(Ffmpeg(kFourSeconds + " " + Quote(source)));
    WavTempFolder folder(dir / "wav");
    std::atomic<bool> abort{false};
    int buffers = 0;
    SourceEnd reported;
    const SourceEnd end = AudioConverter().ConvertFile(
        source.string(), folder, abort, [&](const SourceEnd& e) { reported = e; },
        [&](uint64_t, uint64_t) {
            ++buffers;
            // Set from within the first buffer's callback, so a second call would mean that
            // ConvertFile went on without looking at the flag.
            abort = true;
        });
    EXPECT_TRUE(end.Aborted());
    EXPECT_TRUE(reported.Aborted());
    EXPECT_EQ(buffers, 1);
    EXPECT_EQ(end.dataBytes, kConversionChunkBytes);
    // The partial file stays, well-formed, and is one of the files the folder will delete.
    const auto bytes = ReadBytes(end.wavPath);
    // One chunk on disk, as dataBytes says. Unlike a failed conversion, an aborted one keeps its
    // file and its wavPath.
    ASSERT_EQ(bytes.size(), kCdWaveHeaderSize + kConversionChunkBytes);
    // The header must state the bytes really written, not the length expected for the whole
    // source.
    const CdWaveHeader header = EncodeCdWaveHeader(kConversionChunkBytes);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    EXPECT_EQ(folder.CreatedFiles(), std::vector<std::filesystem::path>{end.wavPath});
}

} // namespace
} // namespace quillmere::conversion

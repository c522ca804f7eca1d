// Sources of every format the ffmpeg command can make here go through the converter; each
// result must carry the CD header, last as long as the source declares and sound like ffmpeg's
// own conversion of the same source.

#include "ConversionTestSupport.h"
#include "audio/conversion/AudioConverter.h"
#include "audio/conversion/WaveHeader.h"

#include <atomic>
#include <gtest/gtest.h>

namespace quillmere::conversion {
namespace {

using namespace testing;

// Must agree with the ":d=2" in SignalInput and with the length of the video that the .wmv case
// adds, as every duration check here is made against it.
constexpr double kSourceSeconds = 2.0;
// Containers round playing times to their own units and lossy codecs pad the last frame.
constexpr double kDurationTolerance = 0.06;

// One row of the table below: the source to make, and which of the checks in the parameterised
// test apply to it.
struct FormatCase
{
    const char* name;
    const char* file;
    int rate;
    int channels;
    const char* encode; // ffmpeg output options
    // True where the converter is expected to hand back the source itself, so no new file may
    // appear in the output folder.
    bool passedThrough;
    // True where the source rate is not 44,100 Hz. Two resamplers never agree sample for sample,
    // so the comparison is then looser.
    bool resampled;
};

// Builds the input half of an ffmpeg command. For 44,100 Hz and two channels the expression is
// 0.4*sin(330*2*PI*t)|0.4*sin(440*2*PI*t), with the bar between channels and none before the
// first. The single quotes keep bars, brackets and asterisks together as one argument.
std::string SignalInput(int rate, int channels)
{
    // A different tone per channel, so that a swapped or dropped channel shows.
    std::string input = "-f lavfi -i 'aevalsrc=";
    for (int c = 0; c < channels; ++c) {
        if (c)
            input += '|';
        input += "0.4*sin(";
        input += std::to_string(330 + 110 * c);
        input += "*2*PI*t)";
    }
    input += ":s=";
    input += std::to_string(rate);
    input += ":d=2'";
    return input;
}

// GoogleTest finds this overload through the namespace of FormatCase, so it has to stay beside
// that type. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class FormatConversion : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatConversion, BecomesACdWaveMatchingFfmpeg)
{
    const FormatCase& c = GetParam();
    TempDir dir;
    const auto source = dir / c.file;
    std::string input = SignalInput(c.rate, c.channels);
    // A silent picture stream is added as a second input. ffmpeg then takes one video and one
    // audio stream by default, so the converter has to find the sound next to a picture.
    if (std::string(c.file).ends_with(".wmv"))
        input = "-f lavfi -i color=c=blue:s=64x48:r=10:d=2 " + input;
    // ffmpeg applies options to the next file named, so the encoder options have to stand after
    // the inputs and before the output.
    ASSERT_TRUE(Ffmpeg(input + " " + c.encode + " " + Quote(source))) << c.name;

    const AudioConverter converter;
    const double seconds = converter.GetAudioDuration(source.string());
    EXPECT_NEAR(seconds, kSourceSeconds, kDurationTolerance);

    WavTempFolder folder(dir / "wav");
    std::atomic<bool> abort{false};
    int endCalls = 0;
    const SourceEnd end = converter.ConvertFile(source.string(), folder, abort,
                                                [&](const SourceEnd&) { ++endCalls; });
    // The end callback has to come exactly once, whether the source was converted or passed
    // through.
    EXPECT_EQ(endCalls, 1);
    ASSERT_TRUE(end.Converted()) << end.status.GetError().message;
    EXPECT_EQ(end.passedThrough, c.passedThrough);
    EXPECT_TRUE(end.warning.empty()) << end.warning;
    // With a passed-through source there is nothing to compare: the result path is the source, and
    // the folder must not list it as created, or its clean-up would delete the user's file.
    if (c.passedThrough) {
        EXPECT_EQ(end.wavPath, source);
        EXPECT_TRUE(folder.CreatedFiles().empty());
        return;
    }

    const auto bytes = ReadBytes(end.wavPath);
    ASSERT_GT(bytes.size(), kCdWaveHeaderSize);
    const size_t dataBytes = bytes.size() - kCdWaveHeaderSize;
    EXPECT_EQ(dataBytes, end.dataBytes);
    EXPECT_EQ(dataBytes % kCdBytesPerFrame, 0u);
    // The header is rebuilt from the bytes really found after it, so a file left with its
    // size-zero placeholder header fails here.
    const CdWaveHeader header = EncodeCdWaveHeader(uint32_t(dataBytes));
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    // Two seconds make about 352,800 data bytes, which at 176,400 bytes a second gives 2.0 again.
    EXPECT_NEAR(double(dataBytes) / kCdBytesPerSecond, seconds, kDurationTolerance);

    // ffmpeg's conversion; a mono source goes to both channels at full level here, where
    // "-ac 2" would lower it by 3 dB.
    const auto reference = dir / "reference.raw";
    const std::string layout = c.channels == 1 ? "-af 'pan=stereo|c0=c0|c1=c0' " : "-ac 2 ";
    ASSERT_TRUE(Ffmpeg("-i " + Quote(source) + " -ar 44100 " + layout +
                       "-sample_fmt s16 -f s16le " + Quote(reference)));
    const auto expected = ReadBytes(reference);
    const Difference d = Compare(S16(bytes.data() + kCdWaveHeaderSize, dataBytes),
                                 S16(expected.data(), expected.size()));
    // 64 frames are about 1.5 ms at 44,100 Hz, room for filters that start and end differently. 40
    // dB means that the difference has about a hundredth of the signal's amplitude. Without
    // resampling the lengths must be equal and a sample may differ by one step, which covers
    // rounding.
    if (c.resampled) {
        EXPECT_LE(d.frameCountDifference, 64u);
        EXPECT_GE(d.snrDb, 40.0);
    } else {
        EXPECT_EQ(d.frameCountDifference, 0u);
        EXPECT_LE(d.maxAbsolute, 1);
    }
}

// The last two columns are passedThrough and resampled. A new row sets resampled when its rate is
// not 44,100, whatever its channel count: Wave6Channels is mixed down but keeps its rate, so it
// gets the strict comparison.
const FormatCase kFormats[] = {
    {"CdWave", "cd.wav", 44100, 2, "-c:a pcm_s16le", true, false},
    {"Wave24Bit", "deep.wav", 44100, 2, "-c:a pcm_s24le", false, false},
    {"Wave22kHz8BitMono", "mono.wav", 22050, 1, "-c:a pcm_u8", false, true},
    {"Wave48kHzStereo", "dat.wav", 48000, 2, "-c:a pcm_s16le", false, true},
    {"Wave6Channels", "surround.wav", 44100, 6, "-c:a pcm_s16le", false, false},
    {"Flac6Channels48kHz", "surround.flac", 48000, 6, "-c:a flac", false, true},
    {"Mp3", "song.mp3", 44100, 2, "-c:a libmp3lame -b:a 192k", false, false},
    {"Mp2", "song.mp2", 44100, 2, "-c:a mp2 -b:a 192k", false, false},
    {"OggVorbis", "song.ogg", 44100, 2, "-c:a libvorbis", false, false},
    {"Flac", "song.flac", 44100, 2, "-c:a flac", false, false},
    {"WavPack", "song.wv", 44100, 2, "-c:a wavpack", false, false},
    {"Wma", "song.wma", 44100, 2, "-c:a wmav2", false, false},
    {"Asf", "song.asf", 44100, 2, "-c:a wmav1", false, false},
    {"WmvWithVideo", "clip.wmv", 44100, 2, "-c:v wmv2 -c:a wmav2", false, false},
    {"Aiff", "song.aiff", 44100, 2, "-c:a pcm_s16be", false, false},
};

// The row's name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Formats, FormatConversion, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioDuration, FilesOutsideTheAudioFormatsAreNotAudio)
{
    TempDir dir;
    ASSERT_TRUE(Ffmpeg(SignalInput(44100, 2) + " -c:a aac " + Quote(dir / "song.m4a")));
    WriteBytes(dir / "notes.txt", {'h', 'i', '\n'});
    WriteBytes(dir / "notes.mp3", std::vector<uint8_t>(4096, 'x'));
    const AudioConverter converter;
    EXPECT_EQ(converter.GetAudioDuration((dir / "song.m4a").string()), -1);
    EXPECT_EQ(converter.GetAudioDuration((dir / "notes.txt").string()), -1);
    EXPECT_EQ(converter.GetAudioDuration((dir / "notes.mp3").string()), -1);
    EXPECT_EQ(converter.GetAudioDuration((dir / "missing.mp3").string()), -1);
    EXPECT_EQ(converter.GetAudioDuration("cdda://sr0/Track01.cda"), -1) << "no such drive";
    // Converting takes the same list: FFmpeg could decode the AAC, but it is not offered.
    WavTempFolder folder(dir / "wav");
    const std::atomic<bool> abort{false};
    const SourceEnd end = converter.ConvertFile((dir / "song.m4a").string(), folder, abort);
    ASSERT_FALSE(end.Converted());
    EXPECT_EQ(end.status.GetError().kind, ErrorKind::InvalidInput);
    EXPECT_NE(end.status.GetError().message.find("song.m4a: not an audio file"), std::string::npos)
        << end.status.GetError().message;
    EXPECT_TRUE(folder.CreatedFiles().empty());
}

TEST(AudioDuration, AVbrMp3WithoutXingHeaderIsMeasuredByDecoding)
{
    // Five seconds of silence, then twenty of noise: the bit rate of the first frames makes
    // FFmpeg's estimate four times too long.
    TempDir dir;
    const auto source = dir / "vbr.mp3";
    ASSERT_TRUE(Ffmpeg("-f lavfi -i anullsrc=r=44100:cl=stereo:d=5 -f lavfi -i "
                       "anoisesrc=d=20:c=white:r=44100:a=0.5 -filter_complex "
                       "'[0][1]concat=n=2:v=0:a=1' -ac 2 -c:a libmp3lame -q:a 0 -write_xing 0 " +
                       Quote(source)));
    EXPECT_NEAR(AudioConverter().GetAudioDuration(source.string()), 25.0, 0.1);
}

TEST(AudioDuration, SixChannelsCountByTheirRealFrameSize)
{
    TempDir dir;
    const auto source = dir / "surround.wav";
    ASSERT_TRUE(Ffmpeg(SignalInput(44100, 6) + " -c:a pcm_s16le " + Quote(source)));
    // A frame of six 16-bit channels takes 12 bytes. Counted at the 4 bytes of a stereo frame, the
    // 2 seconds would come out as 6. PCM has no codec padding, hence the narrow tolerance.
    EXPECT_NEAR(AudioConverter().GetAudioDuration(source.string()), kSourceSeconds, 0.001);
}

TEST(ConvertFile, SameNamedSourcesGetTheirOwnWaves)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    std::filesystem::create_directories(dir / "wav");
    // The two sources share a file name but differ in rate and channels, so their waves must
    // differ in content as well as in path.
    ASSERT_TRUE(Ffmpeg(SignalInput(44100, 2) + " -c:a flac " + Quote(dir / "a" / "song.flac")));
    ASSERT_TRUE(Ffmpeg(SignalInput(48000, 1) + " -c:a flac " + Quote(dir / "b" / "song.flac")));
    // Stands for a file the user already has under the name the first output would take. It must
    // be neither overwritten nor deleted.
    WriteBytes(dir / "wav" / "song.wav", {'m', 'i', 'n', 'e'});

    const AudioConverter converter;
    WavTempFolder folder(dir / "wav");
    std::atomic<bool> abort{false};
    const auto first = converter.ConvertFile((dir / "a" / "song.flac").string(), folder, abort);
    const auto second = converter.ConvertFile((dir / "b" / "song.flac").string(), folder, abort);
    ASSERT_TRUE(first.Converted() && second.Converted());
    EXPECT_NE(first.wavPath, second.wavPath);
    EXPECT_NE(first.wavPath, dir / "wav" / "song.wav");
    EXPECT_NE(ReadBytes(first.wavPath), ReadBytes(second.wavPath));

    // Two outputs were created, so two are deleted, and the user's song.wav keeps its content.
    EXPECT_EQ(folder.DeleteCreatedFiles(), 2u);
    EXPECT_FALSE(std::filesystem::exists(first.wavPath));
    EXPECT_EQ(ReadBytes(dir / "wav" / "song.wav"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
}

TEST(ConvertFile, AColonInTheNameIsNoProtocol)
{
    TempDir dir;
    const auto source = dir / "concat:Artist - Song.mp3";
    // ffmpeg reads a word before a colon as a protocol, and "concat" is one it knows. The "file:"
    // prefix makes it take the rest as a plain path, while the converter below is given the path
    // without any prefix.
    ASSERT_TRUE(Ffmpeg(SignalInput(44100, 2) + " -c:a libmp3lame -f mp3 " +
                       Quote("file:" + source.string())));
    const AudioConverter converter;
    EXPECT_GT(converter.GetAudioDuration(source.string()), 1.9);
    WavTempFolder folder(dir / "wav");
    std::atomic<bool> abort{false};
    EXPECT_TRUE(converter.ConvertFile(source.string(), folder, abort).Converted());
}

} // namespace
} // namespace quillmere::conversion

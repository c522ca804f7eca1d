// Loudness normalisation of generated tones: the meter reads the calibration level of a 1 kHz
// sine, track mode brings a quiet and a loud source to one level, album mode keeps their
// distance, off leaves the decoded samples untouched, and a gain is held below clipping.

#include "audio/conversion/Normalization.h"

#include "ConversionTestSupport.h"
#include "audio/conversion/AudioConverter.h"
#include "audio/conversion/WaveHeader.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

namespace quillmere::conversion {
namespace {

using namespace testing;

// Makes a two-second FLAC at the rate from an aevalsrc expression (both channels alike).
std::filesystem::path Tone(const TempDir& dir, const std::string& name, const std::string& expr,
                           int rate)
{
    const auto path = dir / (name + ".flac");
    const std::string input =
        "-f lavfi -i 'aevalsrc=" + expr + "|" + expr + ":s=" + std::to_string(rate) + ":d=2' ";
    EXPECT_TRUE(Ffmpeg(input + "-c:a flac -sample_fmt s16 " + Quote(path))) << name;
    return path;
}

std::vector<int16_t> Samples(const std::filesystem::path& wave)
{
    const auto bytes = ReadBytes(wave);
    if (bytes.size() <= kCdWaveHeaderSize)
        return {};
    return S16(bytes.data() + kCdWaveHeaderSize, bytes.size() - kCdWaveHeaderSize);
}

double RmsDb(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return 10.0 * std::log10(sum / double(samples.size()));
}

class Normalization : public ::testing::Test
{
protected:
    Loudness Measure(const std::filesystem::path& source)
    {
        auto measured = converter.MeasureLoudness(source.string(), abort);
        EXPECT_TRUE(measured) << (measured ? "" : measured.GetError().message);
        return measured ? *measured : Loudness{};
    }
    std::vector<int16_t> Convert(const std::filesystem::path& source, std::optional<double> gain)
    {
        const SourceEnd end = converter.ConvertFile(source.string(), folder, abort, {}, {}, gain);
        EXPECT_TRUE(end.Converted()) << end.status.GetError().message;
        return Samples(end.wavPath);
    }

    TempDir dir;
    WavTempFolder folder{dir / "wav"};
    const AudioConverter converter;
    std::atomic<bool> abort{false};
};

TEST_F(Normalization, MeterReadsAFullScaleSineAtZeroLufs)
{
    // A 1 kHz sine in both channels reads its peak level in dBFS.
    for (double amplitude : {1.0, 0.5, 0.05}) {
        const auto source =
            Tone(dir, "sine", std::to_string(amplitude) + "*sin(2*PI*1000*t)", 44100);
        EXPECT_NEAR(Measure(source).Lufs(), 20.0 * std::log10(amplitude), 0.1) << amplitude;
    }
}

TEST_F(Normalization, TrackEvensLevelsAlbumKeepsTheirDistance)
{
    // Resampled from 48 kHz, 20 dB apart.
    const auto quiet = Tone(dir, "quiet", "0.05*sin(2*PI*1000*t)", 48000);
    const auto loud = Tone(dir, "loud", "0.5*sin(2*PI*1000*t)", 48000);
    const std::vector<Loudness> measured = {Measure(quiet), Measure(loud)};
    const double distance = RmsDb(Convert(loud, {})) - RmsDb(Convert(quiet, {}));
    ASSERT_NEAR(distance, 20.0, 0.1);

    const auto track = NormalizationGains(NormalizeMode::Track, measured);
    ASSERT_TRUE(track[0] && track[1]);
    const auto quietTrack = Convert(quiet, track[0]);
    const auto loudTrack = Convert(loud, track[1]);
    EXPECT_NEAR(RmsDb(quietTrack), RmsDb(loudTrack), 0.2);
    // At the reference level: a sine's RMS lies 3 dB below its peak, which reads in LUFS.
    EXPECT_NEAR(RmsDb(loudTrack) - 20.0 * std::log10(32768.0), kReferenceLufs - 3.01, 0.2);

    const auto album = NormalizationGains(NormalizeMode::Album, measured);
    ASSERT_TRUE(album[0] && album[1]);
    EXPECT_EQ(*album[0], *album[1]);
    EXPECT_NEAR(RmsDb(Convert(loud, album[1])) - RmsDb(Convert(quiet, album[0])), distance, 0.1);
}

TEST_F(Normalization, OffLeavesTheSamplesAsDecoded)
{
    // A CD-rate lossless source decodes to exactly what was encoded.
    const auto source = Tone(dir, "cd", "0.3*sin(2*PI*440*t)", 44100);
    const auto raw = dir / "cd.raw";
    ASSERT_TRUE(Ffmpeg("-i " + Quote(source) + " -f s16le " + Quote(raw)));
    const auto gains = NormalizationGains(NormalizeMode::Off, {Measure(source)});
    ASSERT_FALSE(gains[0]);
    const auto encoded = ReadBytes(raw);
    EXPECT_EQ(Convert(source, gains[0]), S16(encoded.data(), encoded.size()));
}

TEST_F(Normalization, GainStopsBelowClipping)
{
    // A quiet tone with clicks near full scale: the level asks for a large boost, the peaks
    // allow little. Every sample must still be the source's times the gain, give or take the
    // dither.
    const auto source =
        Tone(dir, "clicks", "0.02*sin(2*PI*1000*t)+0.97*lt(mod(t\\,0.25)\\,0.0005)", 44100);
    const Loudness loudness = Measure(source);
    ASSERT_GT(loudness.peak, 31000);
    const double wanted = std::pow(10.0, (kReferenceLufs - loudness.Lufs()) / 20.0);
    for (NormalizeMode mode : {NormalizeMode::Track, NormalizeMode::Album}) {
        const auto gain = NormalizationGains(mode, {loudness})[0];
        ASSERT_TRUE(gain);
        EXPECT_LT(*gain, wanted);
        const auto before = Convert(source, {});
        const auto after = Convert(source, gain);
        ASSERT_EQ(before.size(), after.size());
        int peak = 0;
        double worst = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            peak = std::max(peak, std::abs(int(after[i])));
            worst = std::max(worst, std::abs(after[i] - before[i] * *gain));
        }
        EXPECT_LE(worst, 1.5);
        EXPECT_GT(peak, 32000);
    }
}

TEST_F(Normalization, DeepSourcesAreDitheredToSixteenBits)
{
    // A 24-bit 1 kHz tone of a third of a 16-bit step: cutting it to 16 bits makes a square
    // wave of it (a louder tone plus its harmonics); dither keeps it as the mean of the noise.
    const auto source = dir / "deep.flac";
    ASSERT_TRUE(Ffmpeg("-f lavfi -i 'aevalsrc=0.00001*sin(2*PI*1000*t)|0.00001*sin(2*PI*1000*t)"
                       ":s=44100:d=2' -c:a flac -sample_fmt s32 " +
                       Quote(source)));
    auto toneSteps = [](const std::vector<int16_t>& samples) {
        // The amplitude of the 1 kHz part of the left channel, in 16-bit steps.
        double re = 0, im = 0;
        const size_t frames = samples.size() / 2;
        for (size_t i = 0; i < frames; ++i) {
            const double phase = 2.0 * M_PI * 1000.0 * double(i) / 44100.0;
            re += samples[2 * i] * std::sin(phase);
            im += samples[2 * i] * std::cos(phase);
        }
        return 2.0 * std::hypot(re, im) / double(frames);
    };
    const double expected = 0.00001 * 32768.0;
    EXPECT_GT(std::abs(toneSteps(Convert(source, {})) - expected), 0.2);
    EXPECT_NEAR(toneSteps(Convert(source, 1.0)), expected, 0.05);
}

} // namespace
} // namespace quillmere::conversion

#pragma once
// Audio files decoded with FFmpeg (libavformat, libavcodec) and brought to CD format with
// libswresample: sample size, channel layout (mono to both channels, more than two channels
// mixed down) and rate (windowed-sinc filter with a Blackman-Nuttall window).

#include "AudioSource.h"

#include <filesystem>
#include <memory>
#include <string>

struct AVFrame;

namespace quillmere::conversion {

struct SourceFormat
{
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0; // of the decoded samples (8, 16, 24, 32)
    std::string codec;     // FFmpeg's decoder name
    std::string container; // FFmpeg's demuxer name
};

class FfmpegAudioSource final : public AudioSource
{
public:
    // Opens the file and its best audio stream. Fails with InvalidInput when the file is no
    // audio FFmpeg can decode, with Io when it cannot be opened.
    static Result<std::unique_ptr<FfmpegAudioSource>> Open(const std::filesystem::path& path);
    ~FfmpegAudioSource() override;

    Result<size_t> Read(std::span<uint8_t> out) override;
    // Rounds samples of more than 16 bits (24-bit, 32-bit, floating point) to 16 with
    // triangular dither instead of plainly; called before the first Read.
    void DitherTo16Bits() { m_dither = true; }
    uint64_t ExpectedBytes() const override;
    std::string Warning() const override;

    const SourceFormat& Format() const { return m_format; }
    // Playing time the container declares, in seconds; negative when it declares none.
    double DeclaredSeconds() const { return m_declaredSeconds; }
    // Whether the declared time is exact enough to tell a truncated file by (not a bit-rate
    // estimate).
    bool DeclaredSecondsReliable() const { return m_declaredReliable; }
    // Decodes what is left and returns the playing time of what was decoded, in seconds.
    Result<double> DecodeToEnd();

private:
    struct Handles;
    explicit FfmpegAudioSource(std::unique_ptr<Handles> handles, std::string path);

    Result<void> Refill();
    Result<void> Resample(const AVFrame* frame);
    Result<void> ConfigureResampler(const AVFrame* frame);
    Result<void> FlushResampler();
    Result<void> CheckComplete() const;
    Error DecodeError(const char* what, int code) const;
    uint8_t* PendingSpace(size_t bytes);

    std::unique_ptr<Handles> m_handles;
    std::string m_path;
    SourceFormat m_format;
    double m_declaredSeconds = -1;
    bool m_declaredReliable = false;
    bool m_dither = false;

    // Converted samples waiting to be read: m_pending[m_pendingOffset, m_pendingSize).
    std::unique_ptr<uint8_t[]> m_pending;
    size_t m_pendingCapacity = 0;
    size_t m_pendingSize = 0;
    size_t m_pendingOffset = 0;

    bool m_inputEnded = false; // the demuxer has no more packets
    bool m_finished = false;   // decoder and resampler are drained
    uint64_t m_packets = 0;
    uint64_t m_damagedPackets = 0;
    uint64_t m_bytesOut = 0;
    int64_t m_inputSamples = 0; // at the source rate, for the completeness check
};

} // namespace quillmere::conversion

#pragma once
// Turns the sources of an audio compilation into CD-format WAVE files and tells how long they
// play. Audio files are decoded with FFmpeg, tracks of an audio CD ("cdda://sr0/Track05.cda")
// read with libcdio-paranoia; WAVE files already in CD format are used as they are.
//
// Every call may run on any thread; one converter may serve several threads at once.

#include "AudioSource.h"
#include "LoudnessMeter.h"
#include "WavTempFolder.h"
#include "common/Result.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::conversion {

// Bytes handed from the decoder to the file per refill: the unit in which abort is noticed and
// progress reported.
constexpr size_t kConversionChunkBytes = 20000;

struct AudioConverterSettings
{
    // Where the optical drives named in cdda:// paths live.
    std::filesystem::path cdDeviceFolder = "/dev";
};

// How one source ended.
struct SourceEnd
{
    std::string source;
    // The WAVE to record: the source itself when passed through, the new file when converted,
    // the partial file when aborted; empty when the conversion failed (nothing is left).
    std::filesystem::path wavPath;
    bool passedThrough = false;
    // Failed: InvalidInput (the source cannot be decoded), InvalidMedium (no such CD), Io (a
    // file cannot be read or written); Cancelled when aborted.
    Status status;
    std::string warning;    // converted, but with damaged frames skipped
    uint64_t dataBytes = 0; // samples written (not counting the header)
    std::optional<double> gain; // the normalisation gain the samples were scaled by

    bool Converted() const { return status.Ok(); }
    bool Aborted() const { return !status.Ok() && status.GetError().kind == ErrorKind::Cancelled; }
};

using EndOfSource = std::function<void(const SourceEnd&)>;
// Called after every refill with the bytes written so far and the bytes expected (0: unknown).
using BufferDone = std::function<void(uint64_t bytesWritten, uint64_t bytesExpected)>;

class AudioConverter
{
public:
    explicit AudioConverter(AudioConverterSettings settings = {});

    // Seconds the source plays, -1 when it is no playable audio (or has an extension outside
    // the audio formats).
    double GetAudioDuration(const std::string& path) const;
    // Seconds of an audio file by what its decoder reports; -1 when it cannot be decoded.
    double GetFileDuration(const std::string& path) const;
    // Seconds of a cdda:// track; -1 when the drive, the disc or the track is not there.
    double GetCdTrackDuration(const std::string& path) const;
    // Index of the named optical drive ("sr0"), -1 when there is none.
    int FindCdDrive(std::string_view driveName) const;
    static bool IsCdFormatWav(const std::string& path);

    // Converts one source into a new WAVE file of the folder; a path that is no audio source
    // (IsAudioSource) fails with InvalidInput before it is opened. The abort flag is read before
    // every refill: once set, the file ends with what was written so far and the source ends as
    // Cancelled. onEndOfSource is called once, after the decoder is closed, with the same value
    // that is returned. With a gain the samples are scaled and dithered (GainStage), sources
    // deeper than 16 bits are dithered down to 16 first, and a CD-format WAVE is converted too
    // instead of being passed through.
    SourceEnd ConvertFile(const std::string& source, WavTempFolder& folder,
                          const std::atomic<bool>& abort, const EndOfSource& onEndOfSource = {},
                          const BufferDone& onBufferDone = {},
                          std::optional<double> gain = std::nullopt) const;

    // Decodes the whole source as ConvertFile would and measures its loudness. Fails as
    // ConvertFile does, and with Cancelled once the abort flag is set.
    Result<Loudness> MeasureLoudness(const std::string& source,
                                     const std::atomic<bool>& abort) const;

    const AudioConverterSettings& Settings() const { return m_settings; }

private:
    // dither: samples deeper than 16 bits are dithered down to 16.
    Result<std::unique_ptr<AudioSource>> OpenSource(const std::string& source,
                                                    bool dither = false) const;
    Result<std::filesystem::path> CdDevice(std::string_view driveName) const;

    AudioConverterSettings m_settings;
};

// The audio extensions the program accepts (upper case, with the dot), in the order shown to
// users.
const std::vector<std::string>& AudioFileExtensions();

// Whether the extension of the path (any case) is one of AudioFileExtensions().
bool HasAudioFileExtension(std::string_view path);

// Whether the path names a source the converter takes: a file with one of the audio extensions
// or an audio-CD track (.cda). The one test of what counts as audio, for converting, recording
// and playing times alike.
bool IsAudioSource(std::string_view path);

} // namespace quillmere::conversion

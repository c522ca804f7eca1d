#include "AudioConverter.h"

#include "CdAudioSource.h"
#include "CdTrackPath.h"
#include "FfmpegAudioSource.h"
#include "GainStage.h"
#include "WaveHeader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quillmere::conversion {

namespace {

constexpr double kCdSectorsPerSecond = 75.0;

std::string UpperExtension(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string extension(name.substr(dot));
    for (char& c : extension)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

Status WriteAll(int fd, const uint8_t* data, size_t size, const std::filesystem::path& path)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return MakeError(ErrorKind::Io,
                             path.string() + ": writing failed: " + std::strerror(errno));
        }
        data += written;
        size -= size_t(written);
    }
    return {};
}

Status PatchHeader(int fd, uint32_t dataBytes, const std::filesystem::path& path)
{
    const CdWaveHeader header = EncodeCdWaveHeader(dataBytes);
    size_t done = 0;
    while (done < header.size()) {
        const ssize_t written =
            ::pwrite(fd, header.data() + done, header.size() - done, off_t(done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return MakeError(ErrorKind::Io, path.string() + ": writing the header failed: " +
                                                std::strerror(errno));
        }
        done += size_t(written);
    }
    return {};
}

} // namespace

const std::vector<std::string>& AudioFileExtensions()
{
    static const std::vector<std::string> extensions = {".WAV", ".WMA", ".WMV", ".ASF",  ".FLAC",
                                                        ".FLA", ".WV",  ".WVC", ".MP3",  ".MP2",
                                                        ".MP1", ".OGG", ".MPC", ".AIFF", ".APE"};
    return extensions;
}

bool HasAudioFileExtension(std::string_view path)
{
    const std::string extension = UpperExtension(path);
    const auto& known = AudioFileExtensions();
    return !extension.empty() && std::find(known.begin(), known.end(), extension) != known.end();
}

bool IsAudioSource(std::string_view path)
{
    return HasAudioFileExtension(path) || HasCdTrackExtension(path);
}

AudioConverter::AudioConverter(AudioConverterSettings settings) : m_settings(std::move(settings)) {}

double AudioConverter::GetAudioDuration(const std::string& path) const
{
    try {
        double seconds = -1;
        if (HasCdTrackExtension(path))
            seconds = GetCdTrackDuration(path);
        else if (IsAudioSource(path))
            seconds = GetFileDuration(path);
        return seconds > 0 ? seconds : -1;
    } catch (...) {
        return -1;
    }
}

double AudioConverter::GetFileDuration(const std::string& path) const
{
    try {
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            return -1;
        auto source = FfmpegAudioSource::Open(path);
        if (!source)
            return -1;
        if ((*source)->DeclaredSeconds() > 0 && (*source)->DeclaredSecondsReliable())
            return (*source)->DeclaredSeconds();
        // Streams that declare no length, or only a guess from the bit rate (a VBR MP3 without
        // a Xing header), are measured by decoding them.
        auto decoded = (*source)->DecodeToEnd();
        return decoded ? *decoded : -1;
    } catch (...) {
        return -1;
    }
}

Result<std::filesystem::path> AudioConverter::CdDevice(std::string_view driveName) const
{
    const auto drives = ListCdDrives(m_settings.cdDeviceFolder);
    const int index = conversion::FindCdDrive(driveName, drives);
    if (index < 0)
        return MakeError(ErrorKind::InvalidMedium,
                         "there is no optical drive \"" + std::string(driveName) + "\"");
    // A link to a disc image (a .cue file) is followed so that libcdio knows what it reads.
    std::error_code error;
    const std::filesystem::path device = m_settings.cdDeviceFolder / drives[size_t(index)];
    const auto resolved = std::filesystem::canonical(device, error);
    return error ? device : resolved;
}

double AudioConverter::GetCdTrackDuration(const std::string& path) const
{
    try {
        const auto track = ParseCdTrackPath(path);
        if (!track)
            return -1;
        auto device = CdDevice(track->driveName);
        if (!device)
            return -1;
        auto source = CdAudioSource::Open(*device, track->trackNumber);
        if (!source)
            return -1;
        return double((*source)->SectorCount()) / kCdSectorsPerSecond;
    } catch (...) {
        return -1;
    }
}

int AudioConverter::FindCdDrive(std::string_view driveName) const
{
    return conversion::FindCdDrive(driveName, ListCdDrives(m_settings.cdDeviceFolder));
}

bool AudioConverter::IsCdFormatWav(const std::string& path)
{
    return conversion::IsCdFormatWav(path);
}

Result<std::unique_ptr<AudioSource>> AudioConverter::OpenSource(const std::string& source,
                                                                bool dither) const
{
    if (HasCdTrackExtension(source)) {
        const auto track = ParseCdTrackPath(source);
        if (!track)
            return MakeError(ErrorKind::InvalidInput,
                             source + ": not a CD track (expected cdda://DRIVE/TrackNN.cda)");
        auto device = CdDevice(track->driveName);
        if (!device)
            return MakeError(device.GetError().kind, source + ": " + device.GetError().message);
        auto cd = CdAudioSource::Open(*device, track->trackNumber);
        if (!cd)
            return MakeError(cd.GetError().kind, source + ": " + cd.GetError().message);
        return std::unique_ptr<AudioSource>(std::move(*cd));
    }
    auto file = FfmpegAudioSource::Open(source);
    if (!file)
        return file.GetError();
    if (dither)
        (*file)->DitherTo16Bits();
    return std::unique_ptr<AudioSource>(std::move(*file));
}

SourceEnd AudioConverter::ConvertFile(const std::string& source, WavTempFolder& folder,
                                      const std::atomic<bool>& abort,
                                      const EndOfSource& onEndOfSource,
                                      const BufferDone& onBufferDone,
                                      std::optional<double> gain) const
{
    SourceEnd end;
    end.source = source;
    end.gain = gain;
    auto finish = [&]() -> SourceEnd {
        if (onEndOfSource)
            onEndOfSource(end);
        return end;
    };

    if (!IsAudioSource(source)) {
        std::string formats;
        for (const std::string& extension : AudioFileExtensions())
            formats += (formats.empty() ? "" : " ") + extension.substr(1);
        end.status = MakeError(ErrorKind::InvalidInput,
                               source + ": not an audio file (the audio formats are " + formats +
                                   " and audio-CD tracks, .cda)");
        return finish();
    }
    const bool cdTrack = HasCdTrackExtension(source);
    if (!cdTrack && !gain && conversion::IsCdFormatWav(source)) {
        end.passedThrough = true;
        end.wavPath = source;
        std::error_code error;
        const auto size = std::filesystem::file_size(source, error);
        end.dataBytes = !error && size > kCdWaveHeaderSize ? size - kCdWaveHeaderSize : 0;
        return finish();
    }

    {
        auto opened = OpenSource(source, gain.has_value());
        if (!opened) {
            end.status = opened.GetError();
            return finish();
        }
        std::unique_ptr<AudioSource> input = std::move(*opened);
        // "Track05" for a CD track, the file name without extension otherwise.
        auto created = folder.Create(std::filesystem::path(source).stem().string());
        if (!created) {
            end.status = created.GetError();
            return finish();
        }
        const std::filesystem::path output = created->path;
        const int fd = created->descriptor;

        const CdWaveHeader placeholder = EncodeCdWaveHeader(0);
        Status status = WriteAll(fd, placeholder.data(), placeholder.size(), output);
        const uint64_t expected = input->ExpectedBytes();
        uint64_t written = 0;
        bool aborted = false;
        std::optional<GainStage> gainStage;
        if (gain)
            gainStage.emplace(*gain);
        uint8_t chunk[kConversionChunkBytes];
        while (status) {
            if (abort.load(std::memory_order_relaxed)) {
                aborted = true;
                break;
            }
            auto read = input->Read(chunk);
            if (!read) {
                status = read.GetError();
                break;
            }
            if (*read == 0)
                break;
            if (written + *read > kCdWaveMaxDataBytes) {
                status = MakeError(ErrorKind::InvalidInput,
                                   source + ": too long for one WAVE file (over 6 hours)");
                break;
            }
            if (gainStage)
                gainStage->Apply(std::span<uint8_t>(chunk, *read));
            status = WriteAll(fd, chunk, *read, output);
            if (!status)
                break;
            written += *read;
            if (onBufferDone)
                onBufferDone(written, expected);
        }
        if (status)
            status = PatchHeader(fd, uint32_t(written), output);
        const Status closed = folder.Close(*created);
        if (status && !closed)
            status = closed;
        end.warning = input->Warning();
        end.dataBytes = written;
        if (!status) {
            // Half a track is no track: the file goes, the failure is reported.
            folder.Remove(output);
            end.status = status;
        } else {
            end.wavPath = output;
            if (aborted)
                end.status = MakeError(ErrorKind::Cancelled, source + ": conversion aborted");
        }
    } // the decoder is closed before the end of the source is announced
    return finish();
}

Result<Loudness> AudioConverter::MeasureLoudness(const std::string& source,
                                                 const std::atomic<bool>& abort) const
{
    if (!IsAudioSource(source))
        return MakeError(ErrorKind::InvalidInput, source + ": not an audio file");
    auto opened = OpenSource(source);
    if (!opened)
        return opened.GetError();
    LoudnessMeter meter;
    uint8_t chunk[kConversionChunkBytes];
    for (;;) {
        if (abort.load(std::memory_order_relaxed))
            return MakeError(ErrorKind::Cancelled, source + ": measuring the loudness aborted");
        auto read = (*opened)->Read(chunk);
        if (!read)
            return read.GetError();
        if (*read == 0)
            break;
        meter.Feed(std::span<const uint8_t>(chunk, *read));
    }
    return meter.Result();
}

} // namespace quillmere::conversion

#include "audio/WaveFile.h"

#include "common/ByteReader.h"
#include "common/FileRead.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::audio {

namespace {

// Reads count bytes at a file offset; false when they are not all there.
using ReadAt = std::function<bool(int64_t offset, uint8_t* out, size_t count)>;

// A WAVE file of a few minutes has three or four chunks; the bound only stops a crafted file
// from keeping the walk busy.
constexpr int kMaxChunks = 4096;

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

Result<WaveInfo> Parse(const ReadAt& readAt, int64_t fileSize)
{
    auto notWave = [](std::string why) {
        return MakeError(ErrorKind::InvalidInput, "not a WAVE file: " + std::move(why));
    };
    std::array<uint8_t, 12> riff{};
    if (fileSize < 12 || !readAt(0, riff.data(), riff.size())) {
        return notWave("shorter than a RIFF header");
    }
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        return notWave("no RIFF/WAVE signature");
    }

    WaveInfo info;
    info.fileSize = fileSize;
    bool haveFormat = false;
    int64_t position = 12;
    for (int chunk = 0; chunk < kMaxChunks && position + 8 <= fileSize; ++chunk) {
        std::array<uint8_t, 8> header{};
        if (!readAt(position, header.data(), header.size())) {
            break;
        }
        ByteReader reader(header);
        const std::string id = reader.Text(4);
        const int64_t size = reader.U32Le();
        const int64_t body = position + 8;
        if (id == "fmt ") {
            std::array<uint8_t, 16> format{};
            if (size < 16 || !readAt(body, format.data(), format.size())) {
                return notWave("format chunk too short");
            }
            ByteReader f(format);
            const uint16_t tag = f.U16Le();
            info.channels = f.U16Le();
            info.sampleRate = f.U32Le();
            f.At(14);
            info.bitsPerSample = f.U16Le();
            if (tag != kFormatPcm && tag != kFormatExtensible) {
                return MakeError(ErrorKind::InvalidInput, "WAVE file is compressed (format tag " +
                                                              std::to_string(tag) + "), not PCM");
            }
            if (tag == kFormatExtensible) {
                // WAVEFORMATEXTENSIBLE: the real format is the sub-format GUID at byte 24 of the
                // chunk, whose first two bytes are a format tag (1 for PCM, 6 for A-law, ...).
                std::array<uint8_t, 16> guid{};
                if (size < 40 || !readAt(body + 24, guid.data(), guid.size())) {
                    return notWave("extensible format chunk too short");
                }
                static constexpr std::array<uint8_t, 16> kPcmGuid = {
                    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
                if (guid != kPcmGuid) {
                    const int subFormat = guid[0] | guid[1] << 8;
                    return MakeError(ErrorKind::InvalidInput,
                                     "WAVE file is compressed (extensible, sub-format " +
                                         std::to_string(subFormat) + "), not PCM");
                }
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                return notWave("sample data before the format chunk");
            }
            info.dataOffset = body;
            // A writer that streamed the file may have left the size at 0 or FFFFFFFFh; the
            // samples then run to the end of the file. A size beyond the file is cut to it.
            const int64_t available = fileSize - body;
            info.dataBytes = (size == 0 || size > available) ? available : size;
            if (info.channels != 2 || info.sampleRate != 44100 || info.bitsPerSample != 16) {
                return MakeError(ErrorKind::InvalidInput,
                                 "WAVE file is " + std::to_string(info.sampleRate) + " Hz, " +
                                     std::to_string(info.bitsPerSample) + " bits, " +
                                     std::to_string(info.channels) +
                                     " channels; an audio CD needs 44100 Hz, 16 bits, 2 channels");
            }
            return info;
        }
        position = body + size + (size & 1); // RIFF chunks are padded to an even length
    }
    return notWave(haveFormat ? "no data chunk" : "no format chunk");
}

} // namespace

Result<WaveInfo> ParseWaveHeader(const uint8_t* bytes, size_t length, int64_t fileSize)
{
    return Parse(
        [bytes, length](int64_t offset, uint8_t* out, size_t count) {
            if (offset < 0 || static_cast<uint64_t>(offset) + count > length) {
                return false;
            }
            std::memcpy(out, bytes + offset, count);
            return true;
        },
        fileSize);
}

Result<WaveInfo> InspectWaveFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return MakeError(ErrorKind::Io, "cannot open " + path + ": " + std::strerror(errno));
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return MakeError(ErrorKind::InvalidInput, path + " is not a regular file");
    }
    auto result = Parse(
        [fd](int64_t offset, uint8_t* out, size_t count) {
            return ReadFullyAt(fd, out, count, offset);
        },
        st.st_size);
    ::close(fd);
    if (!result) {
        return MakeError(result.GetError().kind, path + ": " + result.GetError().message);
    }
    return result;
}

} // namespace quillmere::audio

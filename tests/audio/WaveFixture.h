#pragma once
// Writes WAVE files for the audio tests: a tone or a counter pattern of 16-bit stereo samples,
// with optional chunks before and after the samples.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace quillmere::audio::testing {

struct WaveSpec
{
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 16;
    uint16_t formatTag = 1;
    uint32_t formatChunkBytes = 16;        // 16 or 18 (with cbSize)
    std::vector<std::string> chunksBefore; // ids of filler chunks between "fmt " and "data"
    bool trailingList = false;             // a LIST chunk after the samples
    bool streamedSize = false;             // data chunk size left at 0
    uint16_t subFormat = 1; // format tag FFFEh: the sub-format GUID's tag (1 PCM, 6 A-law)
};

inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

inline std::vector<uint8_t> WaveBytes(const std::vector<uint8_t>& samples,
                                      const WaveSpec& spec = {})
{
    std::vector<uint8_t> body;
    body.insert(body.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    const bool extensible = spec.formatTag == 0xFFFE;
    PutLe(body, extensible ? 40 : spec.formatChunkBytes, 4);
    PutLe(body, spec.formatTag, 2);
    PutLe(body, spec.channels, 2);
    PutLe(body, spec.sampleRate, 4);
    PutLe(body, spec.sampleRate * spec.channels * spec.bitsPerSample / 8, 4);
    PutLe(body, spec.channels * spec.bitsPerSample / 8, 2);
    PutLe(body, spec.bitsPerSample, 2);
    if (extensible) {
        PutLe(body, 22, 2);                 // cbSize
        PutLe(body, spec.bitsPerSample, 2); // valid bits
        PutLe(body, 3, 4);                  // front left and right
        PutLe(body, spec.subFormat, 2);
        body.insert(body.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00,
                                 0x38, 0x9B, 0x71});
    }
    for (uint32_t i = 16; !extensible && i < spec.formatChunkBytes; ++i) {
        body.push_back(0);
    }
    for (const std::string& id : spec.chunksBefore) {
        body.insert(body.end(), id.begin(), id.end());
        PutLe(body, 5, 4); // odd length: the reader must skip the pad byte
        body.insert(body.end(), {'x', 'x', 'x', 'x', 'x', 0});
    }
    body.insert(body.end(), {'d', 'a', 't', 'a'});
    PutLe(body, spec.streamedSize ? 0 : static_cast<uint32_t>(samples.size()), 4);
    body.insert(body.end(), samples.begin(), samples.end());
    if (spec.trailingList) {
        if (samples.size() & 1) {
            body.push_back(0);
        }
        body.insert(body.end(), {'L', 'I', 'S', 'T'});
        PutLe(body, 8, 4);
        body.insert(body.end(), {'I', 'N', 'F', 'O', 'J', 'U', 'N', 'K'});
    }
    std::vector<uint8_t> file{'R', 'I', 'F', 'F'};
    PutLe(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A sine tone of the given frequency, the same on both channels, frames × 588 sample pairs
// plus extraBytes of further samples (to make a partial last frame).
inline std::vector<uint8_t> ToneSamples(double frequency, int64_t frames, int64_t extraBytes = 0)
{
    const int64_t bytes = frames * 2352 + extraBytes;
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    for (int64_t i = 0; i + 1 < bytes; i += 2) {
        const int64_t sample = i / 4;
        const auto value = static_cast<int16_t>(
            12000.0 * std::sin(2.0 * M_PI * frequency * static_cast<double>(sample) / 44100.0));
        out[i] = static_cast<uint8_t>(value & 0xFF);
        out[i + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-audio-XXXXXX");
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        m_path = mkdtemp(buffer.data());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace quillmere::audio::testing

/*
 * Gives a test a folder of its own, lets it fill the folder through ffmpeg or with raw bytes, and
 * turns files back into samples that can be measured. TempDir owns the folder for its lifetime,
 * and paths made with its / operator go through Quote before they join an Ffmpeg argument string.
 * ReadBytes and S16 lead from a file to samples, and Compare rates two such streams.
 */
#pragma once
// Helpers of the conversion tests: a temporary folder per test, sources made with the ffmpeg
// command, and comparison of 16-bit sample streams.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace quillmere::conversion::testing {

class TempDir
{
public:
    TempDir()
    {
        // An unset and an empty TMPDIR both fall back to /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/conversion-XXXXXX";
        // mkdtemp replaces the six X in place, so it needs a writable copy that ends in a null
        // character.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = name.data();
    }
    ~TempDir()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Ffmpeg's command goes through a shell, where the quotes hold a path with spaces together. The
// path must not contain a single quote itself.
inline std::string Quote(const std::filesystem::path& path)
{
    std::string quoted(1, '\'');
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

// Runs ffmpeg quietly with the arguments; true when it succeeded.
inline bool Ffmpeg(const std::string& arguments)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Joins little-endian byte pairs, so FF FF becomes -1. An odd last byte is dropped: 5 bytes give 2
// samples.
inline std::vector<int16_t> S16(const uint8_t* data, size_t bytes)
{
    std::vector<int16_t> samples(bytes / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(data[2 * i] | (data[2 * i + 1] << 8)));
    return samples;
}

struct Difference
{
    // In stereo pairs, not in single samples.
    size_t frameCountDifference = 0;
    int maxAbsolute = 0;
    double snrDb = 0; // reference power over error power, on the common length
};

// Both interleaved stereo.
inline Difference Compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference)
{
    Difference d;
    const size_t frames = std::min(ours.size(), reference.size()) / 2;
    d.frameCountDifference = (ours.size() > reference.size() ? ours.size() - reference.size()
                                                             : reference.size() - ours.size()) /
                             2;
    double signal = 0, error = 0;
    for (size_t i = 0; i < frames * 2; ++i) {
        const double diff = double(ours[i]) - double(reference[i]);
        signal += double(reference[i]) * reference[i];
        error += diff * diff;
        d.maxAbsolute = std::max(d.maxAbsolute, int(std::abs(diff)));
    }
    // Equal streams would divide by zero and get 200 dB instead. Otherwise a power ratio of
    // 1000000 gives 60 dB.
    d.snrDb = error == 0 ? 200.0 : 10.0 * std::log10(signal / error);
    return d;
}

} // namespace quillmere::conversion::testing

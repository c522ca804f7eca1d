#pragma once
// Sector access to an image file for the session reader and for byte comparisons in tests.

#include "image/SessionImport.h"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace quillmere::test {

class ImageFileReader
{
public:
    explicit ImageFileReader(const std::filesystem::path& path)
        : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~ImageFileReader()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ImageFileReader(const ImageFileReader&) = delete;
    ImageFileReader& operator=(const ImageFileReader&) = delete;

    bool Ok() const { return m_fd >= 0; }

    bool ReadSector(uint32_t sector, std::span<uint8_t> out) const
    {
        return out.size() >= 2048 && pread(m_fd, out.data(), 2048, off_t(sector) * 2048) == 2048;
    }

    image::ReadSectorFunction Function() const
    {
        return [this](uint32_t sector, std::span<uint8_t> out) { return ReadSector(sector, out); };
    }

    // `size` bytes from the start of `sector`; short when the image ends first.
    std::vector<uint8_t> ReadBytes(uint32_t sector, uint64_t size) const
    {
        std::vector<uint8_t> bytes(size);
        const ssize_t got = pread(m_fd, bytes.data(), size, off_t(sector) * 2048);
        bytes.resize(got < 0 ? 0 : size_t(got));
        return bytes;
    }

private:
    int m_fd;
};

} // namespace quillmere::test

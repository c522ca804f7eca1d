#pragma once
// The recorded blocks of the medium, kept in one sparse file: a block costs disk space only once
// it has been written, so a blank 25 GB disc takes nothing and a 4 GB image takes 4 GB.

#include "common/Result.h"

#include <cstdint>
#include <span>
#include <string>

namespace quillmere::vdrive {

class SectorStore
{
public:
    SectorStore() = default;
    ~SectorStore();
    SectorStore(const SectorStore&) = delete;
    SectorStore& operator=(const SectorStore&) = delete;

    Status Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    Status Write(uint64_t offset, std::span<const uint8_t> bytes);
    // Bytes never written read as zeros.
    Status Read(uint64_t offset, std::span<uint8_t> bytes) const;
    // Forgets everything (the file keeps its name and becomes empty).
    Status Clear();
    // Forgets a range; what lies in it reads as zeros again.
    Status Discard(uint64_t offset, uint64_t length);
    // Bytes of disk the file occupies.
    uint64_t AllocatedBytes() const;

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace quillmere::vdrive

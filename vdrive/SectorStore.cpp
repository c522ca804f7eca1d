/*
 * Maps byte ranges of the medium onto one file through positioned reads and writes, so no file
 * offset is shared between calls. Open must succeed before data can be moved; failed system calls
 * come back as I/O errors carrying the path. Space is given back by shortening the file or
 * punching holes, and Read fills whatever lies past the end with zeros.
 */
#include "SectorStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::vdrive {

namespace {

// Call it straight after the failed system call, as errno may be overwritten by the next one.
Error IoError(const std::string& what, const std::string& path)
{
    return MakeError(ErrorKind::Io, what + " " + path + ": " + std::strerror(errno));
}

} // namespace

SectorStore::~SectorStore()
{
    Close();
}

Status SectorStore::Open(const std::string& path)
{
    Close();
    // There is no O_TRUNC, so blocks recorded earlier survive a reopen.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return IoError("cannot open the medium store", path);
    m_path = path;
    return {};
}

void SectorStore::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting the descriptor makes a second Close harmless, as when Open or the destructor calls
    // it again.
    m_fd = -1;
}

Status SectorStore::Write(uint64_t offset, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // pwrite may take only part of the data, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t n =
            ::pwrite(m_fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return IoError("cannot write the medium store", m_path);
        done += size_t(n);
    }
    return {};
}

Status SectorStore::Read(uint64_t offset, std::span<uint8_t> bytes) const
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(m_fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return IoError("cannot read the medium store", m_path);
        if (n == 0)
            break;
        done += size_t(n);
    }
    // Reached after a full read, with nothing left to clear, or at the end of the file, where the
    // rest becomes zeros.
    std::memset(bytes.data() + done, 0, bytes.size() - done);
    return {};
}

Status SectorStore::Clear()
{
    if (::ftruncate(m_fd, 0) != 0)
        return IoError("cannot empty the medium store", m_path);
    return {};
}

Status SectorStore::Discard(uint64_t offset, uint64_t length)
{
    struct stat info
    {
    };
    if (::fstat(m_fd, &info) != 0)
        return IoError("cannot inspect the medium store", m_path);
    const uint64_t size = uint64_t(info.st_size);
    if (offset >= size)
        return {};
    // A range reaching the end is cut off: in a 10000-byte file, discarding 5000 bytes from 6000
    // leaves 6000.
    if (offset + length >= size) {
        if (::ftruncate(m_fd, off_t(offset)) != 0)
            return IoError("cannot shorten the medium store", m_path);
        return {};
    }
    if (::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset),
                    off_t(length)) == 0)
        return {};
    // A file system without hole punching: write zeros instead.
    static const uint8_t kZeros[65536] = {};
    for (uint64_t done = 0; done < length;) {
        // A length of 100000 goes out as 65536 and then 34464 bytes.
        const uint64_t piece = std::min<uint64_t>(sizeof kZeros, length - done);
        if (auto status = Write(offset + done, std::span(kZeros, piece)); !status)
            return status;
        done += piece;
    }
    return {};
}

uint64_t SectorStore::AllocatedBytes() const
{
    struct stat info
    {
    };
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return 0;
    // st_blocks counts 512-byte units whatever the file system's block size, so holes are not
    // included.
    return uint64_t(info.st_blocks) * 512;
}

} // namespace quillmere::vdrive

/*
 * Reads whole files under a shared advisory lock and replaces files in one step. For a read,
 * ReadOnce makes a single try and hands back an errno with the name of the failing step;
 * ReadWholeFile repeats it as the policy says and turns the last failure into an error. A write
 * fills a temporary file beside the target, flushes and closes it, and only then renames it over
 * the target.
 */
#include "TableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillmere {
namespace {

std::string Describe(const std::filesystem::path& path, const char* step, int error)
{
    return std::string(step) + " " + path.string() + ": " + std::strerror(error);
}

// Owns one descriptor, so every early return closes it. Copying is deleted because two owners
// would close the same number twice.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// One attempt; returns 0 on success or the errno of the failing step.
int ReadOnce(const std::filesystem::path& path, std::vector<uint8_t>& out, const char*& step)
{
    step = "cannot open";
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return errno;
    step = "is locked by another process:";
    // LOCK_NB makes flock fail at once instead of blocking, so the retry loop keeps control and
    // can run its callback between attempts.
    if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0)
        return errno;
    step = "cannot read";
    struct stat info
    {
    };
    if (::fstat(fd.Get(), &info) != 0)
        return errno;
    // Opening a folder read-only succeeds, so it has to be caught here. EISDIR stands for any
    // non-regular file and makes ReadWholeFile stop retrying.
    if (!S_ISREG(info.st_mode))
        return EISDIR;
    out.clear();
    // The size is only a hint for the allocation; the loop below reads until read returns 0.
    out.reserve(size_t(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        out.insert(out.end(), chunk, chunk + got);
    }
    return 0;
}

} // namespace

Result<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                           const ReadRetryPolicy& policy)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return MakeError(ErrorKind::InvalidInput, path.string() + " does not exist");
    std::vector<uint8_t> bytes;
    const char* step = "";
    int error = 0;
    const int attempts = policy.attempts < 1 ? 1 : policy.attempts;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        error = ReadOnce(path, bytes, step);
        if (error == 0)
            return bytes;
        if (error == ENOENT || error == EISDIR)
            break;
        if (attempt < attempts) {
            if (policy.betweenAttempts)
                policy.betweenAttempts();
            std::this_thread::sleep_for(policy.delay);
        }
    }
    return MakeError(ErrorKind::Io, Describe(path, step, error));
}

Status WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::error_code ec;
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return MakeError(ErrorKind::Io,
                         "cannot create folder " + folder.string() + ": " + ec.message());
    // In the target's own folder, because rename cannot cross file systems: data/list.tbl gives
    // data/.list.tbl.XXXXXX, and mkstemp fills in the X characters.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    Descriptor fd(::mkstemp(pattern.data()));
    if (fd.Get() < 0)
        return MakeError(ErrorKind::Io,
                         Describe(path, "cannot create a temporary file beside", errno));
    const std::filesystem::path temporary = pattern;
    // Callers pass errno as an argument, so its value is taken before unlink can change it.
    auto fail = [&](const char* step, int error) -> Status {
        ::unlink(temporary.c_str());
        return MakeError(ErrorKind::Io, Describe(path, step, error));
    };
    // Keep the permissions of the file being replaced; a new file gets the usual 0666 & ~umask.
    struct stat existing
    {
    };
    if (::stat(path.c_str(), &existing) == 0) {
        ::fchmod(fd.Get(), existing.st_mode & 07777);
    } else {
        // The mask can only be read by setting it, so it is put back at once.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd.Get(), 0666 & ~mask);
    }
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = ::write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write", errno);
        }
        // A write may take fewer bytes than asked for; the loop continues after those taken.
        written += size_t(put);
    }
    if (::fsync(fd.Get()) != 0)
        return fail("cannot flush", errno);
    // Closed by hand to see a late write error; Release leaves -1 behind, so the destructor does
    // not close again.
    if (::close(fd.Release()) != 0)
        return fail("cannot close", errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail("cannot replace", errno);
    return {};
}

Status WriteFileAtomically(const std::filesystem::path& path, std::string_view text)
{
    return WriteFileAtomically(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

} // namespace quillmere

#include "TableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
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
int ReadOnce(const std::filesystem::path& path, uint64_t maxBytes, std::vector<uint8_t>& out,
             const char*& step)
{
    step = "cannot open";
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return errno;
    step = "is locked by another process:";
    if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0)
        return errno;
    step = "cannot read";
    struct stat info
    {
    };
    if (::fstat(fd.Get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EISDIR;
    step = "is too long:";
    if (uint64_t(info.st_size) > maxBytes)
        return EFBIG;
    step = "cannot read";
    out.clear();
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
        if (out.size() + size_t(got) > maxBytes) { // grew while being read
            step = "is too long:";
            return EFBIG;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    return 0;
}

// Creates ".NAME.XXXXXX" in folder with mode 0666, which the system reduces by the umask: the
// mask is never read or changed, since another thread may be creating a file meanwhile.
int CreateTemporaryBeside(const std::filesystem::path& folder, const std::string& name,
                          std::filesystem::path& created)
{
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'X');
        for (char& c : suffix)
            c = kLetters[random() % (sizeof kLetters - 1)];
        created = folder / ("." + name + "." + suffix);
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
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
        error = ReadOnce(path, policy.maxBytes, bytes, step);
        if (error == 0)
            return bytes;
        if (error == EFBIG)
            return MakeError(ErrorKind::InvalidInput,
                             path.string() + " is longer than " +
                                 std::to_string(policy.maxBytes) + " bytes");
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
    std::filesystem::path temporary;
    Descriptor fd(CreateTemporaryBeside(folder, path.filename().string(), temporary));
    if (fd.Get() < 0)
        return MakeError(ErrorKind::Io,
                         Describe(path, "cannot create a temporary file beside", errno));
    auto fail = [&](const char* step, int error) -> Status {
        ::unlink(temporary.c_str());
        return MakeError(ErrorKind::Io, Describe(path, step, error));
    };
    // Keep the permissions of the file being replaced; a new file has the usual 0666 & ~umask
    // from its creation.
    struct stat existing
    {
    };
    if (::stat(path.c_str(), &existing) == 0)
        ::fchmod(fd.Get(), existing.st_mode & 07777);
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = ::write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write", errno);
        }
        written += size_t(put);
    }
    if (::fsync(fd.Get()) != 0)
        return fail("cannot flush", errno);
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

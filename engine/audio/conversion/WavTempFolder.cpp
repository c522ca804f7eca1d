/*
 * Hands out open descriptors for output files under names not yet in use, and later deletes a file
 * only while it still matches the snapshot kept of it. Create records the empty file, the caller
 * writes through the descriptor, and Close replaces the snapshot with the final state. Remove and
 * DeleteCreatedFiles compare against that snapshot, so once data was written Close has to come
 * first or the file is left in place. A mutex guards the record list these calls share.
 */
#include "WavTempFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::conversion {

namespace {

// The longest suffix takes 12 bytes, which leaves 243 for the stem; raising kMaxAttempts to six
// digits would need a longer suffix here.
constexpr size_t kMaxStemBytes = 255 - std::char_traits<char>::length(" (99999).wav");
constexpr int kMaxAttempts = 99999;

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string OutputStem(std::string_view stem)
{
    if (stem.empty())
        return "track";
    if (stem.size() <= kMaxStemBytes)
        return std::string(stem);
    size_t cut = kMaxStemBytes;
    // stem[cut] is the first byte dropped. If it continues a character, the cut moves back to that
    // character's lead byte: with a three-byte character at 242 to 244, cut goes from 243 to 242
    // and the whole character is left out.
    while (cut > 0 && IsUtf8Continuation(stem[cut]))
        --cut;
    return std::string(stem.substr(0, cut));
}

WavTempFolder::WavTempFolder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

Result<CreatedWav> WavTempFolder::Create(std::string_view stem)
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error)
        return MakeError(ErrorKind::Io,
                         m_folder.string() +
                             ": the WAVE folder cannot be created: " + error.message());
    const std::string base = OutputStem(stem);
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        const std::string name =
            attempt == 1 ? base + ".wav" : base + " (" + std::to_string(attempt) + ").wav";
        std::filesystem::path path = m_folder / name;
        // O_EXCL makes the test for an existing name and the creation one step, so two callers
        // cannot both get the same file. Only EEXIST moves on to the next number.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return MakeError(ErrorKind::Io,
                             path.string() + ": cannot be created: " + std::strerror(errno));
        }
        struct stat info
        {
        };
        if (::fstat(fd, &info) != 0) {
            // close and unlink may overwrite errno, so it is kept for the message.
            const int saved = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return MakeError(ErrorKind::Io, path.string() + ": " + std::strerror(saved));
        }
        std::lock_guard lock(m_mutex);
        // Describe copies the path, so this has to precede the move in the return below.
        m_created.push_back(Describe(path, info));
        return CreatedWav{std::move(path), fd};
    }
    return MakeError(ErrorKind::Io, (m_folder / base).string() +
                                        ".wav: every numbered variant of the name is taken");
}

WavTempFolder::Record WavTempFolder::Describe(const std::filesystem::path& path,
                                              const struct stat& info)
{
    return Record{path, uint64_t(info.st_dev), uint64_t(info.st_ino), uint64_t(info.st_size),
                  int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

bool WavTempFolder::StillOurs(const Record& record)
{
    // Inode numbers are reused at once on many file systems, so they alone do not tell a file
    // the user put in place of ours.
    struct stat info
    {
    };
    // lstat does not follow a symbolic link, so a link put at this path fails the regular-file
    // test.
    if (::lstat(record.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const Record now = Describe(record.path, info);
    return now.device == record.device && now.inode == record.inode && now.size == record.size &&
           now.changedNanoseconds == record.changedNanoseconds;
}

Status WavTempFolder::Close(const CreatedWav& file)
{
    struct stat info
    {
    };
    // The descriptor can be queried only before it is closed. If fstat fails, the record from
    // Create stays as it was.
    const bool described = ::fstat(file.descriptor, &info) == 0;
    const int closed = ::close(file.descriptor);
    const int saved = errno;
    if (described) {
        std::lock_guard lock(m_mutex);
        for (auto& record : m_created)
            if (record.path == file.path)
                record = Describe(file.path, info);
    }
    if (closed != 0)
        return MakeError(ErrorKind::Io,
                         file.path.string() + ": closing failed: " + std::strerror(saved));
    return {};
}

bool WavTempFolder::Remove(const std::filesystem::path& path)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_created.begin(); it != m_created.end(); ++it) {
        if (it->path != path)
            continue;
        const bool removed = StillOurs(*it) && ::unlink(it->path.c_str()) == 0;
        // The record goes even when the file was kept, so a second Remove of the same path returns
        // false.
        m_created.erase(it);
        return removed;
    }
    return false;
}

size_t WavTempFolder::DeleteCreatedFiles()
{
    std::lock_guard lock(m_mutex);
    size_t deleted = 0;
    for (const auto& record : m_created)
        if (StillOurs(record) && ::unlink(record.path.c_str()) == 0)
            ++deleted;
    m_created.clear();
    return deleted;
}

std::vector<std::filesystem::path> WavTempFolder::CreatedFiles() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::filesystem::path> paths;
    for (const auto& record : m_created)
        paths.push_back(record.path);
    return paths;
}

} // namespace quillmere::conversion

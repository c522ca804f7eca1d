/*
 * Hashes a list of files on a background thread and hands the digests out by index. Run works
 * through the paths in order and publishes one result after another under the mutex; Get blocks
 * until the wanted one is there.
 */
#include "recorder/SourceDigests.h"

#include "recorder/MD5Stream.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace quillmere::recorder {
namespace {

constexpr size_t kPiece = 65536;

} // namespace

std::string SourceDigest(const std::string& path, uint8_t* buffer, const std::atomic<bool>& abort)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kNoDigest;
    TMD5Stream md5;
    for (;;) {
        size_t got = 0;
        // A read may return less than asked for, so the piece is filled until it is full or the
        // file ends; an interrupted read is repeated.
        while (got < kPiece) {
            const ssize_t n = read(fd, buffer + got, kPiece - got);
            if (n > 0) {
                got += size_t(n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                close(fd);
                return kNoDigest;
            }
        }
        md5.Write({buffer, got});
        // A piece shorter than 64 KiB, possibly empty, ends the file.
        if (got < kPiece)
            break;
        if (abort) {
            close(fd);
            return {};
        }
    }
    close(fd);
    return md5.FinishText();
}

SourceDigests::SourceDigests(std::vector<std::string> paths, const std::atomic<bool>& abort)
    : m_paths(std::move(paths)), m_digests(m_paths.size()), m_abort(abort)
{
    // Started in the body, when the members Run uses are initialised.
    m_thread = std::thread([this] { Run(); });
}

SourceDigests::~SourceDigests()
{
    // Skips the items not yet begun; a file already being hashed runs on unless the abort flag is
    // set.
    m_stop = true;
    m_thread.join();
}

void SourceDigests::Run()
{
    auto buffer = std::make_unique<uint8_t[]>(kPiece);
    for (size_t k = 0; k < m_paths.size(); ++k) {
        std::string digest;
        // A skipped item still gets an empty digest and is counted as done, so a waiting Get
        // returns.
        if (!m_paths[k].empty() && !m_stop && !m_abort)
            digest = SourceDigest(m_paths[k], buffer.get(), m_abort);
        std::lock_guard lock(m_mutex);
        m_digests[k] = std::move(digest);
        m_done = k + 1;
        m_changed.notify_all();
    }
}

std::string SourceDigests::Get(size_t k)
{
    std::unique_lock lock(m_mutex);
    // k must be below the number of paths, or the wait never ends.
    m_changed.wait(lock, [&] { return m_done > k; });
    return m_digests[k];
}

} // namespace quillmere::recorder

#include "recorder/SourceDigests.h"

#include "recorder/MD5Stream.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillmere::recorder {
namespace {

// Large pieces keep the hand-overs few; six of them let the reader run ahead over small files.
constexpr size_t kPieceBytes = 1 << 20;
constexpr size_t kPieces = 6;

// Fills buffer from fd; the bytes read, or -1 on a read error.
ssize_t ReadFull(int fd, uint8_t* buffer, size_t capacity)
{
    size_t got = 0;
    while (got < capacity) {
        const ssize_t n = ::read(fd, buffer + got, capacity - got);
        if (n > 0)
            got += size_t(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            return -1;
    }
    return ssize_t(got);
}

} // namespace

SourceDigests::SourceDigests(std::vector<std::string> paths, const std::atomic<bool>& abort)
    : m_paths(std::move(paths)), m_digests(m_paths.size()), m_abort(abort),
      m_pieces(kPieces, kPieceBytes)
{
    m_digester = std::thread([this] { Digest(); });
    m_reader = std::thread([this] { Read(); });
}

SourceDigests::~SourceDigests()
{
    m_stop = true;
    m_pieces.Stop();
    m_reader.join();
    m_digester.join();
}

void SourceDigests::Read()
{
    for (size_t item = 0; item < m_paths.size() && !Stopping(); ++item)
        if (!m_paths[item].empty() && !ReadFile(item))
            break;
    m_pieces.Finish();
}

// Hands the file on in pieces, the last one marked; false when stopped halfway.
bool SourceDigests::ReadFile(size_t item)
{
    const int fd = ::open(m_paths[item].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    for (;;) {
        std::unique_ptr<TReadPiece> piece = m_pieces.TakeFree();
        if (!piece || Stopping()) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        piece->item = item;
        const ssize_t got = fd >= 0 ? ReadFull(fd, piece->data.get(), piece->capacity) : -1;
        piece->failed = got < 0;
        piece->size = got < 0 ? 0 : size_t(got);
        // A piece shorter than the buffer, possibly empty, ends the file.
        piece->last = piece->failed || piece->size < piece->capacity;
        const bool last = piece->last;
        m_pieces.PutFilled(std::move(piece));
        if (last)
            break;
    }
    if (fd >= 0)
        ::close(fd);
    return true;
}

void SourceDigests::Digest()
{
    TMD5Stream md5;
    while (std::unique_ptr<TReadPiece> piece = m_pieces.TakeFilled()) {
        if (!piece->failed)
            md5.Write({piece->data.get(), piece->size});
        if (piece->last) {
            std::string digest = piece->failed ? std::string(kNoDigest) : md5.FinishText();
            md5.Reset();
            std::lock_guard lock(m_mutex);
            // Items before this one without a piece were not read: their digests stay empty.
            m_digests[piece->item] = std::move(digest);
            m_done = piece->item + 1;
            m_changed.notify_all();
        }
        m_pieces.GiveBack(std::move(piece));
    }
    // Stopped or through: whatever is left has no digest.
    std::lock_guard lock(m_mutex);
    m_done = m_paths.size();
    m_changed.notify_all();
}

std::string SourceDigests::Get(size_t k)
{
    std::unique_lock lock(m_mutex);
    // k must be below the number of paths, or the wait never ends.
    m_changed.wait(lock, [&] { return m_done > k; });
    return m_digests[k];
}

} // namespace quillmere::recorder

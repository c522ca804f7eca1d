#include "image/OpenAhead.h"

#include "image/EngineTypes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillmere::image {

namespace {

// Files held open ahead of the producer; small enough to stay far below the descriptor limit.
constexpr size_t kFilesAhead = 32;
// How much of each file the kernel is asked to read ahead.
constexpr uint64_t kReadAheadBytes = 1u << 20;

} // namespace

TOpenAhead::TOpenAhead(std::vector<Source> sources) : m_sources(std::move(sources))
{
    if (!m_sources.empty())
        m_thread = std::thread([this] { Run(); });
}

TOpenAhead::~TOpenAhead()
{
    {
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    for (const Opened& opened : m_ready)
        if (opened.fd >= 0)
            ::close(opened.fd);
}

void TOpenAhead::Run()
{
    for (size_t index = 0; index < m_sources.size(); ++index) {
        {
            std::unique_lock guard(m_lock);
            m_changed.wait(guard, [&] { return m_stop || m_ready.size() < kFilesAhead; });
            if (m_stop)
                return;
        }
        const Source& source = m_sources[index];
        const std::string path = source.entry->SourcePath();
        Opened opened{::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0};
        if (opened.fd < 0) {
            opened.error = errno;
        } else {
            ::posix_fadvise(opened.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            ::posix_fadvise(opened.fd, 0, off_t(std::min(source.size, kReadAheadBytes)),
                            POSIX_FADV_WILLNEED);
        }
        {
            std::lock_guard guard(m_lock);
            m_ready.push_back(opened);
        }
        m_changed.notify_all();
    }
}

int TOpenAhead::Take(int& error)
{
    error = 0;
    std::unique_lock guard(m_lock);
    if (m_taken == m_sources.size())
        return -1;
    m_changed.wait(guard, [&] { return !m_ready.empty(); });
    const Opened opened = m_ready.front();
    m_ready.pop_front();
    ++m_taken;
    guard.unlock();
    m_changed.notify_all();
    error = opened.error;
    return opened.fd;
}

} // namespace quillmere::image

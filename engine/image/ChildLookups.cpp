#include "image/ChildLookups.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <system_error>

namespace quillmere::image {

namespace {

constexpr size_t kHelpers = 3;
constexpr size_t kChunk = 64;

} // namespace

TChildLookups::TChildLookups(int folderFd, const TFolderNames& names, bool follow)
    : m_folderFd(folderFd), m_names(names), m_flags(follow ? 0 : AT_SYMLINK_NOFOLLOW)
{
    Start(0);
    Finish();
    if (m_names.size() > kBatch)
        Start(1);
}

TChildLookups::~TChildLookups()
{
    Finish();
}

void TChildLookups::Start(size_t batch)
{
    const size_t begin = batch * kBatch;
    const size_t end = std::min(begin + kBatch, m_names.size());
    std::vector<Lookup>& buffer = m_buffers[batch % 2];
    buffer.resize(end - begin);
    // The helpers share the batch in small chunks, so that a slow lookup holds up none of them.
    auto next = std::make_shared<std::atomic<size_t>>(begin);
    const size_t helpers = std::min(kHelpers, (end - begin + kChunk - 1) / kChunk);
    auto work = [this, next, begin, end, &buffer] {
        for (;;) {
            const size_t first = next->fetch_add(kChunk);
            if (first >= end)
                return;
            for (size_t index = first; index < std::min(first + kChunk, end); ++index) {
                Lookup& lookup = buffer[index - begin];
                lookup.result =
                    ::fstatat(m_folderFd, m_names.CString(index), &lookup.info, m_flags);
                lookup.error = lookup.result == 0 ? 0 : errno;
            }
        }
    };
    try {
        for (size_t i = 0; i < helpers; ++i)
            m_helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Out of threads: the helpers started share the batch, or the walk's thread does it.
        if (m_helpers.empty())
            work();
    }
}

void TChildLookups::Finish()
{
    for (auto& helper : m_helpers)
        helper.join();
    m_helpers.clear();
}

const TChildLookups::Lookup& TChildLookups::At(size_t index)
{
    const size_t batch = index / kBatch;
    if (batch != m_current) {
        // The walk reached the batch the helpers were given: wait for it, and start the next.
        Finish();
        if (batch != m_current + 1) {
            Start(batch);
            Finish();
        }
        m_current = batch;
        if ((batch + 1) * kBatch < m_names.size())
            Start(batch + 1);
    }
    return m_buffers[batch % 2][index - batch * kBatch];
}

} // namespace quillmere::image

#include "image/EntryStore.h"

#include <algorithm>

namespace quillmere::image {

namespace {

// Chunks grow from a few entries (a compilation of a handful of files stays small) to this.
constexpr size_t kLargestChunk = 1024;

} // namespace

TFileEntry& TEntryStore::Create()
{
    if (m_lastUsed == m_lastSize) {
        m_lastSize = std::min(kLargestChunk, std::max<size_t>(16, m_lastSize * 2));
        m_chunks.push_back(std::make_unique<TFileEntry[]>(m_lastSize));
        m_lastUsed = 0;
    }
    m_created.fetch_add(1, std::memory_order_relaxed);
    return m_chunks.back()[m_lastUsed++];
}

void TEntryStore::Clear()
{
    m_chunks.clear();
    m_texts.Clear();
    m_lastSize = 0;
    m_lastUsed = 0;
    m_created = 0;
}

} // namespace quillmere::image

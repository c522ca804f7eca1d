#pragma once
// The entries of a compilation and their names, made in chunks: a large tree pays neither an
// allocation per file nor one release per file when it goes. An entry keeps its address until
// the store is cleared.

#include "image/EngineTypes.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace quillmere::image {

class TEntryStore
{
public:
    TEntryStore() = default;
    TEntryStore(TEntryStore&& other) noexcept
        : m_chunks(std::move(other.m_chunks)), m_lastSize(other.m_lastSize),
          m_lastUsed(other.m_lastUsed), m_created(other.m_created.load()),
          m_texts(std::move(other.m_texts))
    {
        other.Clear();
    }
    // A default entry.
    TFileEntry& Create();
    // Entries handed out since the store was cleared; other threads may ask while a walk adds.
    size_t Created() const { return m_created.load(std::memory_order_relaxed); }
    // Where the entries' long names and identifiers are kept.
    TTextArena& Texts() { return m_texts; }
    void Clear();

private:
    std::vector<std::unique_ptr<TFileEntry[]>> m_chunks;
    size_t m_lastSize = 0; // entries the last chunk holds
    size_t m_lastUsed = 0; // of which are handed out
    std::atomic<size_t> m_created{0};
    TTextArena m_texts;
};

} // namespace quillmere::image

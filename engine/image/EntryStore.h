#pragma once
// The entries of a compilation and their names, made in chunks: a large tree pays neither an
// allocation per file nor one release per file when it goes. An entry keeps its address until
// the store is cleared.

#include "image/EngineTypes.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace quillmere::image {

class TEntryStore
{
public:
    // A default entry.
    TFileEntry& Create();
    // Where the entries' long names and identifiers are kept.
    TTextArena& Texts() { return m_texts; }
    void Clear();

private:
    std::vector<std::unique_ptr<TFileEntry[]>> m_chunks;
    size_t m_lastSize = 0; // entries the last chunk holds
    size_t m_lastUsed = 0; // of which are handed out
    TTextArena m_texts;
};

} // namespace quillmere::image

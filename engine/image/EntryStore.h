#pragma once
// The entries of a compilation, made in chunks: a large tree pays neither an allocation per
// file nor one release per file when it goes. An entry keeps its address until the store is
// cleared.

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
    void Clear();

private:
    std::vector<std::unique_ptr<TFileEntry[]>> m_chunks;
    size_t m_lastSize = 0; // entries the last chunk holds
    size_t m_lastUsed = 0; // of which are handed out
};

} // namespace quillmere::image

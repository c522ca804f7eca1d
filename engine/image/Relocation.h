#pragma once
// Directories deeper than ISO 9660's eight levels, moved for strict readers (RRIP 1.12 4.1.5).
// In the primary tree with Rock Ridge, a directory that would stand on the ninth level moves
// into "rr_moved" in the root: a file record with a CL entry keeps its place, the moved
// directory's record in rr_moved carries RE and its ".." record PL. Joliet and UDF keep the
// real tree, and so do Rock Ridge readers, which follow CL and hide RE.

#include "image/EngineState.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillmere::image {

struct TRelocation
{
    TDirEntry moved;       // rr_moved, in the root of the primary tree only
    TFileEntry movedEntry; // its record in the root
    std::vector<TDirEntry*> relocated; // the moved directories, in path table order
    std::unordered_set<const TDirEntry*> isMoved;
    std::vector<const TDirEntry*> order; // the primary path table's order, the root first
    std::unordered_map<const TDirEntry*, uint16_t> number; // its path table numbers

    bool Moved(const TDirEntry& directory) const { return isMoved.count(&directory) != 0; }
    // The directory's parent in the primary tree.
    const TDirEntry& IsoParent(const TDirEntry& directory) const
    {
        return Moved(directory) ? moved : *directory.parent;
    }
};

// The plan for the tree as it stands (names assigned, sorted); null when no directory is deeper
// than eight levels or Rock Ridge is off.
std::shared_ptr<TRelocation> PlanRelocation(const TEngineState& state);

} // namespace quillmere::image

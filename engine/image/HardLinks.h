#pragma once
// Hard links of the compilation: entries that are one file of the source (same device and
// inode) or, imported, one extent of an earlier session, recorded as one extent with the link
// count and serial number Rock Ridge readers use to know them as links of each other.

#include "image/EngineState.h"

namespace quillmere::image {

// Points every later member of a group at the first one (sharedExtent, for entries read from
// their source) and gives all members the group's serial number and size as their Rock Ridge
// link count. Runs after the serial numbers are given; safe to run again on the same tree.
void ShareHardLinks(TEngineState& state);

} // namespace quillmere::image

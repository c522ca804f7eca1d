#pragma once
// The order the layout gives the tree: directory depths, path-table order (ECMA-119 6.9.1),
// the order of every directory's entries, and the data address of every file.

#include "image/EngineState.h"

namespace quillmere::image {

void ComputeDepths(TEngineState& state);
// Sorts directory table B into path-table order and every entry list by short name; numbers
// the directories 1..n in that order.
void SortTree(TEngineState& state);
// Gives every file its data address relative to the file data area; returns the sectors of the
// area, or an error when they do not fit 32-bit sector numbers.
Result<uint32_t> AssignDataAddresses(TEngineState& state);

} // namespace quillmere::image

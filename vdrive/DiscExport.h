#pragma once
// Exports what the virtual recorder holds so that other programs can read it: a data disc as
// one image of 2048-byte sectors from block 0 to the end of the last session, an audio disc as
// a BIN of raw 2352-byte sectors from block 0 with a CUE sheet beside it.

#include "Disc.h"
#include "SectorStore.h"
#include "common/Result.h"

#include <string>
#include <vector>

namespace quillmere::vdrive {

Status ExportDisc(const Disc& disc, const SectorStore& store, const std::string& out,
                  std::vector<std::string>* written);

// The CUE sheet text for an audio disc whose BIN is named binName (exposed for tests).
std::string AudioCueSheet(const Disc& disc, const std::string& binName);

} // namespace quillmere::vdrive

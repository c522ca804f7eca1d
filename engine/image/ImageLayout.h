#pragma once
// The sector map of an image (PrepareImage) and the bytes of every sector before the file data
// (the header build): volume descriptors, path tables and directories of ISO 9660, Joliet and
// ISO 9660:1999, with the places where the UDF bridge and El Torito attach.

#include "image/EngineState.h"

#include <cstdint>

namespace quillmere::image {

// Returns the image's sector count (data area start + file data sectors, + 1 with the UDF
// bridge), or 0 when the compilation cannot be laid out; state.layoutError then says why.
uint32_t PrepareImage(TEngineState& state);
Result<uint32_t> PrepareImageChecked(TEngineState& state);

// Fills state.headerBuffer; refuses without a successful PrepareImage.
Status BuildHeader(TEngineState& state);

// Directories the path tables can number (16-bit parent numbers, ECMA-119 9.4.5).
constexpr size_t kMostDirectories = 65535;

} // namespace quillmere::image

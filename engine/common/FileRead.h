#pragma once
// Positioned reads that either deliver every byte asked for or say they could not.

#include <cstddef>
#include <cstdint>

namespace quillmere {

// Reads exactly count bytes at offset, retrying short reads and interruptions; false on an error
// or when the file ends first.
bool ReadFullyAt(int fd, uint8_t* out, size_t count, int64_t offset);

} // namespace quillmere

#pragma once
// A whole write to a file, through short writes and interruptions.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillmere::image {

// Writes count bytes to fd, at offset when one is given (at the file position otherwise).
// Returns 0, or the system's error (ENOSPC for a write that took nothing).
int WriteFully(int fd, const uint8_t* data, size_t count,
               std::optional<uint64_t> offset = std::nullopt);

} // namespace quillmere::image

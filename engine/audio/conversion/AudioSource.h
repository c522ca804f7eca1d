#pragma once
// A decoder that delivers CD-format samples: 44,100 Hz, 16-bit little-endian, two channels,
// interleaved left first, whatever the source was.

#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quillmere::conversion {

class AudioSource
{
public:
    virtual ~AudioSource() = default;

    // Fills the start of out (its size a multiple of 4) with the next samples. Returns the bytes
    // filled, fewer than asked only at the end of the source and 0 once it has ended.
    virtual Result<size_t> Read(std::span<uint8_t> out) = 0;

    // What the source should give in all, 0 when unknown; for progress display.
    virtual uint64_t ExpectedBytes() const = 0;

    // Recoverable trouble met so far (damaged frames that were skipped), empty when none.
    virtual std::string Warning() const { return {}; }
};

} // namespace quillmere::conversion

#pragma once
// Small readers for the bytes the UDF and El Torito encoders produce.

#include "image/UdfCrc.h"

#include <cstdint>
#include <span>

namespace quillmere::test {

inline uint16_t Le16(std::span<const uint8_t> b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

inline uint32_t Le32(std::span<const uint8_t> b, size_t at)
{
    return uint32_t(Le16(b, at)) | uint32_t(Le16(b, at + 2)) << 16;
}

inline uint64_t Le64(std::span<const uint8_t> b, size_t at)
{
    return uint64_t(Le32(b, at)) | uint64_t(Le32(b, at + 4)) << 32;
}

// True when the tag checksum and the descriptor CRC agree with the bytes (ECMA-167 3/7.2).
inline bool TagIsSound(std::span<const uint8_t> d)
{
    unsigned sum = 0;
    for (size_t i = 0; i < 16; ++i)
        if (i != 4)
            sum += d[i];
    const uint16_t crcLength = Le16(d, 10);
    return uint8_t(sum) == d[4] && Le16(d, 2) == 2 && 16u + crcLength <= d.size() &&
           image::UdfCrc(d.subspan(16, crcLength)) == Le16(d, 8);
}

} // namespace quillmere::test

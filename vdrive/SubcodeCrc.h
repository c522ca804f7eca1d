#pragma once
// The CRC of the Q sub-channel and of CD-Text packs: CRC-16 with x^16 + x^12 + x^5 + 1 over the
// bytes, stored inverted and most significant byte first (IEC 60908 17.5.1, IEC 61866).

#include <cstdint>
#include <span>

namespace quillmere::vdrive {

inline uint16_t SubcodeCrc(std::span<const uint8_t> bytes)
{
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return uint16_t(~crc);
}

} // namespace quillmere::vdrive

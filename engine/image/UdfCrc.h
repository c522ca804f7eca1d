#pragma once
// CRC of UDF descriptor tags (ECMA-167 1/7.2.6): CRC-ITU-T, polynomial x^16 + x^12 + x^5 + 1
// (1021h), initial value 0, most significant bit first, no final inversion.

#include <cstdint>
#include <span>

namespace quillmere::image {

uint16_t UdfCrc(std::span<const uint8_t> bytes);

} // namespace quillmere::image

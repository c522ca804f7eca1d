#pragma once
// CRC of UDF descriptor tags (ECMA-167 1/7.2.6): CRC-ITU-T, polynomial x^16 + x^12 + x^5 + 1
// (1021h), initial value 0, most significant bit first, no final inversion.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillmere::image {

uint16_t UdfCrc(std::span<const uint8_t> bytes);

// The CRC of the bytes followed by zeroBytes zero bytes, which are not read: each zero byte
// multiplies the remainder by x^8, so the run is taken as one multiplication by x^(8n). A File
// Entry is mostly such a run.
uint16_t UdfCrcWithZeroTail(std::span<const uint8_t> bytes, size_t zeroBytes);

} // namespace quillmere::image

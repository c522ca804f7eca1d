#pragma once
// ECMA-119 9.4 path tables, type L (little-endian) and type M (big-endian).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillmere::image {

struct PathTableRecord
{
    std::string identifier; // bytes as recorded (UCS-2 big-endian for Joliet)
    uint32_t extent = 0;
    uint16_t parentNumber = 1;
};

// 8 + L, and one padding byte when L is odd (ECMA-119 9.4.8).
constexpr uint32_t PathTableRecordLength(size_t identifierLength)
{
    return uint32_t(8 + identifierLength + (identifierLength % 2));
}

// Writes the table at the start of out; false when out is too small.
bool EncodePathTable(std::span<const PathTableRecord> records, bool bigEndian,
                     std::span<uint8_t> out);

} // namespace quillmere::image

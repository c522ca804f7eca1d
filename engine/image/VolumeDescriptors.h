#pragma once
// ECMA-119 8 volume descriptors: primary, supplementary (Joliet) and enhanced (ISO 9660:1999),
// and the set terminator.

#include <cstdint>
#include <span>
#include <string>

namespace quillmere::image {

struct VolumeDescriptor
{
    uint8_t type = 1;    // 1 primary, 2 supplementary or enhanced
    uint8_t version = 1; // 2 for the enhanced descriptor of ISO 9660:1999
    uint8_t fileStructureVersion = 1;
    std::string volumeIdentifier; // bytes as recorded, at most 32
    uint32_t volumeSpaceSize = 0;
    bool jolietEscape = false; // 25h 2Fh 40h at byte 88: UCS-2 level 1 (Joliet)
    uint32_t pathTableSize = 0;
    uint32_t lPathTable = 0;
    uint32_t mPathTable = 0;
    uint32_t rootExtent = 0;
    uint32_t rootDataLength = 0;
    int64_t recorded = 0; // seconds since 1970 UTC: creation, modification and the root's date
};

// Writes one 2048-byte sector; false when out is not a sector.
bool EncodeVolumeDescriptor(const VolumeDescriptor& descriptor, std::span<uint8_t> out);
bool EncodeTerminator(std::span<uint8_t> out);

} // namespace quillmere::image

#pragma once
// El Torito bootable CD-ROM format, version 1.0: the boot record volume descriptor (2.0), the
// boot catalog's validation entry (2.1) and initial/default entry (2.2), and the rule that picks
// the emulation from the boot image's size.

#include "common/Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillmere::image {

// Boot media type of the default entry.
enum class BootMediaType : uint8_t
{
    NoEmulation = 0,
    Diskette1200 = 1,
    Diskette1440 = 2,
    Diskette2880 = 3,
    HardDisk = 4,
};

struct BootEmulation
{
    BootMediaType mediaType = BootMediaType::NoEmulation;
    uint16_t sectorCount = 4; // 512-byte virtual sectors loaded at boot
};

// The emulation for a boot image of size bytes, or none when the size is not one we accept.
std::optional<BootEmulation> BootEmulationForSize(uint64_t size);

struct BootImageInfo
{
    std::string path;
    uint64_t size = 0;
    BootEmulation emulation;
};

// Opens path and checks its size against the accepted ones. The message of a refusal names the
// file and the sizes that are accepted.
Result<BootImageInfo> CheckBootImage(const std::string& path);

// Boot record volume descriptor; catalogSector is the absolute sector of the boot catalog.
bool EncodeBootRecord(uint32_t catalogSector, std::span<uint8_t> sector);

struct BootCatalog
{
    BootEmulation emulation;
    uint32_t imageSector = 0; // absolute sector of the boot image
};
bool Encode(const BootCatalog& catalog, std::span<uint8_t> sector);

} // namespace quillmere::image

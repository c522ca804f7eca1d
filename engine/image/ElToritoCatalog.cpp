/*
 * Checks a boot image and encodes the two El Torito sectors that lead the BIOS to it. The file's
 * size alone selects the emulation, which CheckBootImage returns for use in the catalog. The boot
 * record points to the catalog's sector, and the catalog to the image's.
 */
#include "image/ElToritoCatalog.h"

#include "common/FieldWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::image {

namespace {

constexpr size_t kSectorSize = 2048;

} // namespace

// Only exact sizes match. Without emulation the BIOS loads 4 sectors of 512 bytes, the whole
// 2048-byte image; for a diskette it loads just the first.
std::optional<BootEmulation> BootEmulationForSize(uint64_t size)
{
    switch (size) {
    case 2048:
        return BootEmulation{BootMediaType::NoEmulation, 4};
    case 1228800:
        return BootEmulation{BootMediaType::Diskette1200, 1};
    case 1474560:
        return BootEmulation{BootMediaType::Diskette1440, 1};
    case 2949120:
        return BootEmulation{BootMediaType::Diskette2880, 1};
    default:
        return std::nullopt;
    }
}

Result<BootImageInfo> CheckBootImage(const std::string& path)
{
    // Opening the file shows that it can be read, not merely that it exists, and fstat then
    // describes that same open file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return MakeError(ErrorKind::Io,
                         "Cannot open boot image \"" + path + "\": " + std::strerror(errno));
    struct stat info
    {
    };
    const int statResult = ::fstat(fd, &info);
    // errno is saved at once because close may overwrite it before the message is built.
    const int statError = errno;
    ::close(fd);
    if (statResult != 0)
        return MakeError(ErrorKind::Io,
                         "Cannot read boot image \"" + path + "\": " + std::strerror(statError));
    if (!S_ISREG(info.st_mode))
        return MakeError(ErrorKind::InvalidInput, "Boot image \"" + path + "\" is not a file");
    const uint64_t size = uint64_t(info.st_size);
    const std::optional<BootEmulation> emulation = BootEmulationForSize(size);
    if (!emulation)
        return MakeError(ErrorKind::InvalidInput,
                         "Boot image \"" + path + "\" has " + std::to_string(size) +
                             " bytes; a boot image must have 2048 bytes (no emulation) or "
                             "1228800, 1474560 or 2949120 bytes (1.2, 1.44 or 2.88 MB diskette)");
    return BootImageInfo{path, size, *emulation};
}

// The bytes between the fields are not written here, so the caller should pass a zeroed sector.
bool EncodeBootRecord(uint32_t catalogSector, std::span<uint8_t> sector)
{
    if (sector.size() < kSectorSize)
        return false;
    FieldWriter w(sector.first(kSectorSize));
    w.At(0).U8(0); // boot record
    w.At(1).Ascii("CD001");
    w.At(6).U8(1);
    w.At(7).PaddedText("EL TORITO SPECIFICATION", 32, '\0');
    w.At(71).U32Le(catalogSector);
    return !w.Failed();
}

bool Encode(const BootCatalog& catalog, std::span<uint8_t> sector)
{
    if (sector.size() < kSectorSize)
        return false;
    FieldWriter w(sector.first(kSectorSize));
    // Validation entry.
    w.At(0).U8(1);
    w.At(1).U8(0); // platform 80x86
    w.At(4).PaddedText("Tonal CD/DVD Burner", 24, '\0');
    w.At(30).U8(0x55).U8(0xAA);
    // The sum runs over the 32 bytes of the validation entry, so its other fields must be written
    // before and the checksum word at 28 must still be zero. Words are little-endian: the bytes 55
    // AA add 0xAA55. A sum of 0x1234 is stored as 0xEDCC.
    uint16_t sum = 0;
    for (size_t i = 0; i < 32; i += 2)
        sum = uint16_t(sum + (sector[i] | sector[i + 1] << 8));
    w.At(28).U16Le(uint16_t(0x10000 - sum)); // the sixteen words then add up to 0
    // Initial/default entry.
    w.At(32).U8(0x88); // bootable
    w.At(33).U8(uint8_t(catalog.emulation.mediaType));
    w.At(34).U16Le(0); // load segment: the BIOS default, 07C0h
    w.At(36).U8(0);    // system type
    w.At(38).U16Le(catalog.emulation.sectorCount);
    w.At(40).U32Le(catalog.imageSector);
    return !w.Failed();
}

} // namespace quillmere::image

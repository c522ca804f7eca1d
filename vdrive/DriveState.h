#pragma once
// Everything the virtual recorder keeps across processes: the drive's settings and the medium
// it holds. Saved as a small text file in the state folder (StateFile.h).

#include "Disc.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmere::vdrive {

// Pacing of writes in real time: off, at the effective write speed, or at a chosen kB/s.
constexpr uint32_t kPacingOff = 0;
constexpr uint32_t kPacingAtWriteSpeed = UINT32_MAX;

constexpr size_t kWriteParametersPageSize = 52; // MMC-5 7.5: page length 32h plus 2
constexpr size_t kVendorPageSize = 8;           // page 30h

struct DriveSettings
{
    bool trayOpen = false;
    bool removalPrevented = false;
    std::array<uint8_t, kWriteParametersPageSize> writeParameters = DefaultWriteParameters();
    std::array<uint8_t, kVendorPageSize> vendorPage = DefaultVendorPage();
    uint16_t readSpeedRequest = 0xFFFF; // SET CD SPEED, kB/s; FFFFh = maximum
    uint16_t writeSpeedRequest = 0xFFFF;
    uint32_t pacing = kPacingOff;
    // How many commands a long immediate operation (BLANK, FORMAT UNIT, CLOSE TRACK/SESSION,
    // SYNCHRONIZE CACHE) answers "in progress" before it is done.
    uint32_t progressPolls = 1;
    // Grows with every insert and eject, so that a drive opened in another process notices
    // that the medium changed.
    uint64_t mediumGeneration = 0;

    static std::array<uint8_t, kWriteParametersPageSize> DefaultWriteParameters();
    static std::array<uint8_t, kVendorPageSize> DefaultVendorPage();
};

// MMC-5 7.5.4: the catalog number (MCVAL, N1-N13 in bytes 17-29) and the ISRC of the next
// track (TCVAL, I1-I12 in bytes 33-44) of a write parameters page, as the host gave them;
// nothing when the valid bit is clear.
std::optional<std::string> CatalogOfPage(const std::array<uint8_t, kWriteParametersPageSize>& page);
std::optional<std::string> IsrcOfPage(const std::array<uint8_t, kWriteParametersPageSize>& page);

struct DriveState
{
    DriveSettings settings;
    std::optional<Disc> disc; // nothing when no medium is loaded
};

} // namespace quillmere::vdrive

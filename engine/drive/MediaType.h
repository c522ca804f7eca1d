#pragma once
// Medium kinds as the recorders number them, derived from the MMC current profile
// (MMC-5 5.3.1, table "Profile List").

#include <array>
#include <cstdint>

namespace quillmere::drive {

enum TMediaType : uint8_t
{
    MediaNone = 0,
    MediaCdRom = 1,
    MediaCdR = 2,
    MediaCdRw = 3,
    MediaDvdRom = 4,
    MediaDvdR = 5,
    MediaDvdRam = 6,
    MediaDvdRw = 7, // never produced; treated like the DVD-RW kinds where they are named
    MediaDvdRwRestricted = 8,
    MediaDvdRwSequential = 9,
    MediaDvdPlusRw = 10,
    MediaDvdPlusR = 11,
    MediaDvdPlusRDl = 12,
    MediaBdRom = 13,
    MediaBdRSequential = 14,
    MediaBdRRandom = 15,
    MediaBdRe = 16,
    MediaHdDvdRom = 17,
    MediaHdDvdR = 18,
    MediaHdDvdRam = 19,
    MediaDdCdRom = 20,
    MediaDdCdR = 21,
    MediaDdCdRw = 22,
};

constexpr TMediaType MediaTypeFromProfile(uint16_t profile)
{
    switch (profile) {
    case 0x0008:
        return MediaCdRom;
    case 0x0009:
        return MediaCdR;
    case 0x000A:
        return MediaCdRw;
    case 0x0010:
        return MediaDvdRom;
    case 0x0011:
        return MediaDvdR;
    case 0x0012:
        return MediaDvdRam;
    case 0x0013:
        return MediaDvdRwRestricted;
    case 0x0014:
        return MediaDvdRwSequential;
    case 0x001A:
        return MediaDvdPlusRw;
    case 0x001B:
        return MediaDvdPlusR;
    case 0x002B:
        return MediaDvdPlusRDl;
    case 0x0040:
        return MediaBdRom;
    case 0x0041:
        return MediaBdRSequential;
    case 0x0042:
        return MediaBdRRandom;
    case 0x0043:
        return MediaBdRe;
    case 0x0050:
        return MediaHdDvdRom;
    case 0x0051:
        return MediaHdDvdR;
    case 0x0052:
        return MediaHdDvdRam;
    case 0x0020:
        return MediaDdCdRom;
    case 0x0021:
        return MediaDdCdR;
    case 0x0022:
        return MediaDdCdRw;
    default:
        return MediaNone;
    }
}

// Media written in place at any address: DVD-RAM, DVD-RW restricted overwrite, DVD+RW, BD-RE.
constexpr bool IsOverwritableMedium(uint8_t type)
{
    return type == MediaDvdRam || type == MediaDvdRwRestricted || type == MediaDvdPlusRw ||
           type == MediaBdRe;
}

constexpr bool IsRewritableMediumType(uint8_t type)
{
    return type >= MediaDvdRam && type <= MediaDvdPlusRw;
}

constexpr bool IsCdMedium(uint8_t type)
{
    return (type >= MediaCdRom && type <= MediaCdRw) ||
           (type >= MediaDdCdRom && type <= MediaDdCdRw);
}

constexpr bool IsDvdMedium(uint8_t type)
{
    return type >= MediaDvdRom && type <= MediaDvdPlusRDl;
}

constexpr bool IsBdOrHdDvdMedium(uint8_t type)
{
    return type >= MediaBdRom && type <= MediaHdDvdRam;
}

// kB/s per speed factor ("1x"): CD 176.46 (75 frames of 2352 bytes), DVD 1385, BD 4495.5.
constexpr double SpeedFactorKBps(uint8_t type)
{
    if (IsDvdMedium(type))
        return 1385.0;
    if (IsBdOrHdDvdMedium(type))
        return 4495.5;
    return 176.46;
}

// The display names of the medium types 0 to 22, for the drive layer and the window program
// alike.
inline constexpr std::array<const char*, 23> kMediaTypeNames{
    "UNKNOWN",    "CD ROM",     "CD R",     "CD RW",    "DVD ROM",  "DVD - R",
    "DVD RAM",    "DVD - RW",   "DVD RWRO", "DVD RWSR", "DVD + RW", "DVD + R",
    "DVD + R DL", "BD ROM",     "BD R",     "BD RRR",   "BD RE",    "HD DVD ROM",
    "HD DVD R",   "HD DVD RAM", "DDCD ROM", "DDCD R",   "DDCD RW",
};

// The name of a medium type; "UNKNOWN" for any number past the table.
constexpr const char* MediaTypeName(uint32_t type)
{
    return type < kMediaTypeNames.size() ? kMediaTypeNames[type] : kMediaTypeNames[0];
}

} // namespace quillmere::drive

#pragma once
// The media the virtual recorder can hold: their MMC profiles, capacities and speeds.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace quillmere::vdrive {

enum class MediumKind : uint8_t
{
    CdR,
    CdRw,
    DvdMinusR,
    DvdMinusRw, // sequential or restricted overwrite, a state of the disc
    DvdPlusR,
    DvdPlusRw,
    DvdPlusRDualLayer,
    DvdRam,
    BdR,
    BdRe,
    HdDvdR,
};

enum class MediumFamily : uint8_t
{
    Cd,
    Dvd,
    Bd,
    HdDvd
};

// MMC-5 5.3.1 profile numbers.
constexpr uint16_t kProfileNone = 0x0000;
constexpr uint16_t kProfileCdRom = 0x0008;
constexpr uint16_t kProfileCdR = 0x0009;
constexpr uint16_t kProfileCdRw = 0x000A;
constexpr uint16_t kProfileDvdRom = 0x0010;
constexpr uint16_t kProfileDvdMinusR = 0x0011;
constexpr uint16_t kProfileDvdRam = 0x0012;
constexpr uint16_t kProfileDvdMinusRwRestricted = 0x0013;
constexpr uint16_t kProfileDvdMinusRwSequential = 0x0014;
constexpr uint16_t kProfileDvdPlusRw = 0x001A;
constexpr uint16_t kProfileDvdPlusR = 0x001B;
constexpr uint16_t kProfileDvdPlusRDualLayer = 0x002B;
constexpr uint16_t kProfileBdRom = 0x0040;
constexpr uint16_t kProfileBdRSequential = 0x0041;
constexpr uint16_t kProfileBdRe = 0x0043;
constexpr uint16_t kProfileHdDvdRom = 0x0050;
constexpr uint16_t kProfileHdDvdR = 0x0051;

struct MediumTraits
{
    MediumKind kind;
    std::string_view name;        // as typed on the command line
    std::string_view displayName; // as shown by status
    uint16_t profile;             // DVD-RW: the sequential profile
    MediumFamily family;
    uint32_t capacity;                   // user blocks of a blank disc
    bool blankable;                      // BLANK empties it (CD-RW, DVD-RW)
    bool overwritable;                   // random writes once formatted (DVD+RW, DVD-RAM, BD-RE)
    bool needsFormat;                    // refuses writes until FORMAT UNIT (DVD+RW, BD-RE)
    std::array<uint16_t, 6> writeSpeeds; // kB/s, ascending, 0 = unused slot
    uint16_t readSpeed;                  // kB/s
};

// The spare-area formats a blank BD-R offers: user blocks and spare clusters, the default first.
constexpr std::array<std::pair<uint32_t, uint32_t>, 3> kBdRSpareFormats{
    {{11826176, 0x3000}, {12088320, 0x1000}, {11564032, 0x5000}}};

const MediumTraits& Traits(MediumKind kind);
std::optional<MediumKind> MediumByName(std::string_view name);
// All media in the order the command line lists them.
std::span<const MediumTraits> AllMedia();

inline bool IsCd(MediumKind kind)
{
    return Traits(kind).family == MediumFamily::Cd;
}
inline bool IsErasable(MediumKind kind)
{
    return Traits(kind).blankable || Traits(kind).overwritable;
}

// A CD is addressed from the start of its first pregap (block -150), a DVD or BD from block 0.
constexpr int32_t kCdPregapBlocks = 150;
// Track numbers are two BCD digits on a CD and in the TOCs of the DVD formats emulated here; a
// BD-R in sequential recording holds up to 7,927 tracks (one per session when each is closed).
inline uint16_t MaxTrackNumber(MediumKind kind)
{
    return Traits(kind).family == MediumFamily::Bd ? 7927 : 99;
}

} // namespace quillmere::vdrive

/*
 * Keeps one constant row per recordable medium and answers lookups over the rows: by kind, by
 * command-line name, or as the whole list. The speed helpers turn multiples such as 16x into whole
 * kB/s at compile time, so the rows can be written in multiples. Nothing here changes at run time,
 * so the references and spans handed out stay valid for the life of the program.
 */
#include "Media.h"

namespace quillmere::vdrive {

namespace {

// 1x is 176.4 kB/s for CD, 1385 kB/s for DVD, 4495.5 kB/s for BD and HD DVD.
constexpr uint16_t Cd(double factor)
{
    // Adding 0.5 before the cast rounds to the nearest kB/s: Cd(4) is 705.6 and becomes 706,
    // Cd(48) is 8467.2 and becomes 8467.
    return uint16_t(factor * 176.4 + 0.5);
}
constexpr uint16_t Dvd(double factor)
{
    return uint16_t(factor * 1385 + 0.5);
}
constexpr uint16_t Bd(double factor)
{
    // The result has to fit 16 bits: Bd(8) gives 35964, but a factor of 15, about 67433 kB/s,
    // would not fit.
    return uint16_t(factor * 4495.5 + 0.5);
}

// Capacities: 80-minute CD (lead-out at 79:59:74), DVD-R 4.7 GB, DVD+R 4.7 GB, DVD+R DL 8.5 GB,
// DVD-RAM 4.7 GB (ECMA-330), BD 25 GB, HD DVD-R 15 GB.
constexpr MediumTraits kMedia[] = {
    {MediumKind::CdR,
     "cd-r",
     "CD-R",
     kProfileCdR,
     MediumFamily::Cd,
     359849,
     false,
     false,
     false,
     {Cd(4), Cd(8), Cd(16), Cd(24), Cd(32), Cd(48)},
     Cd(48)},
    {MediumKind::CdRw,
     "cd-rw",
     "CD-RW",
     kProfileCdRw,
     MediumFamily::Cd,
     359849,
     true,
     false,
     false,
     {Cd(4), Cd(10), Cd(16), Cd(24), 0, 0},
     Cd(40)},
    {MediumKind::DvdMinusR,
     "dvd-r",
     "DVD-R",
     kProfileDvdMinusR,
     MediumFamily::Dvd,
     2298496,
     false,
     false,
     false,
     {Dvd(2), Dvd(4), Dvd(8), Dvd(16), 0, 0},
     Dvd(16)},
    {MediumKind::DvdMinusRw,
     "dvd-rw",
     "DVD-RW",
     kProfileDvdMinusRwSequential,
     MediumFamily::Dvd,
     2298496,
     true,
     false,
     false,
     {Dvd(2), Dvd(4), Dvd(6), 0, 0, 0},
     Dvd(12)},
    {MediumKind::DvdPlusR,
     "dvd+r",
     "DVD+R",
     kProfileDvdPlusR,
     MediumFamily::Dvd,
     2295104,
     false,
     false,
     false,
     {Dvd(2.4), Dvd(4), Dvd(8), Dvd(16), 0, 0},
     Dvd(16)},
    {MediumKind::DvdPlusRw,
     "dvd+rw",
     "DVD+RW",
     kProfileDvdPlusRw,
     MediumFamily::Dvd,
     2295104,
     false,
     true,
     true,
     {Dvd(2.4), Dvd(4), Dvd(8), 0, 0, 0},
     Dvd(12)},
    {MediumKind::DvdPlusRDualLayer,
     "dvd+r-dl",
     "DVD+R DL",
     kProfileDvdPlusRDualLayer,
     MediumFamily::Dvd,
     4173824,
     false,
     false,
     false,
     {Dvd(2.4), Dvd(4), Dvd(8), 0, 0, 0},
     Dvd(12)},
    {MediumKind::DvdRam,
     "dvd-ram",
     "DVD-RAM",
     kProfileDvdRam,
     MediumFamily::Dvd,
     2236704,
     false,
     true,
     false,
     {Dvd(2), Dvd(3), Dvd(5), Dvd(12), 0, 0},
     Dvd(12)},
    {MediumKind::BdR,
     "bd-r",
     "BD-R",
     kProfileBdRSequential,
     MediumFamily::Bd,
     12219392,
     false,
     false,
     false,
     {Bd(2), Bd(4), Bd(6), Bd(8), 0, 0},
     Bd(8)},
    {MediumKind::BdRe,
     "bd-re",
     "BD-RE",
     kProfileBdRe,
     MediumFamily::Bd,
     12219392,
     false,
     true,
     true,
     {Bd(2), 0, 0, 0, 0, 0},
     Bd(8)},
    {MediumKind::HdDvdR,
     "hddvd-r",
     "HD DVD-R",
     kProfileHdDvdR,
     MediumFamily::HdDvd,
     7649312,
     false,
     false,
     false,
     {Bd(1), Bd(2), 0, 0, 0, 0},
     Bd(2)},
};

} // namespace

const MediumTraits& Traits(MediumKind kind)
{
    for (const auto& traits : kMedia)
        if (traits.kind == kind)
            return traits;
    // Each enumerator has a row, so only a value outside the enum gets here. A new kind added
    // without a row would be treated as a CD-R.
    return kMedia[0];
}

// The match is exact and case-sensitive: "dvd+r" is found, while the display form "DVD+R" gives
// nullopt.
std::optional<MediumKind> MediumByName(std::string_view name)
{
    for (const auto& traits : kMedia)
        if (traits.name == name)
            return traits.kind;
    return std::nullopt;
}

std::span<const MediumTraits> AllMedia()
{
    return kMedia;
}

} // namespace quillmere::vdrive

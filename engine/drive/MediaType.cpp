/*
 * Finds a medium's display name by array position, so the table must keep the numeric order of
 * TMediaType, 0 to 22; larger values yield "UNKNOWN".
 */
#include "drive/MediaType.h"

namespace quillmere::drive {

const char* MediaTypeName(uint8_t type)
{
    static constexpr const char* kNames[] = {
        "UNKNOWN",    "CD ROM",     "CD R",     "CD RW",    "DVD ROM",  "DVD - R",
        "DVD RAM",    "DVD - RW",   "DVD RWRO", "DVD RWSR", "DVD + RW", "DVD + R",
        "DVD + R DL", "BD ROM",     "BD R",     "BD RRR",   "BD RE",    "HD DVD ROM",
        "HD DVD R",   "HD DVD RAM", "DDCD ROM", "DDCD R",   "DDCD RW",
    };
    return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type] : kNames[0];
}

} // namespace quillmere::drive

#pragma once
// Lets GoogleTest print sense data as K/AA/QQ.

#include "vdrive/Sense.h"

#include <cstdio>
#include <ostream>

namespace quillmere::vdrive {

inline std::ostream& operator<<(std::ostream& out, const Sense& sense)
{
    char text[24];
    std::snprintf(text, sizeof text, "%X/%02X/%02X", sense.key, sense.asc, sense.ascq);
    return out << text;
}

} // namespace quillmere::vdrive

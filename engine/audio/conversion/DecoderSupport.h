#pragma once
// Whether the FFmpeg this program runs with can read every audio format the program offers:
// a distribution may build it without some decoders.

#include <string>
#include <vector>

namespace quillmere::conversion {

struct FormatSupport
{
    std::string format;                  // "Musepack"
    std::vector<std::string> containers; // FFmpeg demuxer names, any one suffices
    std::vector<std::string> decoders;   // FFmpeg decoder names, all needed
};

const std::vector<FormatSupport>& OfferedFormats();

// "Musepack: no mpc8 decoder" for each format that cannot be read; empty when all can.
std::vector<std::string> MissingFormatSupport();

} // namespace quillmere::conversion

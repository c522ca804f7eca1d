#include "audio/DiscRoom.h"

#include "audio/CueBurner.h"

#include <algorithm>
#include <array>

namespace quillmere::audio {

int64_t FreeFrames(TCueBurner& burner)
{
    if (!burner.ReadDiscInfo())
        return -1;
    const auto& info = burner.DiscInformation();
    if (info[21] == 0 && info[22] == 0 && info[23] == 0)
        return -1;
    const int64_t leadOut = (info[21] * 60 + info[22]) * 75 + info[23] - 150;
    alignas(16) std::array<uint8_t, 40> track{};
    int64_t next = 0;
    if (burner.ReadTrackInformation(0xFF, track.data(), 0x28) && (track[7] & 0x01))
        next = (int64_t(track[12]) << 24) | (track[13] << 16) | (track[14] << 8) | track[15];
    return leadOut - next;
}

int TracksOnDisc(TCueBurner& burner)
{
    if (!burner.ReadDiscInfo())
        return 0;
    const auto& info = burner.DiscInformation();
    const int status = info[2] & 0x03;
    const int last = info[11] << 8 | info[6];
    if (status == 0)
        return 0;
    return status == 1 ? std::max(last - 1, 0) : last;
}

} // namespace quillmere::audio

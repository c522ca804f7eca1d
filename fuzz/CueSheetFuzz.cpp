// The CUE sheet reader: any text gives a sheet or an error naming a line, never a read outside
// it; an accepted sheet's every part of a track has index points, in order within its file, and
// every track reaches its INDEX 01.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "audio/CueSheetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto sheet = quillmere::audio::ParseCueSheet(text, "/music");
    if (!sheet) {
        return 0;
    }
    std::map<int, bool> reachesOne;
    size_t tracks = 0;
    for (const auto& file : sheet->files) {
        if (file.tracks.empty()) {
            std::abort();
        }
        int64_t last = -1;
        for (const auto& track : file.tracks) {
            if (track.indexes.empty() || (track.continued && file.tracks.front().number != track.number)) {
                std::abort();
            }
            tracks += track.continued ? 0 : 1;
            for (const auto& [number, at] : track.indexes) {
                if (at <= last) {
                    std::abort();
                }
                last = at;
                reachesOne[track.number] = reachesOne[track.number] || number == 1;
            }
        }
    }
    if (tracks != sheet->TrackCount() || tracks != reachesOne.size()) {
        std::abort();
    }
    for (const auto& [number, one] : reachesOne) {
        if (!one) {
            std::abort();
        }
    }
    return 0;
}

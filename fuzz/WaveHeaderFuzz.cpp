// The WAVE header reader of the audio recorder: any bytes give a verdict, never a read outside
// them, and an accepted file's samples lie inside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto fileSize = static_cast<int64_t>(size);
    auto info = quillmere::audio::ParseWaveHeader(data, size, fileSize);
    if (info && (info->dataOffset < 0 || info->dataBytes < 0 ||
                 info->dataOffset + info->dataBytes > fileSize)) {
        std::abort();
    }
    return 0;
}

#pragma once
// Reads the header of a WAVE file and decides whether its samples can go onto an audio CD as
// they are: PCM, 44,100 Hz, 16 bits, two channels. The samples are found by walking the RIFF
// chunks to the "data" chunk, so that LIST, fact or other chunks before or after the samples
// are never recorded as sound.

#include "common/Result.h"

#include <cstdint>
#include <string>

namespace quillmere::audio {

struct WaveInfo
{
    int64_t fileSize = 0;
    int64_t dataOffset = 0; // file offset of the first sample
    int64_t dataBytes = 0;  // sample bytes, bounded by what the file holds
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
};

// Parses the chunks of an already-read file prefix. fileSize is the size of the whole file; the
// prefix only has to reach the start of the data chunk.
Result<WaveInfo> ParseWaveHeader(const uint8_t* bytes, size_t length, int64_t fileSize);

// Opens the file, reads as much of it as the header walk needs and checks the CD audio format.
Result<WaveInfo> InspectWaveFile(const std::string& path);

// Frames a byte count fills, the last one padded with silence.
constexpr int64_t FramesFor(int64_t bytes, int64_t frameBytes = 2352)
{
    return bytes <= 0 ? 0 : (bytes + frameBytes - 1) / frameBytes;
}

} // namespace quillmere::audio

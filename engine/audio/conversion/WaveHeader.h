#pragma once
// The WAVE files handed to the audio-CD recorder: RIFF with one "fmt " chunk of 16 bytes and one
// "data" chunk right after it, 44,100 Hz, 16-bit, two channels, so that the samples start at
// byte 44 and are laid on the disc as they stand (Red Book CD-DA frames).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace quillmere::conversion {

constexpr uint32_t kCdSampleRate = 44100;
constexpr uint16_t kCdChannels = 2;
constexpr uint16_t kCdBitsPerSample = 16;
constexpr uint32_t kCdBytesPerFrame = kCdChannels * kCdBitsPerSample / 8; // 4
constexpr uint32_t kCdBytesPerSecond = kCdSampleRate * kCdBytesPerFrame;  // 176,400
constexpr size_t kCdWaveHeaderSize = 44;
// The largest data chunk whose RIFF size (data + 36) still fits the 32-bit field.
constexpr uint64_t kCdWaveMaxDataBytes = 0xFFFFFFFFull - 36 - 3;

using CdWaveHeader = std::array<uint8_t, kCdWaveHeaderSize>;

// The 44-byte header for dataBytes bytes of samples; 0 gives the placeholder written before the
// samples are known.
CdWaveHeader EncodeCdWaveHeader(uint32_t dataBytes);

// True when the format fields of a canonical header say PCM, 2 channels, 44,100 Hz, 16 bits.
// Only those fields are looked at; a header shorter than 44 bytes is not CD format.
bool IsCdFormatWavHeader(std::span<const uint8_t> header);

// The size the "data" chunk of a RIFF WAVE file declares, found by walking the chunks in the
// first bytes of the file; nothing when it is not RIFF WAVE, the chunk is not among those bytes
// or its size is left open (0, 0xFFFFFFFF or 0x7FFFF000 and above, as writers that cannot seek
// back leave it).
std::optional<uint32_t> DeclaredWaveDataBytes(std::span<const uint8_t> head);

// Reads the first 44 bytes of the file; false when it cannot be read.
bool IsCdFormatWav(const std::filesystem::path& path);

} // namespace quillmere::conversion

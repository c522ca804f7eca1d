/*
 * Builds and recognises the 44-byte header of CD-format WAVE files, and finds the declared sample
 * size in WAVE files with other chunk layouts. Encoding and the format check use the same fixed
 * offsets, while DeclaredWaveDataBytes walks from chunk to chunk. IsCdFormatWav only loads the
 * bytes and leaves the decision to IsCdFormatWavHeader.
 */
#include "WaveHeader.h"

#include "common/ByteReader.h"
#include "common/FieldWriter.h"

#include <fstream>

namespace quillmere::conversion {

CdWaveHeader EncodeCdWaveHeader(uint32_t dataBytes)
{
    CdWaveHeader header{};
    FieldWriter w(header);
    w.At(0).Ascii("RIFF");
    // One second of sound, 176,400 bytes, gives 176,436. The caller has to keep dataBytes within
    // kCdWaveMaxDataBytes, since the 32-bit sum would wrap near the top of the range.
    w.At(4).U32Le(dataBytes + 36); // RIFF chunk size: file size minus 8
    w.At(8).Ascii("WAVE");
    w.At(12).Ascii("fmt ");
    w.At(16).U32Le(16); // format chunk length
    w.At(20).U16Le(1);  // WAVE_FORMAT_PCM
    w.At(22).U16Le(kCdChannels);
    w.At(24).U32Le(kCdSampleRate);
    w.At(28).U32Le(kCdBytesPerSecond);
    w.At(32).U16Le(kCdBytesPerFrame); // block align
    w.At(34).U16Le(kCdBitsPerSample);
    w.At(36).Ascii("data");
    w.At(40).U32Le(dataBytes);
    w.Finish(kCdWaveHeaderSize);
    return header;
}

bool IsCdFormatWavHeader(std::span<const uint8_t> header)
{
    if (header.size() < kCdWaveHeaderSize)
        return false;
    ByteReader r(header);
    const uint16_t format = r.At(20).U16Le();
    const uint16_t channels = r.At(22).U16Le();
    const uint32_t rate = r.At(24).U32Le();
    const uint16_t bits = r.At(34).U16Le();
    return !r.Failed() && format == 1 && channels == kCdChannels && rate == kCdSampleRate &&
           bits == kCdBitsPerSample;
}

std::optional<uint32_t> DeclaredWaveDataBytes(std::span<const uint8_t> head)
{
    ByteReader r(head);
    if (r.Text(4) != "RIFF")
        return std::nullopt;
    // Steps over the RIFF size; the walk is bounded by the bytes at hand instead.
    r.U32Le();
    if (r.Text(4) != "WAVE")
        return std::nullopt;
    // RIFF chunks: four-character id, 32-bit size, data padded to an even length.
    while (!r.Failed() && r.Remaining() >= 8) {
        const std::string id = r.Text(4);
        const uint32_t size = r.U32Le();
        if (id == "data") {
            // Writers that cannot seek back leave 0, 0xFFFFFFFF or a large round value.
            if (size == 0 || size >= 0x7FFFF000)
                return std::nullopt;
            return size;
        }
        // A size of 5 skips 6 bytes, a size of 16 skips 16. In 64 bits the padding cannot wrap
        // 0xFFFFFFFF round to 0.
        const uint64_t skip = uint64_t(size) + (size & 1);
        if (skip > r.Remaining())
            return std::nullopt;
        r.At(r.Position() + size_t(skip));
    }
    return std::nullopt;
}

bool IsCdFormatWav(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    CdWaveHeader header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (in.gcount() != std::streamsize(header.size()))
        return false;
    return IsCdFormatWavHeader(header);
}

} // namespace quillmere::conversion

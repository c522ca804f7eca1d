#include "image/UdfStrings.h"

#include <algorithm>

namespace quillmere::image {

namespace {

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

} // namespace

UdfCompression ChooseCompression(std::u16string_view text)
{
    const bool narrow = std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
    return narrow ? UdfCompression::Bits8 : UdfCompression::Bits16;
}

std::vector<uint8_t> CompressUnicode(std::u16string_view text, UdfCompression compression,
                                     size_t maxBytes)
{
    std::vector<uint8_t> bytes;
    // With no room for a first character the result is empty, not a lone compression byte.
    if (text.empty() || maxBytes < 1 + (compression == UdfCompression::Bits8 ? 1u : 2u))
        return bytes;
    bytes.push_back(uint8_t(compression));
    if (compression == UdfCompression::Bits8) {
        const size_t count = std::min(text.size(), maxBytes - 1);
        // The cast keeps only the low byte, so this form suits only text that ChooseCompression
        // finds narrow.
        for (size_t i = 0; i < count; ++i)
            bytes.push_back(uint8_t(text[i]));
        return bytes;
    }
    size_t count = std::min(text.size(), (maxBytes - 1) / 2);
    if (count < text.size() && count > 0 && IsHighSurrogate(text[count - 1]))
        --count; // keep the pair together: drop its first half rather than record half a character
    if (count == 0)
        return {};
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(text[i] >> 8));
        bytes.push_back(uint8_t(text[i]));
    }
    return bytes;
}

void WriteDString(FieldWriter& writer, std::u16string_view text, UdfCompression compression,
                  size_t fieldSize)
{
    const size_t start = writer.Position();
    const std::vector<uint8_t> bytes = CompressUnicode(text, compression, fieldSize - 1);
    writer.Bytes(bytes);
    // "DATA" in a 32-byte field gives 5 bytes, 26 zeros and the count 5 in the last byte; empty
    // text gives all zeros.
    writer.Fill(0, fieldSize - 1 - bytes.size());
    writer.U8(uint8_t(bytes.size()));
    writer.At(start + fieldSize);
}

void WriteOstaCharSpec(FieldWriter& writer)
{
    constexpr std::string_view kOsta = "OSTA Compressed Unicode";
    const size_t start = writer.Position();
    writer.U8(0).Ascii(kOsta).Fill(0, 63 - kOsta.size());
    writer.At(start + 64);
}

std::vector<uint8_t> FileIdentifierBytes(std::u16string_view name)
{
    std::vector<uint8_t> bytes;
    FileIdentifierBytes(name, bytes);
    return bytes;
}

void FileIdentifierBytes(std::u16string_view name, std::vector<uint8_t>& bytes)
{
    bytes.resize(1 + 2 * name.size());
    bytes[0] = uint8_t(UdfCompression::Bits16);
    for (size_t i = 0; i < name.size(); ++i) {
        bytes[1 + 2 * i] = uint8_t(name[i] >> 8);
        bytes[2 + 2 * i] = uint8_t(name[i]);
    }
}

} // namespace quillmere::image

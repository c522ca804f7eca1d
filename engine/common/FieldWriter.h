#pragma once
// Position-checked writer for on-disc structures. Each method is named after a field format of
// the standards (ECMA-119 7.1 to 7.3 numbers, ECMA-167 1/7 numbers), so that an encoder reads
// line by line against the standard's table. Writing past the span marks the writer failed
// instead of touching memory outside it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillmere {

class FieldWriter {
public:
    // The span is zero-filled first unless told otherwise.
    explicit FieldWriter(std::span<uint8_t> out, bool zeroFill = true);

    FieldWriter& At(size_t offset);
    size_t Position() const { return m_position; }
    size_t Size() const { return m_out.size(); }
    bool Failed() const { return m_failed; }

    FieldWriter& U8(uint8_t value);
    FieldWriter& U16Le(uint16_t value);
    FieldWriter& U16Be(uint16_t value);
    FieldWriter& U32Le(uint32_t value);
    FieldWriter& U32Be(uint32_t value);
    FieldWriter& U64Le(uint64_t value);
    FieldWriter& Both16(uint16_t value); // ECMA-119 7.2.3: little-endian then big-endian
    FieldWriter& Both32(uint32_t value); // ECMA-119 7.3.3
    FieldWriter& Bytes(std::span<const uint8_t> bytes);
    FieldWriter& Ascii(std::string_view text);
    // Text padded with spaces to width (a-/d-characters of ECMA-119 7.4); longer text is cut.
    FieldWriter& PaddedText(std::string_view text, size_t width, char pad = ' ');
    FieldWriter& Fill(uint8_t value, size_t count);

    // True when nothing ran past the span and the position reached is the expected size.
    bool Finish(size_t expectedSize) const;

private:
    bool Reserve(size_t count);

    std::span<uint8_t> m_out;
    size_t m_position = 0;
    bool m_failed = false;
};

} // namespace quillmere

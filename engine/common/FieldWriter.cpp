/*
 * Writes integers, text and padding into a borrowed buffer at a movable position, with calls that
 * can be chained. Reserve checks the room for a field before its first byte is stored, so a field
 * that does not fit is not written in part. The first failure turns later writes into no-ops, even
 * after At, and Finish reports it at the end.
 */
#include "FieldWriter.h"

#include <algorithm>
#include <cstring>

namespace quillmere {

FieldWriter::FieldWriter(std::span<uint8_t> out, bool zeroFill) : m_out(out)
{
    if (zeroFill)
        std::fill(m_out.begin(), m_out.end(), uint8_t{0});
}

FieldWriter& FieldWriter::At(size_t offset)
{
    if (offset > m_out.size())
        m_failed = true;
    else
        m_position = offset;
    return *this;
}

bool FieldWriter::Reserve(size_t count)
{
    // At and the writes keep the position within the buffer, so the subtraction does not wrap.
    if (m_failed || count > m_out.size() - m_position) {
        m_failed = true;
        return false;
    }
    return true;
}

FieldWriter& FieldWriter::U8(uint8_t value)
{
    if (Reserve(1))
        m_out[m_position++] = value;
    return *this;
}

FieldWriter& FieldWriter::U16Le(uint16_t value)
{
    if (Reserve(2)) {
        m_out[m_position++] = uint8_t(value);
        m_out[m_position++] = uint8_t(value >> 8);
    }
    return *this;
}

FieldWriter& FieldWriter::U16Be(uint16_t value)
{
    if (Reserve(2)) {
        m_out[m_position++] = uint8_t(value >> 8);
        m_out[m_position++] = uint8_t(value);
    }
    return *this;
}

FieldWriter& FieldWriter::U32Le(uint32_t value)
{
    if (Reserve(4))
        for (int shift = 0; shift < 32; shift += 8)
            m_out[m_position++] = uint8_t(value >> shift);
    return *this;
}

FieldWriter& FieldWriter::U32Be(uint32_t value)
{
    if (Reserve(4))
        for (int shift = 24; shift >= 0; shift -= 8)
            m_out[m_position++] = uint8_t(value >> shift);
    return *this;
}

FieldWriter& FieldWriter::U64Le(uint64_t value)
{
    if (Reserve(8))
        for (int shift = 0; shift < 64; shift += 8)
            m_out[m_position++] = uint8_t(value >> shift);
    return *this;
}

// Stores the value in both byte orders, four bytes in all: 0x0102 becomes 02 01 01 02. The halves
// are reserved separately, so the first can be written although the second fails.
FieldWriter& FieldWriter::Both16(uint16_t value)
{
    return U16Le(value).U16Be(value);
}

FieldWriter& FieldWriter::Both32(uint32_t value)
{
    return U32Le(value).U32Be(value);
}

FieldWriter& FieldWriter::Bytes(std::span<const uint8_t> bytes)
{
    // An empty span may hold a null pointer, which memcpy does not accept even for zero bytes.
    if (Reserve(bytes.size()) && !bytes.empty()) {
        std::memcpy(m_out.data() + m_position, bytes.data(), bytes.size());
        m_position += bytes.size();
    }
    return *this;
}

FieldWriter& FieldWriter::Ascii(std::string_view text)
{
    return Bytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

FieldWriter& FieldWriter::PaddedText(std::string_view text, size_t width, char pad)
{
    if (!Reserve(width))
        return *this;
    // Text longer than the field is cut without failing; "AB" in a width of 5 is followed by three
    // pad characters.
    const size_t used = std::min(text.size(), width);
    std::memcpy(m_out.data() + m_position, text.data(), used);
    std::memset(m_out.data() + m_position + used, pad, width - used);
    m_position += width;
    return *this;
}

FieldWriter& FieldWriter::Fill(uint8_t value, size_t count)
{
    if (Reserve(count)) {
        std::memset(m_out.data() + m_position, value, count);
        m_position += count;
    }
    return *this;
}

bool FieldWriter::Finish(size_t expectedSize) const
{
    // At lets fields be written in any order, so the position does not tell how much was filled;
    // expectedSize is compared with the buffer's length.
    return !m_failed && expectedSize <= m_out.size();
}

} // namespace quillmere

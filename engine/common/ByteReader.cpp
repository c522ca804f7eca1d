/*
 * Reads integers, byte runs and text from a borrowed span, moving a position forward as it goes.
 * The multi-byte reads pass through Take, which checks the length first, so a read that does not
 * fit leaves the position where it was. Once set, the failed flag stays set: At does not clear it,
 * and later reads return zero or empty.
 */
#include "ByteReader.h"

namespace quillmere {

ByteReader& ByteReader::At(size_t offset)
{
    // An offset equal to the size is accepted and leaves nothing to read.
    if (offset > m_data.size())
        m_failed = true;
    else
        m_position = offset;
    return *this;
}

bool ByteReader::Take(size_t count)
{
    // Comparing with what remains avoids a sum of position and count that could overflow.
    if (m_failed || count > Remaining()) {
        m_failed = true;
        return false;
    }
    return true;
}

uint8_t ByteReader::U8()
{
    return Take(1) ? m_data[m_position++] : 0;
}

uint16_t ByteReader::U16Le()
{
    if (!Take(2))
        return 0;
    uint16_t value = uint16_t(m_data[m_position] | (m_data[m_position + 1] << 8));
    m_position += 2;
    return value;
}

uint16_t ByteReader::U16Be()
{
    if (!Take(2))
        return 0;
    uint16_t value = uint16_t((m_data[m_position] << 8) | m_data[m_position + 1]);
    m_position += 2;
    return value;
}

uint32_t ByteReader::U24Be()
{
    if (!Take(3))
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i)
        value = (value << 8) | m_data[m_position++];
    return value;
}

uint32_t ByteReader::U32Le()
{
    if (!Take(4))
        return 0;
    uint32_t value = 0;
    // Starts at the highest byte: 44 AC 00 00 gives 0x0000AC44, which is 44,100.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | m_data[m_position + i];
    m_position += 4;
    return value;
}

uint32_t ByteReader::U32Be()
{
    if (!Take(4))
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | m_data[m_position++];
    return value;
}

uint64_t ByteReader::U64Le()
{
    if (!Take(8))
        return 0;
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | m_data[m_position + i];
    m_position += 8;
    return value;
}

std::span<const uint8_t> ByteReader::Bytes(size_t count)
{
    if (!Take(count))
        return {};
    // The result is a view into the caller's data and is valid only as long as that is.
    auto part = m_data.subspan(m_position, count);
    m_position += count;
    return part;
}

std::string ByteReader::Text(size_t count)
{
    auto part = Bytes(count);
    return std::string(part.begin(), part.end());
}

} // namespace quillmere

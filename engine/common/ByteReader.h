#pragma once
// Bounds-checked reader for bytes that come from outside: drive answers, disc structures, files.
// A read past the end yields zero and marks the reader failed; the caller checks Failed() once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quillmere {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : m_data(data) {}

    ByteReader& At(size_t offset);
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_position <= m_data.size() ? m_data.size() - m_position : 0; }
    bool Failed() const { return m_failed; }

    uint8_t U8();
    uint16_t U16Le();
    uint16_t U16Be();
    uint32_t U24Be();
    uint32_t U32Le();
    uint32_t U32Be();
    uint64_t U64Le();
    std::span<const uint8_t> Bytes(size_t count);
    std::string Text(size_t count);

private:
    bool Take(size_t count);

    std::span<const uint8_t> m_data;
    size_t m_position = 0;
    bool m_failed = false;
};

} // namespace quillmere

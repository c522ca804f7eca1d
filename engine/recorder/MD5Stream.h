#pragma once
// MD5 message digest (RFC 1321) as a write-only stream: bytes are fed in any pieces and the
// digest is taken at the end. Verification compares the digest texts of a source file and of the
// same bytes read back from the disc.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quillmere::recorder {

class TMD5Stream
{
public:
    using Digest = std::array<uint8_t, 16>;

    TMD5Stream() { Reset(); }
    virtual ~TMD5Stream() = default;

    // Reading from a digest stream yields nothing.
    virtual size_t Read(std::span<uint8_t> buffer);
    // Feeds the bytes; returns how many were taken (all of them).
    virtual size_t Write(std::span<const uint8_t> bytes);

    virtual void WriteByte(uint8_t value);
    // Both finishers reset the stream afterwards, so it is ready for the next message.
    virtual Digest Finish();
    // The digest as 32 upper-case hexadecimal digits.
    virtual std::string FinishText();
    virtual void Reset();

    static std::string DigestText(const Digest& digest);

protected:
    // RFC 1321 3.4: one 64-byte block through the four rounds.
    virtual void ProcessBlock(const uint8_t* block);

private:
    std::array<uint32_t, 4> m_state{};
    std::array<uint8_t, 64> m_buffer{};
    size_t m_bufferFill = 0;
    uint64_t m_blockCount = 0;
};

} // namespace quillmere::recorder

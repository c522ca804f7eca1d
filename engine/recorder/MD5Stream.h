#pragma once
// MD5 message digest (RFC 1321) as a write-only stream: bytes are fed in any pieces and the
// digest is taken at the end. Verification compares the digest texts of a source file and of the
// same bytes read back from the disc. Where the build has OpenSSL, its MD5 takes the bytes (its
// assembly core is a few per cent faster than the rounds below); else, or when OpenSSL refuses
// MD5, the rounds below do.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct evp_md_ctx_st; // OpenSSL's digest context

namespace quillmere::recorder {

class TMD5Stream
{
public:
    using Digest = std::array<uint8_t, 16>;

    TMD5Stream();
    virtual ~TMD5Stream();
    TMD5Stream(const TMD5Stream&) = delete;
    TMD5Stream& operator=(const TMD5Stream&) = delete;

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
    evp_md_ctx_st* m_openSsl = nullptr; // OpenSSL's digest context, when it is used
};

} // namespace quillmere::recorder

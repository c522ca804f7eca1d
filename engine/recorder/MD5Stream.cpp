#include "recorder/MD5Stream.h"

#include <cstring>

#ifdef QUILLMERE_WITH_OPENSSL
#include <openssl/evp.h>
#endif

namespace quillmere::recorder {
namespace {

// RFC 1321 3.4: T[i] = floor(2^32 * abs(sin(i))), and the per-step rotations.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The count must be from 1 to 31, since shifting a 32-bit value by 32 is undefined; the rounds use
// 4 to 23.
constexpr uint32_t RotateLeft(uint32_t value, int count)
{
    return (value << count) | (value >> (32 - count));
}

// Assembles the word byte by byte, so neither the alignment of the caller's memory nor the byte
// order of the machine matters.
inline uint32_t LoadLe(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

TMD5Stream::TMD5Stream()
{
#ifdef QUILLMERE_WITH_OPENSSL
    m_openSsl = EVP_MD_CTX_new();
    if (m_openSsl && !EVP_DigestInit_ex(m_openSsl, EVP_md5(), nullptr)) {
        // A provider without MD5 (a FIPS-only configuration): the rounds below do the work.
        EVP_MD_CTX_free(m_openSsl);
        m_openSsl = nullptr;
    }
#endif
    Reset();
}

TMD5Stream::~TMD5Stream()
{
#ifdef QUILLMERE_WITH_OPENSSL
    EVP_MD_CTX_free(m_openSsl);
#endif
}

// The stream only takes data in, so a read gives no bytes.
size_t TMD5Stream::Read(std::span<uint8_t>)
{
    return 0;
}

void TMD5Stream::Reset()
{
    // RFC 1321 3.3: initial chaining values.
    m_state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    m_bufferFill = 0;
    m_blockCount = 0;
#ifdef QUILLMERE_WITH_OPENSSL
    if (m_openSsl)
        EVP_DigestInit_ex(m_openSsl, EVP_md5(), nullptr);
#endif
}

size_t TMD5Stream::Write(std::span<const uint8_t> bytes)
{
#ifdef QUILLMERE_WITH_OPENSSL
    if (m_openSsl) {
        EVP_DigestUpdate(m_openSsl, bytes.data(), bytes.size());
        return bytes.size();
    }
#endif
    const uint8_t* data = bytes.data();
    size_t left = bytes.size();
    if (m_bufferFill > 0) {
        const size_t take = std::min(left, m_buffer.size() - m_bufferFill);
        std::memcpy(m_buffer.data() + m_bufferFill, data, take);
        m_bufferFill += take;
        data += take;
        left -= take;
        if (m_bufferFill < m_buffer.size())
            return bytes.size();
        ProcessBlock(m_buffer.data());
        m_bufferFill = 0;
    }
    // Whole blocks straight from the caller's memory, without a copy.
    while (left >= 64) {
        ProcessBlock(data);
        data += 64;
        left -= 64;
    }
    if (left > 0) {
        std::memcpy(m_buffer.data(), data, left);
        m_bufferFill = left;
    }
    return bytes.size();
}

void TMD5Stream::WriteByte(uint8_t value)
{
    Write(std::span<const uint8_t>(&value, 1));
}

TMD5Stream::Digest TMD5Stream::Finish()
{
#ifdef QUILLMERE_WITH_OPENSSL
    if (m_openSsl) {
        Digest digest{};
        unsigned length = 0;
        EVP_DigestFinal_ex(m_openSsl, digest.data(), &length);
        Reset();
        return digest;
    }
#endif
    // RFC 1321 3.1-3.2: a 1 bit, zeros up to 56 bytes mod 64, then the bit length little-endian.
    const uint64_t bitLength = (m_blockCount * 64 + m_bufferFill) * 8;
    uint8_t padding[72] = {0x80};
    const size_t padLength = m_bufferFill < 56 ? 56 - m_bufferFill : 120 - m_bufferFill;
    for (int i = 0; i < 8; ++i)
        padding[padLength + i] = uint8_t(bitLength >> (8 * i));
    Write(std::span<const uint8_t>(padding, padLength + 8));

    Digest digest{};
    for (size_t word = 0; word < 4; ++word)
        for (size_t byte = 0; byte < 4; ++byte)
            digest[word * 4 + byte] = uint8_t(m_state[word] >> (8 * byte));
    Reset();
    return digest;
}

std::string TMD5Stream::FinishText()
{
    return DigestText(Finish());
}

// Two uppercase hexadecimal digits per byte, high half first, so 0Ah becomes "0A".
std::string TMD5Stream::DigestText(const Digest& digest)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text(32, '0');
    for (size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0x0f];
    }
    return text;
}

// Reads exactly 64 bytes. Each loop pass below does four steps with the roles of a, b, c and d
// shifted by one each time; after four they are back in place, so no values need to be moved
// between variables.
void TMD5Stream::ProcessBlock(const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLe(block + 4 * i);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];

    // Round 1: F(b,c,d) = (b & c) | (~b & d), written as d ^ (b & (c ^ d)).
    for (int i = 0; i < 16; i += 4) {
        a = b + RotateLeft(a + (d ^ (b & (c ^ d))) + x[i] + kSine[i], 7);
        d = a + RotateLeft(d + (c ^ (a & (b ^ c))) + x[i + 1] + kSine[i + 1], 12);
        c = d + RotateLeft(c + (b ^ (d & (a ^ b))) + x[i + 2] + kSine[i + 2], 17);
        b = c + RotateLeft(b + (a ^ (c & (d ^ a))) + x[i + 3] + kSine[i + 3], 22);
    }
    // Round 2: G(b,c,d) = (b & d) | (c & ~d), message words 1 + 5i. The two terms share no
    // bit, so they are added, which lets both be computed apart from the chain.
    for (int i = 0; i < 16; i += 4) {
        // Masking with 15 takes the index modulo 16: at i = 4 it is 1 + 20 = 21, so word 5 is
        // used.
        a = b + RotateLeft(a + x[(1 + 5 * i) & 15] + kSine[16 + i] + (c & ~d) + (b & d), 5);
        d = a + RotateLeft(d + x[(6 + 5 * i) & 15] + kSine[17 + i] + (b & ~c) + (a & c), 9);
        c = d + RotateLeft(c + x[(11 + 5 * i) & 15] + kSine[18 + i] + (a & ~b) + (d & b), 14);
        b = c + RotateLeft(b + x[(5 * i) & 15] + kSine[19 + i] + (d & ~a) + (c & a), 20);
    }
    // Round 3: H(b,c,d) = b ^ c ^ d, message words 5 + 3i.
    for (int i = 0; i < 16; i += 4) {
        a = b + RotateLeft(a + (b ^ c ^ d) + x[(5 + 3 * i) & 15] + kSine[32 + i], 4);
        d = a + RotateLeft(d + (a ^ b ^ c) + x[(8 + 3 * i) & 15] + kSine[33 + i], 11);
        c = d + RotateLeft(c + (d ^ a ^ b) + x[(11 + 3 * i) & 15] + kSine[34 + i], 16);
        b = c + RotateLeft(b + (c ^ d ^ a) + x[(14 + 3 * i) & 15] + kSine[35 + i], 23);
    }
    // Round 4: I(b,c,d) = c ^ (b | ~d), message words 7i.
    for (int i = 0; i < 16; i += 4) {
        a = b + RotateLeft(a + (c ^ (b | ~d)) + x[(7 * i) & 15] + kSine[48 + i], 6);
        d = a + RotateLeft(d + (b ^ (a | ~c)) + x[(7 + 7 * i) & 15] + kSine[49 + i], 10);
        c = d + RotateLeft(c + (a ^ (d | ~b)) + x[(14 + 7 * i) & 15] + kSine[50 + i], 15);
        b = c + RotateLeft(b + (d ^ (c | ~a)) + x[(5 + 7 * i) & 15] + kSine[51 + i], 21);
    }
    // The result is added to the previous state, modulo 2^32, so each block's outcome depends on
    // all blocks before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    // Finish derives the message length from this count, so it must grow once per block.
    ++m_blockCount;
}

} // namespace quillmere::recorder

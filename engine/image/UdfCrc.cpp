#include "image/UdfCrc.h"

#include <array>

namespace quillmere::image {

namespace {

// Table k gives the CRC of one byte followed by k zero bytes, so that eight bytes are taken in
// one step: descriptor tags cover up to a whole sector, once per file with the UDF bridge.
using Tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr Tables MakeTables()
{
    Tables tables{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t crc = uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        tables[0][byte] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (unsigned byte = 0; byte < 256; ++byte) {
            const uint16_t previous = tables[k - 1][byte];
            tables[k][byte] = uint16_t((previous << 8) ^ tables[0][previous >> 8]);
        }
    return tables;
}

constexpr Tables kTables = MakeTables();

// x^(8n) mod the polynomial for runs of n zero bytes up to a sector.
constexpr size_t kMaxZeroRun = 2048;
using ZeroPowers = std::array<uint16_t, kMaxZeroRun + 1>;

constexpr ZeroPowers MakeZeroPowers()
{
    ZeroPowers powers{};
    powers[0] = 1;
    for (size_t n = 1; n < powers.size(); ++n) {
        const uint16_t previous = powers[n - 1];
        powers[n] = uint16_t((previous << 8) ^ kTables[0][previous >> 8]);
    }
    return powers;
}

constexpr ZeroPowers kZeroPowers = MakeZeroPowers();

// The product of two remainders modulo the polynomial (GF(2), most significant bit first).
uint16_t MultiplyModulo(uint16_t value, uint16_t factor)
{
    uint16_t product = 0;
    for (int bit = 15; bit >= 0; --bit) {
        product = (product & 0x8000) ? uint16_t((product << 1) ^ 0x1021) : uint16_t(product << 1);
        if ((factor >> bit) & 1)
            product ^= value;
    }
    return product;
}

} // namespace

uint16_t UdfCrc(std::span<const uint8_t> bytes)
{
    uint16_t crc = 0;
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    for (; left >= 8; left -= 8, p += 8)
        crc = uint16_t(kTables[7][p[0] ^ (crc >> 8)] ^ kTables[6][p[1] ^ (crc & 0xFF)] ^
                       kTables[5][p[2]] ^ kTables[4][p[3]] ^ kTables[3][p[4]] ^
                       kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]]);
    for (; left > 0; --left, ++p)
        crc = uint16_t((crc << 8) ^ kTables[0][((crc >> 8) ^ *p) & 0xFF]);
    return crc;
}

uint16_t UdfCrcWithZeroTail(std::span<const uint8_t> bytes, size_t zeroBytes)
{
    uint16_t crc = UdfCrc(bytes);
    for (; zeroBytes > kMaxZeroRun; zeroBytes -= kMaxZeroRun)
        crc = MultiplyModulo(crc, kZeroPowers[kMaxZeroRun]);
    return MultiplyModulo(crc, kZeroPowers[zeroBytes]);
}

} // namespace quillmere::image

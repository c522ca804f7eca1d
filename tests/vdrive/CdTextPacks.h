#pragma once
// CD-Text packs built the way a host sends them, for tests (IEC 61866 pack layout; the CRC is
// left zero).

#include <cstdint>
#include <string>
#include <vector>

namespace vdrive_test {

// Packs of one type carrying texts for tracks 0, 1, 2, ...
inline void AddPacks(std::vector<uint8_t>& packs, uint8_t type,
                     const std::vector<std::string>& texts, uint8_t& sequence)
{
    std::string all;
    std::vector<uint8_t> trackAt;
    for (size_t track = 0; track < texts.size(); ++track)
        for (char ch : texts[track] + std::string(1, '\0')) {
            all += ch;
            trackAt.push_back(uint8_t(track));
        }
    for (size_t offset = 0; offset < all.size(); offset += 12) {
        uint8_t pack[18] = {type, trackAt[offset], sequence++, 0};
        for (size_t i = 0; i < 12 && offset + i < all.size(); ++i)
            pack[4 + i] = uint8_t(all[offset + i]);
        packs.insert(packs.end(), pack, pack + 18);
    }
}

// Four packs to a block of 96 six-bit symbols, as a host writes them into the lead-in.
inline std::vector<uint8_t> ToSubchannel(std::vector<uint8_t> packs)
{
    while (packs.size() % 72 != 0)
        packs.push_back(0);
    std::vector<uint8_t> out;
    for (size_t block = 0; block < packs.size(); block += 72) {
        for (size_t symbol = 0; symbol < 96; ++symbol) {
            uint8_t value = 0;
            for (int bit = 0; bit < 6; ++bit) {
                const size_t index = symbol * 6 + size_t(bit);
                const uint8_t byte = packs[block + index / 8];
                value = uint8_t(value << 1 | ((byte >> (7 - index % 8)) & 1));
            }
            out.push_back(value);
        }
    }
    return out;
}

} // namespace vdrive_test

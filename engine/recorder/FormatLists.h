#pragma once
// FORMAT UNIT parameter lists of the recorder (MMC-5 6.5): a 4-byte format list header (FOV and
// IMMED set) and one format descriptor (number of blocks, format type, type-dependent
// parameter). Sent with byte 1 = 11h: FmtData with format code 1.

#include <cstdint>

namespace quillmere::recorder {

constexpr uint8_t kFormatWithList = 0x11;
constexpr uint16_t kFormatListLength = 12;

// DVD-RW sequential, first try: quick format (type 15h).
constexpr uint8_t kFormatDvdRwQuick[12] = {0x00, 0xA2, 0x00, 0x08, 0x00, 0x00,
                                           0x03, 0xE8, 0x54, 0x00, 0x00, 0x10};
// DVD-RW sequential, second try.
constexpr uint8_t kFormatDvdRwSecond[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x00,
                                            0x00, 0x00, 0x54, 0x00, 0x00, 0x10};
// DVD-RW restricted overwrite (type 13h).
constexpr uint8_t kFormatDvdRwRestricted[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x00,
                                                0x00, 0x00, 0x4C, 0x00, 0x00, 0x10};
// DVD+RW full format (type 26h, 2,295,104 blocks).
constexpr uint8_t kFormatDvdPlusRw[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x23,
                                          0x05, 0x40, 0x98, 0x00, 0x00, 0x00};
// DVD-RAM full format (type 0, 2,236,704 blocks of 2048 bytes).
constexpr uint8_t kFormatDvdRam[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x22,
                                       0x21, 0x20, 0x00, 0x00, 0x08, 0x00};
// BD-RE (type 30h).
constexpr uint8_t kFormatBdRe[12] = {0x00, 0x82, 0x00, 0x08, 0x00, 0x00,
                                     0x02, 0x80, 0xC0, 0x00, 0x10, 0x00};

} // namespace quillmere::recorder

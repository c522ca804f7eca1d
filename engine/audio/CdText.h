#pragma once
// CD-Text of an audio CD (IEC 61866 / MMC-5 annex "CD-Text"): 18-byte packs in language blocks,
// ISO 8859-1 or MS-JIS texts, with the size-information packs and the CRC of each pack, and the
// packed R-W sub-channel form in which a drive records them in the lead-in.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillmere::audio {

constexpr size_t kCdTextPackBytes = 18;
constexpr size_t kCdTextSubchannelPackBytes = 24; // 18 bytes spread over 24 6-bit symbols
constexpr size_t kSubchannelBytesPerFrame = 96;   // four packs

using CdTextPack = std::array<uint8_t, kCdTextPackBytes>;

struct CdTextContent
{
    // Index 0 is the disc; 1..n the tracks. Empty texts are written as empty strings; a pack
    // type is left out when all its texts are empty.
    std::vector<std::string> titles;
    std::vector<std::string> performers;
    std::vector<std::string> songwriters;
    uint8_t firstTrack = 1;
};

// The pack types written.
constexpr uint8_t kPackTitle = 0x80;
constexpr uint8_t kPackPerformer = 0x81;
constexpr uint8_t kPackSongwriter = 0x82;
constexpr uint8_t kPackSizeInfo = 0x8F;

// CRC-16 of bytes 0-15 as stored in bytes 16-17: polynomial x^16 + x^12 + x^5 + 1, initial
// value 0, the result inverted.
uint16_t CdTextCrc(const uint8_t* bytes, size_t length);

// UTF-8 to ISO 8859-1; characters outside it become '?'.
std::string ToLatin1(const std::string& utf8);

// Whether the text can be written in one of the encodings CD-Text offers: ISO 8859-1, or MS-JIS
// for Japanese.
bool CdTextCanHold(const std::string& utf8);

// All packs: block 0 in ISO 8859-1 (English), and block 1 in MS-JIS (Japanese) when a text needs
// Japanese characters; empty when there is no text at all.
std::vector<CdTextPack> EncodeCdText(const CdTextContent& content, uint8_t lastTrack);

// The packs in packed R-W form: each pack becomes 24 bytes whose low six bits carry its bits
// in order; four packs fill the 96 sub-channel bytes of one lead-in frame. The sequence is
// padded by repeating it to a whole number of frames.
std::vector<uint8_t> CdTextSubchannel(const std::vector<CdTextPack>& packs);

} // namespace quillmere::audio

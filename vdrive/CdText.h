#pragma once
// CD-Text as a host writes it into the lead-in of a session-at-once recording: packs of 18
// bytes (IEC 61866 / MMC-5 annex J), four to a block of 96 packed R-W sub-channel symbols.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace quillmere::vdrive {

struct CdTextEntry
{
    std::string title;
    std::string performer;
};

// Texts of block 0 by track number; track 0 is the disc as a whole.
using CdText = std::map<uint8_t, CdTextEntry>;

// Decodes lead-in sub-channel (96 bytes per block, six bits per byte).
CdText DecodeLeadInText(std::span<const uint8_t> subchannel);
// Decodes a sequence of 18-byte packs.
CdText DecodePacks(std::span<const uint8_t> packs);
// Encodes block 0 (ISO 8859-1, English) with titles and performers, the size information packs
// and each pack's CRC, as READ TOC format 5 returns them. Empty when there is no text.
std::vector<uint8_t> EncodePacks(const CdText& text, uint8_t firstTrack, uint8_t lastTrack);

} // namespace quillmere::vdrive

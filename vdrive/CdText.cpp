/*
 * Turns the sub-channel a host wrote into the lead-in back into titles and performers by track
 * number. DecodeLeadInText joins the six-bit symbols into bytes and hands the resulting packs to
 * DecodePacks, which follows title and performer as two separate running texts. Only the first
 * round of packs counts, and of it only block 0.
 */
#include "CdText.h"

#include <vector>

namespace quillmere::vdrive {

namespace {

constexpr size_t kPackSize = 18;
constexpr uint8_t kPackTitle = 0x80;
constexpr uint8_t kPackPerformer = 0x81;

} // namespace

CdText DecodePacks(std::span<const uint8_t> packs)
{
    // The text of one pack type runs on across packs; a NUL ends the text of one track and the
    // next begins with the following track number.
    CdText text;
    struct Running
    {
        uint8_t track = 0;
        bool started = false;
        std::string pending;
    };
    Running title, performer;
    std::vector<bool> seen(256, false);
    for (size_t offset = 0; offset + kPackSize <= packs.size(); offset += kPackSize) {
        const auto pack = packs.subspan(offset, kPackSize);
        const uint8_t type = pack[0];
        if (type < 0x80 || type > 0x8F)
            continue;
        // The sequence number in byte 2 is the mark: one seen before means that the next round has
        // started. Packs whose text is not used are noted too.
        if (seen[pack[2]])
            break; // the packs begin again
        seen[pack[2]] = true;
        if (type != kPackTitle && type != kPackPerformer)
            continue;
        const uint8_t block = (pack[3] >> 4) & 0x07;
        const bool doubleByte = (pack[3] & 0x80) != 0;
        if (block != 0 || doubleByte)
            continue;
        Running& running = type == kPackTitle ? title : performer;
        // With text pending, the pack continues it and its own track number is not needed.
        if (!running.started || running.pending.empty()) {
            running.track = pack[1] & 0x7F;
            running.started = true;
        }
        for (size_t i = 4; i < 16; ++i) {
            const uint8_t ch = pack[i];
            if (ch != 0) {
                running.pending += char(ch);
                continue;
            }
            // A map keeps this reference valid when the lookup of the previous track adds an
            // entry. A lone tab repeats that track's text.
            CdTextEntry& entry = text[running.track];
            std::string value = running.pending == "\t" && running.track > 0
                                    ? (type == kPackTitle ? text[running.track - 1].title
                                                          : text[running.track - 1].performer)
                                    : running.pending;
            (type == kPackTitle ? entry.title : entry.performer) = value;
            running.pending.clear();
            ++running.track;
        }
    }
    return text;
}

CdText DecodeLeadInText(std::span<const uint8_t> subchannel)
{
    std::vector<uint8_t> packs;
    // 96 symbols of 6 bits are 72 bytes, four whole packs, so no bits are left over at a block's
    // end.
    for (size_t block = 0; block + 96 <= subchannel.size(); block += 96) {
        uint32_t bits = 0;
        int count = 0;
        for (size_t i = 0; i < 96; ++i) {
            bits = (bits << 6) | (subchannel[block + i] & 0x3F);
            count += 6;
            while (count >= 8) {
                packs.push_back(uint8_t(bits >> (count - 8)));
                count -= 8;
            }
        }
    }
    // The lead-in repeats the packs over and over; one round is enough.
    return DecodePacks(packs);
}

} // namespace quillmere::vdrive

#include "CdText.h"

#include "SubcodeCrc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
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

std::vector<uint8_t> EncodePacks(const CdText& text, uint8_t firstTrack, uint8_t lastTrack)
{
    // IEC 61866: a text pack is type, track, sequence number, block and character position,
    // twelve text bytes and the sub-code CRC. Strings end in NUL and run on across packs; the
    // size information (8Fh) closes the block.
    std::vector<uint8_t> packs;
    uint8_t sequence = 0;
    std::array<uint8_t, 16> counts{};
    auto pack = [&](uint8_t type, uint8_t track, uint8_t position, const uint8_t* bytes) {
        std::array<uint8_t, 18> p{};
        p[0] = type;
        p[1] = track;
        p[2] = sequence++;
        p[3] = uint8_t(std::min<uint8_t>(position, 15));
        std::memcpy(p.data() + 4, bytes, 12);
        const uint16_t crc = SubcodeCrc(std::span(p).first(16));
        p[16] = uint8_t(crc >> 8);
        p[17] = uint8_t(crc);
        packs.insert(packs.end(), p.begin(), p.end());
        ++counts[type & 0x0F];
    };
    for (uint8_t type : {uint8_t(0x80), uint8_t(0x81)}) {
        bool any = false;
        for (const auto& [track, entry] : text)
            any |= !(type == 0x80 ? entry.title : entry.performer).empty();
        if (!any)
            continue;
        // One stream of NUL-terminated strings, track 0 (the disc) first.
        std::vector<uint8_t> stream;
        std::vector<std::pair<size_t, uint8_t>> starts; // offset in stream, track
        for (uint16_t track = 0; track <= lastTrack; ++track) {
            if (track != 0 && track < firstTrack)
                continue;
            auto found = text.find(uint8_t(track));
            const std::string value =
                found == text.end()
                    ? ""
                    : (type == 0x80 ? found->second.title : found->second.performer);
            starts.emplace_back(stream.size(), uint8_t(track));
            stream.insert(stream.end(), value.begin(), value.end());
            stream.push_back(0);
        }
        stream.resize((stream.size() + 11) / 12 * 12, 0);
        for (size_t at = 0; at < stream.size(); at += 12) {
            // The track of the string this pack starts in, and how far into it.
            size_t which = 0;
            while (which + 1 < starts.size() && starts[which + 1].first <= at)
                ++which;
            pack(type, starts[which].second, uint8_t(at - starts[which].first), stream.data() + at);
        }
    }
    if (packs.empty())
        return packs;
    counts[0x0F] = 3;
    const uint8_t last = uint8_t(sequence + 2);
    const uint8_t size1[12] = {0x00,      firstTrack, lastTrack, 0x00,      counts[0], counts[1],
                               counts[2], counts[3],  counts[4], counts[5], counts[6], counts[7]};
    const uint8_t size2[12] = {counts[8],  counts[9],  counts[10], counts[11],
                               counts[12], counts[13], counts[14], counts[15],
                               last,       0,          0,          0};
    const uint8_t size3[12] = {0, 0, 0, 0, 0x09, 0, 0, 0, 0, 0, 0, 0};
    pack(0x8F, 0, 0, size1);
    pack(0x8F, 1, 0, size2);
    pack(0x8F, 2, 0, size3);
    return packs;
}

} // namespace quillmere::vdrive

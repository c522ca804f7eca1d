/*
 * Turns disc and track texts into CD-Text packs and then into the six-bit symbols of the R-W
 * sub-channel. EncodeCdText converts the texts through ToLatin1, cuts them into packs per type,
 * and appends the size packs last because these carry the counts of all packs before them.
 * CdTextSubchannel then takes the finished list. The functions keep no state between calls; a
 * pack's sequence number is simply the length of the list when it is added, so the order of
 * appending matters.
 */
#include "audio/CdText.h"

#include <algorithm>

namespace quillmere::audio {

namespace {

constexpr size_t kTextBytesPerPack = 12;
constexpr uint8_t kCharacterCodeLatin1 = 0x00;
constexpr uint8_t kLanguageEnglish = 0x09;

// Must run after bytes 0 to 15 are final, since a later change to the header or text would no
// longer match the CRC. The high byte is stored first.
void FinishPack(CdTextPack& pack)
{
    const uint16_t crc = CdTextCrc(pack.data(), 16);
    pack[16] = static_cast<uint8_t>(crc >> 8);
    pack[17] = static_cast<uint8_t>(crc);
}

// Also true for a list with no entries, so a type nobody filled in is left out like one with only
// empty texts.
bool AllEmpty(const std::vector<std::string>& texts)
{
    return std::all_of(texts.begin(), texts.end(), [](const std::string& t) { return t.empty(); });
}

// Text packs of one type: the NUL-terminated texts of the disc and every track, one after the
// other, cut into 12-byte pieces. ID2 names the track whose text the piece starts in, ID4 how
// many characters of that text earlier packs already hold (at most 15).
void AppendTextPacks(std::vector<CdTextPack>& packs, uint8_t type,
                     const std::vector<std::string>& texts, uint8_t firstTrack, uint8_t lastTrack,
                     std::array<uint8_t, 16>& packCounts)
{
    // Each character remembers its track and its place in the text, so a pack header can be read
    // off the character the pack starts with.
    struct Character
    {
        uint8_t value;
        uint8_t track;
        size_t position;
    };
    std::vector<Character> stream;
    // One entry for the disc plus one per track: tracks 1 to 3 give 4. The caller has ensured that
    // lastTrack is not below firstTrack, otherwise the subtraction would go wrong.
    const size_t count = 1 + static_cast<size_t>(lastTrack - firstTrack + 1);
    for (size_t i = 0; i < count; ++i) {
        // A list shorter than the track count is filled up with empty texts, so a terminator is
        // still written for the tracks without one and later texts stay matched to their tracks.
        const std::string text = i < texts.size() ? ToLatin1(texts[i]) : std::string();
        const auto track = static_cast<uint8_t>(i == 0 ? 0 : firstTrack + i - 1);
        for (size_t c = 0; c < text.size(); ++c) {
            // A NUL inside a text would end it early for every reader.
            stream.push_back({text[c] == '\0' ? uint8_t('?') : uint8_t(text[c]), track, c});
        }
        stream.push_back({0, track, text.size()});
    }
    // With "Disc" and "Overture" the stream has 5 + 9 = 14 characters. The first pack starts in
    // track 0 at position 0 and holds 12; the second starts with the final "e", so it gets track 1
    // and position 7. Its unused bytes stay zero.
    for (size_t start = 0; start < stream.size(); start += kTextBytesPerPack) {
        CdTextPack pack{};
        pack[0] = type;
        pack[1] = stream[start].track;
        pack[2] = static_cast<uint8_t>(packs.size());
        pack[3] = static_cast<uint8_t>(std::min<size_t>(stream[start].position, 15)); // block 0
        for (size_t k = 0; k < kTextBytesPerPack && start + k < stream.size(); ++k) {
            pack[4 + k] = stream[start + k].value;
        }
        FinishPack(pack);
        packs.push_back(pack);
        ++packCounts[type - 0x80];
    }
}

} // namespace

uint16_t CdTextCrc(const uint8_t* bytes, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        // Each byte enters at the top of the register and is shifted out highest bit first.
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }
    return static_cast<uint16_t>(~crc);
}

std::string ToLatin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        uint32_t codePoint = 0;
        size_t length = 1;
        if (lead < 0x80) {
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            codePoint = lead & 0x1F;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            codePoint = lead & 0x0F;
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            codePoint = lead & 0x07;
            length = 4;
        } else {
            // A stray continuation byte or an impossible lead byte costs one '?' and decoding
            // resumes at the next byte.
            out.push_back('?');
            ++i;
            continue;
        }
        // The length test comes first, so a sequence cut off at the end of the string is rejected
        // before its missing bytes are read.
        bool valid = i + length <= utf8.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<uint8_t>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 29h = E9h, which
            // is 'é' in ISO 8859-1.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(codePoint <= 0xFF ? static_cast<char>(codePoint) : '?');
        i += length;
    }
    return out;
}

std::vector<CdTextPack> EncodeCdText(const CdTextContent& content, uint8_t lastTrack)
{
    std::vector<CdTextPack> packs;
    // Guards the track count in AppendTextPacks; with no tracks there are no packs, not even for
    // the disc texts.
    if (lastTrack < content.firstTrack) {
        return packs;
    }
    std::array<uint8_t, 16> packCounts{};
    const struct
    {
        uint8_t type;
        const std::vector<std::string>* texts;
    } kinds[] = {{kPackTitle, &content.titles},
                 {kPackPerformer, &content.performers},
                 {kPackSongwriter, &content.songwriters}};
    for (const auto& kind : kinds) {
        if (!AllEmpty(*kind.texts)) {
            AppendTextPacks(packs, kind.type, *kind.texts, content.firstTrack, lastTrack,
                            packCounts);
        }
    }
    if (packs.empty()) {
        return packs;
    }
    // Size information: three packs of 12 bytes each carrying one 36-byte record.
    packCounts[kPackSizeInfo - 0x80] = 3;
    std::array<uint8_t, 36> size{};
    size[0] = kCharacterCodeLatin1;
    size[1] = content.firstTrack;
    size[2] = lastTrack;
    size[3] = 0x00; // no copyright flags
    std::copy(packCounts.begin(), packCounts.end(), size.begin() + 4);
    // Computed while the list holds only text packs: 2 text packs plus 3 size packs are numbered 0
    // to 4, so 4 is stored.
    size[20] = static_cast<uint8_t>(packs.size() + 3 - 1); // last sequence number of block 0
    size[28] = kLanguageEnglish;
    for (uint8_t part = 0; part < 3; ++part) {
        CdTextPack pack{};
        pack[0] = kPackSizeInfo;
        // For size packs this byte is the part number 0 to 2 instead of a track, while the
        // sequence number runs on from the text packs.
        pack[1] = part;
        pack[2] = static_cast<uint8_t>(packs.size());
        pack[3] = 0x00;
        std::copy(size.begin() + part * 12, size.begin() + part * 12 + 12, pack.begin() + 4);
        FinishPack(pack);
        packs.push_back(pack);
    }
    return packs;
}

std::vector<uint8_t> CdTextSubchannel(const std::vector<CdTextPack>& packs)
{
    std::vector<uint8_t> out;
    if (packs.empty()) {
        return out;
    }
    const size_t perFrame = kSubchannelBytesPerFrame / kCdTextSubchannelPackBytes;
    // Rounds up to whole frames of four: 5 packs become 8, and the index modulo 5 then sends packs
    // 0 to 4 followed by 0 to 2, giving 192 bytes.
    const size_t total = (packs.size() + perFrame - 1) / perFrame * perFrame;
    for (size_t i = 0; i < total; ++i) {
        const CdTextPack& pack = packs[i % packs.size()];
        // 144 bits into 24 symbols of six: three bytes make four symbols.
        for (size_t k = 0; k < kCdTextPackBytes; k += 3) {
            // The bytes 80h 00h 01h become the symbols 20h, 0, 0, 1; the top two bits of each
            // output byte stay zero.
            const uint32_t bits =
                (uint32_t(pack[k]) << 16) | (uint32_t(pack[k + 1]) << 8) | uint32_t(pack[k + 2]);
            out.push_back(static_cast<uint8_t>((bits >> 18) & 0x3F));
            out.push_back(static_cast<uint8_t>((bits >> 12) & 0x3F));
            out.push_back(static_cast<uint8_t>((bits >> 6) & 0x3F));
            out.push_back(static_cast<uint8_t>(bits & 0x3F));
        }
    }
    return out;
}

} // namespace quillmere::audio

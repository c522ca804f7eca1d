#include "audio/CdText.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <optional>

namespace quillmere::audio {

namespace {

constexpr size_t kTextBytesPerPack = 12;
constexpr uint8_t kCharacterCodeLatin1 = 0x00;
constexpr uint8_t kCharacterCodeMsJis = 0x80;
constexpr uint8_t kLanguageEnglish = 0x09;
constexpr uint8_t kLanguageJapanese = 0x69;
constexpr uint8_t kDoubleByteFlag = 0x80; // pack byte 3, bit 7

// One language block: how its texts are encoded and which language it declares.
struct BlockKind
{
    uint8_t number;
    uint8_t characterCode;
    uint8_t language;
};

// UTF-8 to MS-JIS (Microsoft's Shift JIS, code page 932); nothing when a character has no
// MS-JIS form.
std::optional<std::string> ToMsJis(const std::string& utf8)
{
    iconv_t convert = ::iconv_open("CP932", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string in = utf8;
    std::string out(in.size() * 2 + 4, '\0');
    char* from = in.data();
    size_t fromLeft = in.size();
    char* to = out.data();
    size_t toLeft = out.size();
    const size_t done = ::iconv(convert, &from, &fromLeft, &to, &toLeft);
    ::iconv_close(convert);
    if (done == static_cast<size_t>(-1) || fromLeft != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - toLeft);
    return out;
}

// ToLatin1 writes '?' for each character it cannot keep.
bool FitsLatin1(const std::string& utf8)
{
    const std::string latin1 = ToLatin1(utf8);
    return std::count(latin1.begin(), latin1.end(), '?') ==
           std::count(utf8.begin(), utf8.end(), '?');
}

// UTF-8 to MS-JIS as a double-byte block holds it: every character two bytes, so ASCII becomes
// its full-width form, and a character without a two-byte MS-JIS form becomes a full-width '?'.
std::string ToMsJisDoubleByte(const std::string& utf8)
{
    static const std::string kQuestionMark = "\x81\x48";
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::string character = utf8.substr(i, length);
        i += length;
        if (lead == 0x20) {
            character = "\xE3\x80\x80"; // ideographic space
        } else if (lead > 0x20 && lead < 0x7F) {
            const uint32_t wide = lead + 0xFEE0; // U+FF01 to U+FF5E
            character = {static_cast<char>(0xE0 | (wide >> 12)),
                         static_cast<char>(0x80 | ((wide >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (wide & 0x3F))};
        }
        const std::optional<std::string> encoded = ToMsJis(character);
        out += encoded && encoded->size() == 2 ? *encoded : kQuestionMark;
    }
    return out;
}

std::string Encoded(const std::string& utf8, const BlockKind& block)
{
    return block.characterCode == kCharacterCodeMsJis ? ToMsJisDoubleByte(utf8) : ToLatin1(utf8);
}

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
                     std::array<uint8_t, 16>& packCounts, const BlockKind& block)
{
    // A double-byte block ends each text with two NULs.
    const bool doubleByte = block.characterCode == kCharacterCodeMsJis;
    struct Character
    {
        uint8_t value;
        uint8_t track;
        size_t position;
    };
    std::vector<Character> stream;
    const size_t count = 1 + static_cast<size_t>(lastTrack - firstTrack + 1);
    for (size_t i = 0; i < count; ++i) {
        const std::string text = i < texts.size() ? Encoded(texts[i], block) : std::string();
        const auto track = static_cast<uint8_t>(i == 0 ? 0 : firstTrack + i - 1);
        const size_t unit = doubleByte ? 2 : 1;
        for (size_t c = 0; c < text.size(); ++c) {
            // A NUL inside a text would end it early for every reader.
            stream.push_back({text[c] == '\0' ? uint8_t('?') : uint8_t(text[c]), track, c / unit});
        }
        stream.push_back({0, track, text.size() / unit});
        if (doubleByte) {
            stream.push_back({0, track, text.size() / unit});
        }
    }
    for (size_t start = 0; start < stream.size(); start += kTextBytesPerPack) {
        CdTextPack pack{};
        pack[0] = type;
        pack[1] = stream[start].track;
        pack[2] = static_cast<uint8_t>(packs.size());
        pack[3] = static_cast<uint8_t>((doubleByte ? kDoubleByteFlag : 0) | (block.number << 4) |
                                       std::min<size_t>(stream[start].position, 15));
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

bool CdTextCanHold(const std::string& utf8)
{
    return FitsLatin1(utf8) || ToMsJis(utf8).has_value();
}

bool NeedsJapaneseBlock(const CdTextContent& content)
{
    bool japanese = false;
    for (const auto* texts : {&content.titles, &content.performers, &content.songwriters}) {
        for (const std::string& text : *texts) {
            japanese = japanese || (!FitsLatin1(text) && ToMsJis(text).has_value());
        }
    }
    return japanese;
}

std::vector<CdTextPack> EncodeCdText(const CdTextContent& content, uint8_t lastTrack)
{
    std::vector<CdTextPack> packs;
    if (lastTrack < content.firstTrack) {
        return packs;
    }
    // Block 0 in ISO 8859-1 for every reader; texts that need Japanese characters get a second
    // block in MS-JIS as well.
    std::vector<BlockKind> blocks{{0, kCharacterCodeLatin1, kLanguageEnglish}};
    if (NeedsJapaneseBlock(content)) {
        blocks.push_back({1, kCharacterCodeMsJis, kLanguageJapanese});
    }
    const struct
    {
        uint8_t type;
        const std::vector<std::string>* texts;
    } kinds[] = {{kPackTitle, &content.titles},
                 {kPackPerformer, &content.performers},
                 {kPackSongwriter, &content.songwriters}};
    struct BlockPacks
    {
        std::vector<CdTextPack> packs;
        std::array<uint8_t, 16> counts{};
    };
    std::vector<BlockPacks> built(blocks.size());
    for (size_t b = 0; b < blocks.size(); ++b) {
        for (const auto& kind : kinds) {
            if (!AllEmpty(*kind.texts)) {
                AppendTextPacks(built[b].packs, kind.type, *kind.texts, content.firstTrack,
                                lastTrack, built[b].counts, blocks[b]);
            }
        }
        if (built[b].packs.empty()) {
            return packs;
        }
        built[b].counts[kPackSizeInfo - 0x80] = 3;
    }
    // Size information closes each block: three packs carrying one 36-byte record, which
    // lists the last sequence number and the language of every block.
    // Each block numbers its packs from 0.
    std::vector<size_t> textPacks;
    for (const BlockPacks& block : built) {
        textPacks.push_back(block.packs.size());
    }
    for (size_t b = 0; b < blocks.size(); ++b) {
        std::array<uint8_t, 36> size{};
        size[0] = blocks[b].characterCode;
        size[1] = content.firstTrack;
        size[2] = lastTrack;
        size[3] = 0x00; // no copyright flags
        std::copy(built[b].counts.begin(), built[b].counts.end(), size.begin() + 4);
        for (size_t other = 0; other < blocks.size(); ++other) {
            size[20 + other] = static_cast<uint8_t>(textPacks[other] + 3 - 1);
            size[28 + other] = blocks[other].language;
        }
        for (uint8_t part = 0; part < 3; ++part) {
            CdTextPack pack{};
            pack[0] = kPackSizeInfo;
            pack[1] = part;
            pack[2] = static_cast<uint8_t>(built[b].packs.size());
            pack[3] = static_cast<uint8_t>(blocks[b].number << 4);
            std::copy(size.begin() + part * 12, size.begin() + part * 12 + 12, pack.begin() + 4);
            FinishPack(pack);
            built[b].packs.push_back(pack);
        }
        packs.insert(packs.end(), built[b].packs.begin(), built[b].packs.end());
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

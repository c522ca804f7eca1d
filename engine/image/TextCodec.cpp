#include "image/TextCodec.h"

#include <array>

namespace quillmere::image {

namespace {

// Windows-1252 bytes 80h..9Fh; 0 marks the five bytes that have no character.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf16(std::u16string& out, uint32_t codePoint)
{
    // A code point above FFFFh is split into two surrogates of ten bits each: U+1F600 leaves
    // F600h, whose upper bits 3Dh give D83Dh and lower bits 200h give DE00h.
    if (codePoint >= 0x10000) {
        codePoint -= 0x10000;
        out.push_back(char16_t(0xD800 + (codePoint >> 10)));
        out.push_back(char16_t(0xDC00 + (codePoint & 0x3FF)));
    } else {
        out.push_back(char16_t(codePoint));
    }
}

// The lead byte carries the length and the top bits, each later byte six more bits: U+20AC becomes
// E2 82 AC. Utf16ToUtf8 replaces lone surrogates before calling, as nothing here refuses them.
void AppendUtf8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(char(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(char(0xC0 | (codePoint >> 6)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(char(0xE0 | (codePoint >> 12)));
        out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (codePoint >> 18)));
        out.push_back(char(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // One input byte yields at most one UTF-16 unit (four bytes make two units), so this capacity
    // is enough.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = uint8_t(text[i]);
        size_t length = 0;
        uint32_t codePoint = 0;
        // The smallest code point that needs this many bytes. It exposes overlong forms: C0 AF
        // decodes to 2Fh, below 80h, and is refused.
        uint32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        }
        // The length is still 0 for a stray continuation byte or a lead of F8h and above; a
        // sequence cut off by the end of the text fails here too, before its bytes are read.
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (valid && (codePoint < minimum || codePoint > 0x10FFFF ||
                      (codePoint >= 0xD800 && codePoint <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so the following ones are tried again as leads: E2 82 41
            // gives two U+FFFD and then "A", and the good letter is kept.
            ++i;
            continue;
        }
        AppendUtf16(out, codePoint);
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The inverse of the split in AppendUtf16. The extra increment below consumes the low
            // half, which would otherwise be taken for a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf16ToWindows1252(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Units 80h to 9Fh are control characters in UTF-16, not the Windows-1252 ones, so they
        // fall through to the table, match nothing and become "_".
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(char(c));
            continue;
        }
        char mapped = '_';
        for (size_t k = 0; k < kWindows1252High.size(); ++k) {
            if (kWindows1252High[k] != 0 && kWindows1252High[k] == c) {
                // The table index is the byte's distance from 80h: U+2122 stands at index 25 and
                // becomes 99h.
                mapped = char(0x80 + k);
                break;
            }
        }
        out.push_back(mapped);
    }
    return out;
}

char16_t Windows1252ToUtf16(uint8_t byte)
{
    if (byte >= 0x80 && byte < 0xA0) {
        const char16_t c = kWindows1252High[byte - 0x80];
        return c ? c : u'\uFFFD';
    }
    return char16_t(byte);
}

char16_t FoldCase(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 0x20) : c;
    // D7h is the multiplication sign amid the capitals, and DFh (sharp s) lies outside the range
    // because it has no capital here.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return char16_t(c + 0x20);
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs an upper-case letter with the next code point, except in the
        // two runs that start on odd code points.
        const bool oddRun = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // These letters have no partner next to them, so the parity rule below would pair them
        // wrongly.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        // The lower-case form of this letter lies in Latin-1, outside the block.
        if (c == 0x178)
            return 0xFF;
        // U+0100 is even and folds to U+0101; U+0141 lies in an odd run and folds to U+0142.
        const bool isUpper = oddRun ? (c & 1) : !(c & 1);
        return isUpper ? char16_t(c + 1) : c;
    }
    // 3A2h is an unassigned gap between the Greek capitals.
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return char16_t(c + 0x20);
    if (c >= 0x410 && c <= 0x42F)
        return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 0x50);
    return c;
}

std::u16string FoldCase(std::u16string_view text)
{
    std::u16string out(text);
    for (auto& c : out)
        c = FoldCase(c);
    return out;
}

// The first differing folded unit decides; if one name is a prefix of the other, the shorter comes
// first. Names that differ only in case compare as 0, so a caller that needs a strict order must
// add its own tie-break.
int CompareFolded(std::u16string_view a, std::u16string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t x = FoldCase(a[i]);
        const char16_t y = FoldCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 0x20) : c;
}

std::string AsciiUpper(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = AsciiUpper(c);
    return out;
}

int CompareAsciiCaseless(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Compared unsigned, since a signed char would put bytes from 80h up before the ASCII
        // letters. Folding upwards also places "_" after the letters, while CompareFolded places
        // it before them.
        const uint8_t x = uint8_t(AsciiUpper(a[i]));
        const uint8_t y = uint8_t(AsciiUpper(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::u16string_view CutAtCharacter(std::u16string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    if (limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF)
        --limit;
    return text.substr(0, limit);
}

namespace {

// FNV-1a over the folded code units.
template <typename Char, typename Fold>
size_t FoldedHash(std::basic_string_view<Char> text, Fold fold)
{
    size_t hash = 14695981039346656037ull;
    for (Char c : text)
        hash = (hash ^ size_t(fold(c))) * 1099511628211ull;
    return hash;
}

} // namespace

size_t FoldedNameHash::operator()(std::u16string_view text) const
{
    return FoldedHash(text, [](char16_t c) { return FoldCase(c); });
}

bool FoldedNameEqual::operator()(std::u16string_view a, std::u16string_view b) const
{
    return a.size() == b.size() && CompareFolded(a, b) == 0;
}

size_t AsciiCaselessHash::operator()(std::string_view text) const
{
    return FoldedHash(text, [](char c) { return AsciiUpper(c); });
}

bool AsciiCaselessEqual::operator()(std::string_view a, std::string_view b) const
{
    return a.size() == b.size() && CompareAsciiCaseless(a, b) == 0;
}

} // namespace quillmere::image

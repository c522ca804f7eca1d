#pragma once
// Conversions between the forms a name takes: UTF-8 on the Linux file system, UTF-16 in the
// compilation tree and on Joliet discs (UCS-2 big-endian), Windows-1252 in ISO 9660 records.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmere::image {

// Invalid UTF-8 bytes become U+FFFD; characters beyond the BMP become surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view text);
// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The first `limit` code units of text, one fewer where the cut would split a surrogate pair.
std::u16string_view CutAtCharacter(std::u16string_view text, size_t limit);

// One byte per UTF-16 code unit (so the length is kept); what Windows-1252 cannot hold becomes
// "_".
std::string Utf16ToWindows1252(std::u16string_view text);
char16_t Windows1252ToUtf16(uint8_t byte);

// Simple case folding for the scripts that have case in the BMP's first blocks (Latin, Greek,
// Cyrillic): the rule used for every case-insensitive name comparison of the tree.
char16_t FoldCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);
int CompareFolded(std::u16string_view a, std::u16string_view b);

char AsciiUpper(char c);
std::string AsciiUpper(std::string_view text);
// Case-insensitive comparison of 8-bit names (ASCII letters folded), as strcmp returns.
int CompareAsciiCaseless(std::string_view a, std::string_view b);

// Hash and equality of names without case (FoldCase for wide names, ASCII letters for 8-bit
// ones), for sets and maps keyed by views of names stored elsewhere, without folded copies.
struct FoldedNameHash
{
    size_t operator()(std::u16string_view text) const;
};
struct FoldedNameEqual
{
    bool operator()(std::u16string_view a, std::u16string_view b) const;
};
struct AsciiCaselessHash
{
    size_t operator()(std::string_view text) const;
};
struct AsciiCaselessEqual
{
    bool operator()(std::string_view a, std::string_view b) const;
};

} // namespace quillmere::image

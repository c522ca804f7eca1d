#include "image/UdfNames.h"

#include <string_view>
#include <unordered_set>

namespace quillmere::image {

namespace {

// The extension kept when a name is shortened: from the last dot, when there is one after the
// first character and it leaves room for a stem.
constexpr size_t kMaxExtensionUnits = 32;

std::u16string FoldCase(std::u16string_view text)
{
    std::u16string folded(text);
    for (char16_t& c : folded)
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = char16_t(c + 0x20);
    return folded;
}

// Cuts text to at most units code units without splitting a surrogate pair.
std::u16string_view CutUnits(std::u16string_view text, size_t units)
{
    if (text.size() <= units)
        return text;
    if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF)
        --units;
    return text.substr(0, units);
}

std::u16string Shorten(std::u16string_view name, std::u16string_view suffix)
{
    std::u16string_view extension;
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos && dot > 0 && name.size() - dot <= kMaxExtensionUnits)
        extension = name.substr(dot);
    const std::u16string_view stem = name.substr(0, name.size() - extension.size());
    const size_t room = kUdfMaxNameUnits - extension.size() - suffix.size();
    std::u16string result(CutUnits(stem, room));
    result += suffix;
    result += extension;
    return result;
}

std::u16string Number(unsigned value)
{
    std::u16string text = u"~";
    for (char c : std::to_string(value))
        text += char16_t(c);
    return text;
}

} // namespace

std::vector<std::u16string> UdfIdentifiersForDirectory(const std::vector<std::u16string>& names)
{
    std::vector<std::u16string> result(names.begin(), names.end());
    std::unordered_set<std::u16string> taken;
    for (const std::u16string& name : names)
        if (name.size() <= kUdfMaxNameUnits)
            taken.insert(FoldCase(name));
    for (std::u16string& name : result) {
        if (name.size() <= kUdfMaxNameUnits)
            continue;
        std::u16string candidate = Shorten(name, u"");
        for (unsigned n = 1; taken.count(FoldCase(candidate)) != 0; ++n)
            candidate = Shorten(name, Number(n));
        taken.insert(FoldCase(candidate));
        name = std::move(candidate);
    }
    return result;
}

} // namespace quillmere::image

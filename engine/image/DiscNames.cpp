#include "image/DiscNames.h"

#include "image/TextCodec.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace quillmere::image {

namespace {

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

std::u16string AsciiTail(uint32_t number)
{
    std::u16string tail = u"~";
    for (char c : std::to_string(number))
        tail.push_back(char16_t(c));
    return tail;
}

// Names taken in a folder, as views of the names stored in the entries, so that a folder's
// names are not copied once more to be checked.
using AsciiCaselessSet = std::unordered_set<std::string_view, AsciiCaselessHash, AsciiCaselessEqual>;
using FoldedSet = std::unordered_set<std::u16string_view, FoldedNameHash, FoldedNameEqual>;

// The entries of a directory in creation order (the list may already be sorted by an earlier
// layout; streamIndex holds the file-table index).
std::vector<TFileEntry*> EntriesInCreationOrder(const TDirEntry& directory)
{
    std::vector<TFileEntry*> entries;
    for (TFileEntry* entry = directory.firstEntry; entry; entry = entry->next)
        entries.push_back(entry);
    const auto byIndex = [](const TFileEntry* a, const TFileEntry* b) {
        return a->streamIndex < b->streamIndex;
    };
    if (!std::is_sorted(entries.begin(), entries.end(), byIndex))
        std::sort(entries.begin(), entries.end(), byIndex);
    return entries;
}

void SetShortName(TFileEntry& entry, std::string_view name)
{
    entry.shortName.fill(0);
    const size_t length = std::min<size_t>(name.size(), entry.shortName.size() - 1);
    std::copy_n(name.data(), length, entry.shortName.data());
    entry.shortNameLength = uint8_t(length);
    // A folder's name is stored twice, so the upper-case copy in its directory has to change along
    // with the entry.
    if (entry.directory) {
        TDirEntry& directory = *entry.directory;
        directory.shortName.fill(0);
        const std::string upper = AsciiUpper(entry.ShortName());
        std::copy_n(upper.data(), upper.size(), directory.shortName.data());
        directory.shortNameLength = uint8_t(upper.size());
    }
}

// A short name with "~N" in place of its last characters: the stem keeps its length (or grows
// to 8) and the part from the last dot stays.
std::string ShortCandidate(std::string_view name, uint32_t number)
{
    // With number 1, "REPORT.TXT" becomes "REPORT~1.TXT": the stem may grow to 8. "longfilename."
    // keeps its 12 characters of stem and becomes "longfilena~1.".
    const size_t dot = name.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
    const std::string tail = "~" + std::to_string(number);
    size_t stemRoom = std::max<size_t>(stem.size(), 8);
    stemRoom = std::min<size_t>(stemRoom, 15 > extension.size() ? 15 - extension.size() : 0);
    // Leaves room for at least one character of the stem before the tail, even when a long
    // extension has used up the 15 bytes.
    if (stemRoom < tail.size() + 1)
        stemRoom = tail.size() + 1;
    const size_t keep = std::min(stem.size(), stemRoom - tail.size());
    return std::string(stem.substr(0, keep)) + tail + std::string(extension);
}

void MakeShortNamesUnique(const std::vector<TFileEntry*>& entries)
{
    AsciiCaselessSet taken;
    taken.reserve(entries.size());
    std::unordered_map<std::string, uint32_t> nextNumber;
    for (const TFileEntry* entry : entries)
        if (!entry->shortNameGenerated)
            taken.insert(entry->ShortName());
    for (TFileEntry* entry : entries) {
        if (!entry->shortNameGenerated)
            continue;
        if (taken.insert(entry->ShortName()).second)
            continue;
        const std::string key = AsciiUpper(entry->ShortName());
        const std::string original(entry->ShortName());
        // Numbering goes on from the last number given to this name, so that many entries of
        // one name stay linear.
        uint32_t& next = nextNumber[key];
        for (uint32_t number = std::max<uint32_t>(next, 1);; ++number) {
            const std::string candidate = ShortCandidate(original, number);
            if (candidate.size() <= 15 && !taken.contains(candidate)) {
                next = number + 1;
                SetShortName(*entry, candidate);
                taken.insert(entry->ShortName());
                break;
            }
        }
    }
}

// Visits the entries that are not in changed (a subsequence of entries, in the same order).
template <typename Visit>
void ForEachKept(const std::vector<TFileEntry*>& entries, const std::vector<TFileEntry*>& changed,
                 Visit visit)
{
    size_t next = 0;
    for (const TFileEntry* entry : entries) {
        if (next < changed.size() && changed[next] == entry)
            ++next;
        else
            visit(*entry);
    }
}

// ISO 9660:1999 identifiers: the long name in Windows-1252, cut to fit and made unique.
void Assign1999Names(const std::vector<TFileEntry*>& entries, size_t longest, TTextArena& texts)
{
    std::vector<TFileEntry*> changed;
    for (TFileEntry* entry : entries) {
        std::string converted = Utf16ToWindows1252(entry->longName);
        bool exact = converted.size() <= longest;
        for (size_t i = 0; exact && i < entry->longName.size(); ++i)
            exact = Windows1252ToUtf16(uint8_t(converted[i])) == entry->longName[i];
        if (exact)
            entry->isoIdentifier.Assign(&texts, converted);
        else
            changed.push_back(entry);
    }
    // Only names that had to change can collide, so most folders need no set of names.
    if (changed.empty())
        return;
    AsciiCaselessSet taken;
    taken.reserve(entries.size());
    ForEachKept(entries, changed,
                [&](const TFileEntry& entry) { taken.insert(entry.isoIdentifier); });
    std::unordered_map<std::string, uint32_t> nextNumber;
    for (TFileEntry* entry : changed) {
        uint32_t& next =
            nextNumber[AsciiUpper(Utf16ToWindows1252(FitName(entry->longName, longest)))];
        for (uint32_t number = next;; ++number) {
            const std::u16string fitted =
                FitName(entry->longName, longest, number ? AsciiTail(number) : u"");
            std::string candidate = Utf16ToWindows1252(fitted);
            if (!taken.contains(candidate)) {
                next = number + 1;
                entry->isoIdentifier.Assign(&texts, candidate);
                taken.insert(entry->isoIdentifier);
                break;
            }
        }
    }
}

// Joliet forbids control characters and * / : ; ? \ (and Windows also " < > |): readers take
// ";1" for a version and cut it off, and Windows cannot open such a name.
bool IsJolietForbidden(char16_t c)
{
    return c < 0x20 || c == u'*' || c == u'/' || c == u':' || c == u';' || c == u'?' ||
           c == u'\\' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

std::u16string JolietSpelling(std::u16string_view name)
{
    std::u16string spelled(name);
    for (char16_t& c : spelled)
        if (IsJolietForbidden(c))
            c = u'_';
    return spelled;
}

void AssignJolietNames(const std::vector<TFileEntry*>& entries)
{
    std::vector<TFileEntry*> changed;
    for (TFileEntry* entry : entries) {
        if (entry->longName.size() <= kLongestJolietName &&
            std::none_of(entry->longName.begin(), entry->longName.end(), IsJolietForbidden))
            entry->SetJolietSpelling({});
        else
            changed.push_back(entry);
    }
    if (changed.empty())
        return;
    FoldedSet taken;
    taken.reserve(entries.size());
    ForEachKept(entries, changed,
                [&](const TFileEntry& entry) { taken.insert(entry.JolietIdentifier()); });
    std::unordered_map<std::u16string, uint32_t> nextNumber;
    for (TFileEntry* entry : changed) {
        const std::u16string spelled = JolietSpelling(entry->longName);
        uint32_t& next = nextNumber[FoldCase(FitName(spelled, kLongestJolietName))];
        for (uint32_t number = next;; ++number) {
            std::u16string candidate =
                FitName(spelled, kLongestJolietName, number ? AsciiTail(number) : u"");
            if (!taken.contains(candidate)) {
                next = number + 1;
                entry->SetJolietSpelling(candidate);
                taken.insert(entry->JolietIdentifier());
                break;
            }
        }
    }
}

} // namespace

std::u16string FitName(std::u16string_view name, size_t limit, std::u16string_view tail)
{
    // A name that already fits is returned unchanged only without a tail; with one, the tail must
    // still be inserted.
    if (tail.empty() && name.size() <= limit)
        return std::u16string(name);
    // An extension is kept when it is short next to the room: "report.pdf", not "a.b...c".
    std::u16string_view extension;
    const size_t dot = name.rfind(u'.');
    // An extension counts up to 16 units with its dot, must not start the name, and must leave
    // room for at least one unit of the stem beside the tail.
    if (dot != std::u16string_view::npos && dot > 0 && name.size() - dot <= 16 &&
        name.size() - dot + tail.size() < limit)
        extension = name.substr(dot);
    std::u16string_view stem = name.substr(0, name.size() - extension.size());
    // The tail must not be longer than limit, or this subtraction would wrap. A 120-unit name
    // ending in ".pdf" with limit 110 and tail "~2" keeps 104 units of stem: 104 + 2 + 4 = 110.
    size_t keep = std::min(stem.size(), limit - extension.size() - tail.size());
    // A high surrogate at the end of the kept part has lost its partner to the cut, so it goes too
    // and the result is one unit shorter.
    if (keep > 0 && keep < stem.size() && IsHighSurrogate(stem[keep - 1]))
        --keep;
    std::u16string fitted(stem.substr(0, keep));
    fitted += tail;
    fitted += extension;
    return fitted;
}

void AssignDiscNames(TEngineState& state)
{
    for (size_t index = 0; index < state.fileTable.size(); ++index)
        state.fileTable[index]->streamIndex = int32_t(index);
    for (const auto& directory : state.directoryTableA) {
        const auto entries = EntriesInCreationOrder(*directory);
        MakeShortNamesUnique(entries);
        if (state.iso9660v1999) {
            Assign1999Names(entries,
                            state.rockRidge ? kLongest1999NameWithRockRidge : kLongest1999Name,
                            state.entries.Texts());
        } else {
            for (TFileEntry* entry = directory->firstEntry; entry; entry = entry->next)
                entry->isoIdentifier.Assign(&state.entries.Texts(),
                                            AsciiUpper(entry->ShortName()));
        }
        if (state.joliet)
            AssignJolietNames(entries);
    }
}

} // namespace quillmere::image

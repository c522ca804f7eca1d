#include "image/TreeOrder.h"

#include "image/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quillmere::image {

namespace {

int CompareLongNames(std::u16string_view a, std::u16string_view b)
{
    // Letters first ignoring case, then the case decides, as a locale's collation does.
    const int folded = CompareFolded(a, b);
    if (folded != 0)
        return folded;
    // Returns 0 only for identical names; "A" comes before "a", because the folded forms tie and
    // the code units then decide.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Re-links a directory's list as insertion into an ordered list would: ascending short names,
// and among equal names the entry processed later comes first. Returns whether equal names
// were met (only then can a further pass change the order).
bool SortEntryList(TDirEntry& directory)
{
    // Each short name upper-cased once into a zero-padded key: comparing keys bytewise, then by
    // length, orders as comparing the names caselessly does.
    struct Keyed
    {
        std::array<uint8_t, 16> key;
        uint8_t length;
        TFileEntry* entry;
    };
    std::vector<Keyed> entries;
    for (TFileEntry* entry = directory.firstEntry; entry; entry = entry->next) {
        Keyed keyed{{}, 0, entry};
        const std::string_view name = entry->ShortName();
        keyed.length = uint8_t(std::min(name.size(), keyed.key.size()));
        for (size_t i = 0; i < keyed.length; ++i)
            keyed.key[i] = uint8_t(AsciiUpper(name[i]));
        entries.push_back(keyed);
    }
    auto compare = [](const Keyed& a, const Keyed& b) {
        if (const int bytes = std::memcmp(a.key.data(), b.key.data(), a.key.size()); bytes != 0)
            return bytes;
        return int(a.length) - int(b.length);
    };
    std::reverse(entries.begin(), entries.end());
    // A list already in strictly ascending order (a folder walked in name order) stays as it is.
    bool descending = true;
    for (size_t i = 1; i < entries.size() && descending; ++i)
        descending = compare(entries[i - 1], entries[i]) > 0;
    if (descending)
        std::reverse(entries.begin(), entries.end());
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const Keyed& a, const Keyed& b) { return compare(a, b) < 0; });
    bool ties = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].entry->next = i + 1 < entries.size() ? entries[i + 1].entry : nullptr;
        if (i > 0 && compare(entries[i - 1], entries[i]) == 0)
            ties = true;
    }
    directory.firstEntry = entries.empty() ? nullptr : entries.front().entry;
    directory.lastEntry = entries.empty() ? nullptr : entries.back().entry;
    return ties;
}

// Position i gets number i + 1. The field has 16 bits, so the numbers are unique for up to 65535
// directories.
void NumberDirectories(TEngineState& state)
{
    for (size_t i = 0; i < state.directoryTableB.size(); ++i)
        state.directoryTableB[i]->pathTableNumber = uint16_t(i + 1);
}

} // namespace

void ComputeDepths(TEngineState& state)
{
    // A directory is created after its parent, so creation order visits parents first.
    for (const auto& directory : state.directoryTableA)
        directory->depth =
            directory.get() == state.root ? 0 : uint16_t(directory->parent->depth + 1);
}

void SortTree(TEngineState& state)
{
    auto& order = state.directoryTableB;
    std::vector<TDirEntry*> withTies;
    for (const auto& directory : state.directoryTableA)
        if (SortEntryList(*directory))
            withTies.push_back(directory.get());

    // Moving a parent changes the keys of its children, so one sort may not be enough. With B, A,
    // B\x, A\y after the root, the first round swaps A and B, the second puts A\y before B\x under
    // the new numbers, and the third changes nothing. The bound guarantees an end.
    for (int round = 0; round < 1000; ++round) {
        NumberDirectories(state);
        // The first directory never moves and keeps number 1. Numbers stay fixed during the sort,
        // so the comparison remains consistent.
        if (order.size() > 1)
            std::stable_sort(order.begin() + 1, order.end(),
                             [](const TDirEntry* a, const TDirEntry* b) {
                                 if (a->parent->pathTableNumber != b->parent->pathTableNumber)
                                     return a->parent->pathTableNumber < b->parent->pathTableNumber;
                                 return CompareLongNames(a->longName, b->longName) < 0;
                             });
        // The lists were already sorted once before the loop. Each further round flips equal names
        // again, so their final order depends on the number of rounds.
        if (round > 0)
            for (TDirEntry* directory : withTies)
                SortEntryList(*directory);
        bool settled = true;
        // The numbers still date from before the sort; if they ascend, nothing moved. The first
        // directory's parent is read here too, so it must not be null.
        for (size_t i = 1; i < order.size() && settled; ++i)
            settled = order[i - 1]->pathTableNumber < order[i]->pathTableNumber &&
                      order[i - 1]->parent->pathTableNumber <= order[i]->parent->pathTableNumber;
        if (settled)
            break;
    }
    // Needed when the rounds run out before the order settles; otherwise it repeats the same
    // numbers.
    NumberDirectories(state);
}

Result<uint32_t> AssignDataAddresses(TEngineState& state)
{
    uint64_t counter = 0;
    bool shared = false;
    for (const auto& entry : state.fileTable) {
        if (entry->IsFolder())
            continue;
        if (entry->SharedExtent()) {
            shared = true;
            continue;
        }
        if (entry->imported)
            continue;
        if (entry->size == 0) {
            entry->dataAddress = 0;
            continue;
        }
        entry->dataAddress = uint32_t(counter);
        counter += (entry->size + kSectorSize - 1) / kSectorSize;
        if (counter > UINT32_MAX)
            return MakeError(ErrorKind::InvalidInput,
                             "the files hold more than 2^32 sectors (8 TiB), more than an ISO "
                             "9660 image can address");
    }
    if (shared)
        for (const auto& entry : state.fileTable)
            if (const TFileEntry* first = entry->SharedExtent())
                entry->dataAddress = first->dataAddress;
    return uint32_t(counter);
}

} // namespace quillmere::image

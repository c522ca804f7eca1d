#pragma once
// The entries of one compilation folder by long name without case, so that lookups do not scan
// the folder's list. An open-addressed table of the entries themselves: a name is read from its
// entry, never copied, and a folder costs two to four pointers per entry instead of a node each.

#include <cstddef>
#include <string_view>
#include <vector>

namespace quillmere::image {

struct TFileEntry;

class TNameIndex
{
public:
    // The entry whose long name equals name without case; null when there is none.
    TFileEntry* Find(std::u16string_view name) const;
    // Indexes entry under its long name, which must not change until it is erased.
    void Insert(TFileEntry& entry);
    void Erase(const TFileEntry& entry);
    size_t Size() const { return m_live; }

private:
    size_t SlotOf(std::u16string_view name) const;
    void Grow();

    std::vector<TFileEntry*> m_slots; // null: free; Erased(): a removed entry's slot
    size_t m_live = 0;
    size_t m_taken = 0; // live and removed
};

} // namespace quillmere::image

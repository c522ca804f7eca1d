#include "image/NameIndex.h"

#include "image/EngineTypes.h"
#include "image/TextCodec.h"

namespace quillmere::image {

namespace {

// Marks the slot of an erased entry: probing goes on past it, an insertion may reuse it.
TFileEntry* Erased()
{
    static TFileEntry marker;
    return &marker;
}

} // namespace

size_t TNameIndex::SlotOf(std::u16string_view name) const
{
    return FoldedNameHash{}(name) & (m_slots.size() - 1);
}

TFileEntry* TNameIndex::Find(std::u16string_view name) const
{
    if (m_live == 0)
        return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = SlotOf(name);; slot = (slot + 1) & mask) {
        TFileEntry* entry = m_slots[slot];
        if (!entry)
            return nullptr;
        if (entry != Erased() && FoldedNameEqual{}(entry->longName, name))
            return entry;
    }
}

void TNameIndex::Grow()
{
    // At most half the slots in use keeps the probes short without a hash stored per slot.
    size_t size = m_slots.empty() ? 8 : m_slots.size();
    while (m_live * 2 + 2 > size)
        size *= 2;
    std::vector<TFileEntry*> previous(size, nullptr);
    previous.swap(m_slots);
    m_taken = m_live;
    const size_t mask = m_slots.size() - 1;
    for (TFileEntry* entry : previous) {
        if (!entry || entry == Erased())
            continue;
        size_t slot = SlotOf(entry->longName);
        while (m_slots[slot])
            slot = (slot + 1) & mask;
        m_slots[slot] = entry;
    }
}

void TNameIndex::Insert(TFileEntry& entry)
{
    if ((m_taken + 1) * 2 > m_slots.size())
        Grow();
    const size_t mask = m_slots.size() - 1;
    size_t slot = SlotOf(entry.longName);
    while (m_slots[slot] && m_slots[slot] != Erased())
        slot = (slot + 1) & mask;
    if (!m_slots[slot])
        ++m_taken;
    m_slots[slot] = &entry;
    ++m_live;
}

void TNameIndex::Erase(const TFileEntry& entry)
{
    if (m_live == 0)
        return;
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = SlotOf(entry.longName); m_slots[slot]; slot = (slot + 1) & mask) {
        if (m_slots[slot] == &entry) {
            m_slots[slot] = Erased();
            --m_live;
            return;
        }
    }
}

} // namespace quillmere::image

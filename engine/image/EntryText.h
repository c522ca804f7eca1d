#pragma once
// Names every entry of a compilation holds (its long name, its ISO 9660 identifier): the
// characters sit in the entry store's arena, packed behind those of the other entries, instead
// of in a string and a heap block of their own. A text given no arena (an entry made on its own,
// outside a store) keeps a block of its own. Setting a text that fits where the last one was
// reuses that room, so that laying a compilation out again does not grow the arena.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmere::image {

// Room for texts, handed out in chunks and given back all at once.
class TTextArena
{
public:
    // count 16-bit units of room, 2-aligned, kept until Clear.
    uint16_t* Allocate(size_t count)
    {
        if (count > kChunkUnits / 4) {
            m_large.push_back(std::make_unique<uint16_t[]>(count));
            return m_large.back().get();
        }
        if (m_chunks.empty() || kChunkUnits - m_used < count) {
            m_chunks.push_back(std::make_unique_for_overwrite<uint16_t[]>(kChunkUnits));
            m_used = 0;
        }
        uint16_t* room = m_chunks.back().get() + m_used;
        m_used += count;
        return room;
    }
    void Clear()
    {
        m_chunks.clear();
        m_large.clear();
        m_used = 0;
    }

private:
    static constexpr size_t kChunkUnits = 32768; // 64 KiB
    std::vector<std::unique_ptr<uint16_t[]>> m_chunks;
    std::vector<std::unique_ptr<uint16_t[]>> m_large;
    size_t m_used = 0; // units of the last chunk handed out
};

template <typename Char>
class TEntryText
{
    static_assert(sizeof(Char) <= 2);

public:
    using StringView = std::basic_string_view<Char>;

    TEntryText() = default;
    TEntryText(const TEntryText& other) { Assign(nullptr, other.View()); }
    TEntryText(TEntryText&& other) noexcept : m_block(std::exchange(other.m_block, 0)) {}
    TEntryText& operator=(const TEntryText& other)
    {
        if (this != &other)
            Assign(nullptr, other.View());
        return *this;
    }
    TEntryText& operator=(TEntryText&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_block = std::exchange(other.m_block, 0);
        }
        return *this;
    }
    TEntryText& operator=(StringView text)
    {
        Assign(nullptr, text);
        return *this;
    }
    TEntryText& operator=(const Char* text) { return *this = StringView(text); }
    ~TEntryText() { Release(); }

    // Sets the text, its characters in arena (a block of its own when arena is null) unless
    // they fit where the present ones are.
    void Assign(TTextArena* arena, StringView text)
    {
        if (text.empty()) {
            Release();
            return;
        }
        if (text.size() > UINT16_MAX)
            throw std::length_error("entry text too long");
        uint16_t* header = Header();
        if (header && header[0] >= text.size()) {
            std::memmove(Characters(header), text.data(), text.size() * sizeof(Char));
            header[1] = uint16_t(text.size());
            return;
        }
        const size_t units = 2 + (text.size() * sizeof(Char) + 1) / 2;
        uint16_t* block = arena ? arena->Allocate(units) : new uint16_t[units];
        block[0] = block[1] = uint16_t(text.size());
        std::memcpy(Characters(block), text.data(), text.size() * sizeof(Char));
        Release();
        m_block = reinterpret_cast<uintptr_t>(block) | (arena ? 0 : kOwned);
    }

    size_t size() const
    {
        const uint16_t* header = Header();
        return header ? header[1] : 0;
    }
    bool empty() const { return size() == 0; }
    const Char* data() const
    {
        uint16_t* header = Header();
        return header ? Characters(header) : nullptr;
    }
    const Char* begin() const { return data(); }
    const Char* end() const { return data() + size(); }
    Char operator[](size_t index) const { return data()[index]; }
    StringView View() const { return StringView(data(), size()); }
    operator StringView() const { return View(); }

    friend bool operator==(const TEntryText& a, StringView b) { return a.View() == b; }
    friend bool operator==(const TEntryText& a, const TEntryText& b) { return a.View() == b.View(); }
    friend auto operator<=>(const TEntryText& a, StringView b) { return a.View() <=> b; }
    friend auto operator<=>(const TEntryText& a, const TEntryText& b)
    {
        return a.View() <=> b.View();
    }

private:
    // The block is [room][size][characters]; the low bit of m_block marks one of its own.
    static constexpr uintptr_t kOwned = 1;

    uint16_t* Header() const { return reinterpret_cast<uint16_t*>(m_block & ~kOwned); }
    static Char* Characters(uint16_t* header) { return reinterpret_cast<Char*>(header + 2); }
    void Release()
    {
        if (m_block & kOwned)
            delete[] Header();
        m_block = 0;
    }

    uintptr_t m_block = 0;
};

} // namespace quillmere::image

#pragma once
// The names a folder lists, in one buffer: a folder of a hundred thousand files costs its names'
// bytes and an offset each, rather than a string (and often a heap block) per name that would
// stay beside the tree while it is built.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::image {

class TFolderNames
{
public:
    void Add(std::string_view name)
    {
        if (m_text.size() + name.size() + 1 > UINT32_MAX)
            throw std::length_error("folder listing too large");
        m_starts.push_back(uint32_t(m_text.size()));
        m_text.append(name);
        m_text.push_back('\0');
    }
    // In byte order, as std::string compares.
    void Sort()
    {
        std::sort(m_starts.begin(), m_starts.end(),
                  [this](uint32_t a, uint32_t b) { return At(a) < At(b); });
    }
    size_t size() const { return m_starts.size(); }
    bool empty() const { return m_starts.empty(); }
    std::string_view operator[](size_t index) const { return At(m_starts[index]); }
    // The name zero-terminated, for the system's calls.
    const char* CString(size_t index) const { return m_text.c_str() + m_starts[index]; }

private:
    std::string_view At(uint32_t start) const { return std::string_view(m_text.c_str() + start); }

    std::string m_text; // each name followed by a zero
    std::vector<uint32_t> m_starts;
};

} // namespace quillmere::image

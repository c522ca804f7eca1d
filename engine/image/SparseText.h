#pragma once
// Text that most entries of a compilation leave empty (a first name kept after a rename, the
// source's name bytes when they differ from the long name, a link target, a digest): one pointer
// in the entry, the characters on the heap only when there are any. It reads like the string it
// holds, so that code using the field need not know.

#include <memory>
#include <string>
#include <string_view>

namespace quillmere::image {

template <typename Char>
class TSparseText
{
public:
    using String = std::basic_string<Char>;
    using StringView = std::basic_string_view<Char>;

    TSparseText() = default;
    explicit TSparseText(StringView text) { Assign(text); }
    TSparseText(const TSparseText& other) { Assign(other.View()); }
    TSparseText(TSparseText&&) noexcept = default;
    TSparseText& operator=(const TSparseText& other)
    {
        if (this != &other)
            Assign(other.View());
        return *this;
    }
    TSparseText& operator=(TSparseText&&) noexcept = default;
    TSparseText& operator=(String text)
    {
        if (text.empty())
            m_text.reset();
        else if (m_text)
            *m_text = std::move(text);
        else
            m_text = std::make_unique<String>(std::move(text));
        return *this;
    }
    TSparseText& operator=(StringView text)
    {
        Assign(text);
        return *this;
    }
    TSparseText& operator=(const Char* text) { return *this = StringView(text); }

    bool empty() const { return !m_text; }
    size_t size() const { return m_text ? m_text->size() : 0; }
    void clear() { m_text.reset(); }
    StringView View() const { return m_text ? StringView(*m_text) : StringView(); }
    StringView Text() const { return View(); }
    operator StringView() const { return View(); }

    friend bool operator==(const TSparseText& a, StringView b) { return a.View() == b; }
    friend bool operator==(const TSparseText& a, const Char* b) { return a.View() == b; }
    friend bool operator==(const TSparseText& a, const TSparseText& b)
    {
        return a.View() == b.View();
    }

private:
    void Assign(StringView text)
    {
        if (text.empty())
            m_text.reset();
        else if (m_text)
            m_text->assign(text);
        else
            m_text = std::make_unique<String>(text);
    }
    std::unique_ptr<String> m_text;
};

} // namespace quillmere::image

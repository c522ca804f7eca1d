#include "image/EntryText.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quillmere::image;

namespace {

// A text set again keeps its room when the new one fits, takes new room when it does not, and
// a copy owns its characters whether the original sits in an arena or in a block of its own.
TEST(EntryTextTest, TextsKeepTheirCharactersWhereverTheyAreHeld)
{
    TTextArena arena;
    for (TTextArena* where : {&arena, static_cast<TTextArena*>(nullptr)}) {
        SCOPED_TRACE(where ? "arena" : "own block");
        TEntryText<char16_t> text;
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(text.View(), u"");

        text.Assign(where, u"document number 01.txt");
        const char16_t* room = text.data();
        text.Assign(where, u"short.txt");
        EXPECT_EQ(text.View(), u"short.txt");
        EXPECT_EQ(text.data(), room) << "a shorter text reuses the room";
        text.Assign(where, u"document number 01.txt");
        EXPECT_EQ(text.data(), room) << "as long as the first fits where the first was";
        text.Assign(where, u"a name longer than the room it first had.txt");
        EXPECT_EQ(text.View(), u"a name longer than the room it first had.txt");

        TEntryText<char16_t> copy = text;
        text.Assign(where, u"changed");
        EXPECT_EQ(copy.View(), u"a name longer than the room it first had.txt");
        EXPECT_NE(copy.data(), text.data());

        TEntryText<char16_t> moved = std::move(copy);
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(moved, std::u16string_view(u"a name longer than the room it first had.txt"));

        text.Assign(where, u"");
        EXPECT_TRUE(text.empty());
    }
}

TEST(EntryTextTest, EightBitTextsOfOddLengthsCompareAsStrings)
{
    TTextArena arena;
    const std::string names[] = {"A", "AB", "ABC;1", std::string(221, 'N'), "\xE9t\xE9"};
    std::vector<TEntryText<char>> texts(std::size(names));
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i].Assign(&arena, names[i]);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].View(), names[i]);
        for (size_t j = 0; j < texts.size(); ++j)
            EXPECT_EQ(texts[i] < texts[j], names[i] < names[j]) << i << " " << j;
    }
}

} // namespace

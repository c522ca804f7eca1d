#include "image/CompilationTree.h"

#include "TestSupport.h"
#include "image/DiscNames.h"
#include "image/FolderWalk.h"
#include "image/ImageLayout.h"
#include "image/TextCodec.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

using namespace quillmere::image;
using quillmere::test::TempFolder;
using quillmere::test::WriteFile;

namespace {

class CompilationTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is fixed so that time stamps can be compared exactly. A bias of -60 minutes
        // means UTC+1, and AddFileHandlerCanSkipOrChangeEntries relies on it for the hour 1 and
        // the offset 4.
        state.clock = TEngineClock::Fixed(1700000000, TTimeZoneInfo{-60, -60, false});
        ClearCompilation(state);
    }
    // Creates a real file on disk, since InsertFile refuses a source path that does not exist. The
    // size matters to tests that check replacement or sector addresses.
    std::string Source(const std::string& name, size_t size = 10)
    {
        WriteFile(folder.Path() / name, std::string(size, 'x'));
        return folder / name;
    }

    TempFolder folder;
    TEngineState state;
};

TEST_F(CompilationTreeTest, SameNameTwiceKeepsOneEntryOrReplacesItInPlace)
{
    const std::string first = Source("one.txt", 10);
    const std::string second = Source("two.txt", 5000);
    TFileEntry* original = InsertFile(state, u"\\", first, u"", u"Name.txt");
    ASSERT_NE(original, nullptr);

    EXPECT_EQ(InsertFile(state, u"\\", second, u"", u"NAME.TXT"), original);
    EXPECT_EQ(original->SourcePath(), first);
    EXPECT_EQ(FileCount(state), 1);

    state.replaceFile = true;
    EXPECT_EQ(InsertFile(state, u"\\", second, u"", u"name.txt"), original);
    EXPECT_EQ(FileCount(state), 1);
    EXPECT_EQ(original->SourcePath(), second);
    EXPECT_EQ(original->size, 5000u);
    EXPECT_EQ(original->initialName, u"Name.txt");
    EXPECT_EQ(FindEntry(*state.root, u"NAME.txt"), original);
}

TEST_F(CompilationTreeTest, AFolderOfManyEntriesFindsEachByAnyCaseThroughRenames)
{
    const std::string source = Source("shared.txt");
    const auto name = [](int i) { return u"Entry " + Utf8ToUtf16(std::to_string(i)) + u".txt"; };
    const auto upper = [](std::u16string text) {
        for (char16_t& c : text)
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - u'a' + u'A');
        return text;
    };
    constexpr int kEntries = 3000;
    std::vector<TFileEntry*> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back(InsertFile(state, u"\\", source, u"", name(i)));
    // Renames leave erased slots behind: lookups must still end, and find the new spellings.
    state.replaceFile = true;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < kEntries; i += 2)
            EXPECT_EQ(InsertFile(state, u"\\", source, u"",
                                 round % 2 ? name(i) : upper(name(i))),
                      entries[size_t(i)]);
    EXPECT_EQ(FileCount(state), kEntries);
    for (int i = 0; i < kEntries; ++i) {
        EXPECT_EQ(FindEntry(*state.root, FoldCase(name(i))), entries[size_t(i)]) << i;
        EXPECT_EQ(entries[size_t(i)]->longName, i % 2 ? name(i) : upper(name(i)));
    }
    EXPECT_EQ(FindEntry(*state.root, u"entry 3000.txt"), nullptr);
    EXPECT_EQ(FindEntry(*state.root, u"entry 1.tx"), nullptr);
}

TEST_F(CompilationTreeTest, SourcePathsComeBackExactlyWhateverTheNameOnTheDisc)
{
    const std::string plain = Source("plain.txt");
    const std::string latin1 = Source("caf\xe9.txt"); // not UTF-8
    std::filesystem::create_directory(folder.Path() / "walked");
    const std::string walked = Source("walked/r\xe9sum\xe9.txt");
    InsertFile(state, u"\\", plain, u"", u"plain.txt");
    InsertFile(state, u"\\", plain, u"", u"Renamed.txt");
    InsertFile(state, u"\\", latin1, u"", u"caf\u00e9.txt");
    ASSERT_TRUE(TFolderWalk(state, {}, {}).Add(u"\\", folder / "walked"));
    ASSERT_EQ(FileCount(state), 5); // the walked folder and its file
    const std::vector<std::string> expected = {plain, plain, latin1, "", walked};
    for (int i = 0; i < FileCount(state); ++i)
        EXPECT_EQ(FileSourcePath(state, i), expected[size_t(i)]) << i;
    // Every source is opened by the path it came back as.
    EXPECT_NE(PrepareImage(state), 0u) << state.layoutError;
}

TEST_F(CompilationTreeTest, NamesUpTo217CharactersAreAccepted)
{
    const std::string source = Source("f");
    EXPECT_NE(InsertFile(state, u"\\", source, u"", std::u16string(217, u'a')), kInsertSkipped);
    // A name that is too long gives kInsertSkipped, which differs from the nullptr for a missing
    // source or destination. CreateFolder answers nullptr in both cases.
    EXPECT_EQ(InsertFile(state, u"\\", source, u"", std::u16string(218, u'b')), kInsertSkipped);
    EXPECT_EQ(CreateFolder(state, u"\\", std::u16string(218, u'c')), nullptr);
    EXPECT_NE(CreateFolder(state, u"\\", std::u16string(217, u'c')), nullptr);
}

TEST_F(CompilationTreeTest, MissingSourceOrDestinationChangesNothing)
{
    EXPECT_EQ(InsertFile(state, u"\\", folder / "absent", u"", u"a"), nullptr);
    EXPECT_EQ(InsertFile(state, u"\\Nowhere", Source("a"), u"", u"a"), nullptr);
    EXPECT_EQ(CreateFolder(state, u"\\Nowhere", u"x"), nullptr);
    EXPECT_EQ(FileCount(state), 0);
    // The root counts as a folder, so an empty tree has a FolderCount of 1.
    EXPECT_EQ(FolderCount(state), 1);
}

TEST_F(CompilationTreeTest, ShortNamesFollowTheLongNames)
{
    TFileEntry* readme = InsertFile(state, u"\\", Source("r"), u"", u"README");
    TDirEntry* data = CreateFolder(state, u"\\", u"Data");
    ASSERT_NE(readme, nullptr);
    ASSERT_NE(data, nullptr);
    // A file name without an extension gets a trailing dot in its short form; a folder name does
    // not.
    EXPECT_EQ(readme->ShortName(), "README.");
    EXPECT_EQ(data->ShortName(), "DATA");
    EXPECT_EQ(data->longName, u"Data");
    EXPECT_EQ(FindDirectory(state, u"\\data\\"), data);
    EXPECT_EQ(FindDirectory(state, u"\\README"), nullptr); // a file is not a folder
    // A supplied 8.3 name is kept as it is.
    TFileEntry* supplied =
        InsertFile(state, u"\\Data", Source("s"), u"LONGFI~1.TXT", u"Long file.txt");
    ASSERT_NE(supplied, nullptr);
    EXPECT_EQ(supplied->ShortName(), "LONGFI~1.TXT");
}

TEST_F(CompilationTreeTest, CollidingGeneratedShortNamesBecomeUnique)
{
    // "Holiday photos ..." all cut to the same 12 characters; a supplied name keeps its spelling
    // even when a generated one would take it.
    InsertFile(state, u"\\", Source("a"), u"", u"Holiday photos 1.jpg");
    InsertFile(state, u"\\", Source("b"), u"", u"Holiday photos 2.jpg");
    InsertFile(state, u"\\", Source("c"), u"", u"holiday photos 3.jpg");
    InsertFile(state, u"\\", Source("d"), u"HOLIDA~1.", u"Other.jpg");
    CreateFolder(state, u"\\", u"Holiday photos");
    CreateFolder(state, u"\\", u"Holiday photos 2");
    ASSERT_NE(PrepareImage(state), 0u);
    std::vector<std::string> names;
    for (auto& entry : state.fileTable)
        names.push_back(std::string(entry->isoIdentifier.View()));
    EXPECT_EQ(names, (std::vector<std::string>{"HOLIDAY PHOT.", "HOLIDAY PH~1.", "HOLIDAY PH~2.",
                                               "HOLIDA~1.", "HOLIDAY PHO", "HOLIDAY P~1"}));
    EXPECT_EQ(state.directoryTableA[2]->ShortName(), "HOLIDAY P~1");

    // Laying out again gives the same names.
    ASSERT_NE(PrepareImage(state), 0u);
    EXPECT_EQ(state.fileTable[1]->isoIdentifier, "HOLIDAY PH~1.");
}

// Records follow the short names compared bytewise after ASCII upper-casing (shorter first on a
// common prefix); of equal supplied names the one added later comes first. Creation order does
// not matter, already in order or not.
TEST_F(CompilationTreeTest, EntriesAreOrderedByTheirShortNamesIgnoringCase)
{
    struct Case
    {
        std::vector<std::u16string> created;
        std::vector<std::u16string> expected;
    } cases[] = {
        {{u"9.txt", u"A.txt", u"AB", u"abc", u"b.txt", u"cafe.txt", u"Caf\u00e9.txt", u"_c.txt",
          u"~x"},
         {u"9.txt", u"A.txt", u"AB", u"abc", u"b.txt", u"cafe.txt", u"Caf\u00e9.txt", u"_c.txt",
          u"~x"}},
        {{u"~x", u"b.txt", u"one.txt", u"_c.txt", u"abc", u"Caf\u00e9.txt", u"AB", u"two.txt",
          u"9.txt", u"cafe.txt", u"A.txt"},
         {u"9.txt", u"A.txt", u"AB", u"abc", u"b.txt", u"cafe.txt", u"Caf\u00e9.txt", u"two.txt",
          u"one.txt", u"_c.txt", u"~x"}},
    };
    for (const Case& row : cases) {
        ClearCompilation(state);
        for (const auto& name : row.created) {
            const bool supplied = name == u"one.txt" || name == u"two.txt";
            ASSERT_NE(InsertFile(state, u"\\", Source("s"), supplied ? u"SAME.TXT" : u"", name),
                      nullptr);
        }
        ASSERT_NE(PrepareImage(state), 0u);
        std::vector<std::u16string> order;
        for (const TFileEntry* entry = state.root->firstEntry; entry; entry = entry->next)
            order.push_back(std::u16string(entry->longName.View()));
        EXPECT_EQ(order, row.expected);
    }
}

TEST_F(CompilationTreeTest, JolietAnd1999NamesFitTheirRecordsAndStayUnique)
{
    state.iso9660v1999 = true;
    const std::u16string stem(180, u'n');
    InsertFile(state, u"\\", Source("a"), u"", stem + u"1.document");
    InsertFile(state, u"\\", Source("b"), u"", stem + u"2.document");
    InsertFile(state, u"\\", Source("c"), u"", std::u16string(100, u'k') + u".txt");
    ASSERT_NE(PrepareImage(state), 0u);
    const auto& a = *state.fileTable[0];
    const auto& b = *state.fileTable[1];
    EXPECT_EQ(a.JolietIdentifier().size(), kLongestJolietName);
    EXPECT_EQ(a.JolietIdentifier().substr(a.JolietIdentifier().size() - 9), u".document");
    EXPECT_EQ(b.JolietIdentifier().substr(b.JolietIdentifier().size() - 11), u"~1.document");
    EXPECT_NE(FoldCase(a.JolietIdentifier()), FoldCase(b.JolietIdentifier()));
    EXPECT_EQ(a.isoIdentifier.size(), 190u);                      // fits whole in 221 bytes
    EXPECT_EQ(state.fileTable[2]->JolietIdentifier().size(), 104u); // untouched
}

TEST(FitNameTest, KeepsTheExtensionAndWholeCharacters)
{
    // The extension is kept and the stem gives way: 8 - 4 leaves "abcd". With the suffix "~1" in
    // the next check, 8 - 4 - 2 leaves "ab".
    EXPECT_EQ(FitName(u"abcdefgh.txt", 8), u"abcd.txt");
    EXPECT_EQ(FitName(u"abcdefgh.txt", 8, u"~1"), u"ab~1.txt");
    EXPECT_EQ(FitName(u"short.txt", 20), u"short.txt");
    EXPECT_EQ(FitName(u"abcdefghijkl", 5), u"abcde");
    // A surrogate pair (U+1F600) is never cut in two.
    const std::u16string emoji = u"ab\U0001F600cd";
    // The limit counts UTF-16 units. The third unit is the first half of the pair, so the result
    // stops at 2 units instead of filling all 3.
    EXPECT_EQ(FitName(emoji, 3), u"ab");
}

TEST_F(CompilationTreeTest, ZeroLengthFilesTakeNoSectors)
{
    InsertFile(state, u"\\", Source("a", 3000), u"", u"a");
    InsertFile(state, u"\\", Source("empty", 0), u"", u"empty");
    InsertFile(state, u"\\", Source("b", 1), u"", u"b");
    ASSERT_NE(PrepareImage(state), 0u);
    // Addresses count sectors from the start of the file data. The 3000 bytes of "a" take sectors
    // 0 and 1, the empty file takes none and keeps address 0, and "b" starts at 2, which makes 3
    // sectors in all.
    EXPECT_EQ(state.fileTable[0]->dataAddress, 0u);
    EXPECT_EQ(state.fileTable[1]->dataAddress, 0u);
    EXPECT_EQ(state.fileTable[2]->dataAddress, 2u);
    EXPECT_EQ(state.fileDataSectors, 3u);
}

TEST_F(CompilationTreeTest, AddFileHandlerCanSkipOrChangeEntries)
{
    const std::string source = Source("a");
    auto handler = [](void*, const std::string* path, TFindData& data, bool& skip) {
        skip = path && path->ends_with("/skip");
        data.lastWriteTime = 0;
    };
    EXPECT_EQ(InsertFile(state, u"\\", Source("skip"), u"", u"skip", handler), kInsertSkipped);
    TFileEntry* entry = InsertFile(state, u"\\", source, u"", u"kept", handler);
    ASSERT_NE(entry, nullptr);
    // 1970-01-01 00:00 UTC seen from UTC+1.
    EXPECT_EQ(entry->modificationTime.Calendar().year, 1970);
    EXPECT_EQ(entry->modificationTime.Calendar().hour, 1);
    EXPECT_EQ(state.gmtOffset, 4);
}

TEST_F(CompilationTreeTest, FolderAndFileOfOneNameDoNotMix)
{
    InsertFile(state, u"\\", Source("a"), u"", u"Thing");
    EXPECT_EQ(CreateFolder(state, u"\\", u"thing"), nullptr);
    TDirEntry* folderEntry = CreateFolder(state, u"\\", u"Folder");
    state.replaceFile = true;
    // Even with replaceFile set, a file does not displace a folder. The caller gets the folder's
    // own entry back and has to check IsFolder before treating the result as a file.
    TFileEntry* result = InsertFile(state, u"\\", Source("b"), u"", u"FOLDER");
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->IsFolder());
    EXPECT_EQ(result->directory, folderEntry);
    EXPECT_EQ(CreateFolder(state, u"\\", u"folder"), folderEntry);
}

// The children of a folder of thousands are looked up ahead of the walk, in batches: each entry
// gets its own child's answer, up to the last batch, with links kept and with links followed.
TEST_F(CompilationTreeTest, WalkOfALargeFolderGivesEveryChildItsOwnAnswer)
{
    const std::filesystem::path big = folder.Path() / "big";
    constexpr int kFiles = 9000;
    for (int i = 0; i < kFiles; ++i)
        WriteFile(big / ("file " + std::to_string(i) + ".txt"), std::string(size_t(i % 13), 'x'));
    WriteFile(big / "sub/inner.txt", "inner");
    std::filesystem::create_symlink("file 8999.txt", big / "zz link");
    std::filesystem::create_symlink(folder / "nowhere", big / "zz dangling");
    for (const bool keepLinks : {true, false}) {
        SCOPED_TRACE(keepLinks ? "links kept" : "links followed");
        ClearCompilation(state);
        std::vector<std::string> notes;
        TFolderWalk walk(
            state, TFolderWalkOptions{false, keepLinks},
            [&](const std::string& path, const std::string&) { notes.push_back(path); });
        ASSERT_TRUE(walk.Add(u"\\", big.string()));
        EXPECT_EQ(walk.FoldersAdded(), 2u);
        EXPECT_EQ(walk.FilesAdded(), size_t(kFiles + (keepLinks ? 3 : 2)));
        const TDirEntry* directory = FindDirectory(state, u"\\big");
        ASSERT_NE(directory, nullptr);
        for (int i = 0; i < kFiles; ++i) {
            const TFileEntry* entry =
                FindEntry(*directory, Utf8ToUtf16("file " + std::to_string(i) + ".txt"));
            ASSERT_NE(entry, nullptr) << i;
            EXPECT_EQ(entry->size, uint64_t(i % 13)) << i;
        }
        ASSERT_NE(FindDirectory(state, u"\\big\\sub"), nullptr);
        const TFileEntry* link = FindEntry(*directory, u"zz link");
        ASSERT_NE(link, nullptr);
        const TFileEntry* dangling = FindEntry(*directory, u"zz dangling");
        if (keepLinks) {
            EXPECT_EQ(link->LinkTarget(), "file 8999.txt");
            ASSERT_NE(dangling, nullptr);
            EXPECT_EQ(dangling->LinkTarget(), folder / "nowhere");
            EXPECT_TRUE(notes.empty());
        } else {
            EXPECT_TRUE(link->LinkTarget().empty());
            EXPECT_EQ(link->size, uint64_t(8999 % 13));
            EXPECT_EQ(dangling, nullptr);
            EXPECT_EQ(notes, std::vector<std::string>{(big / "zz dangling").string()});
        }
    }
}

TEST_F(CompilationTreeTest, HundredThousandEntriesInOneFolder)
{
    // One source file serves all the entries, so the test costs tree work and not disk work.
    const std::string source = Source("small", 1);
    for (int i = 0; i < 100000; ++i)
        ASSERT_NE(InsertFile(state, u"\\", source, u"",
                             Utf8ToUtf16("file number " + std::to_string(i) + ".dat")),
                  nullptr);
    EXPECT_EQ(FileCount(state), 100000);
    ASSERT_NE(PrepareImage(state), 0u);
    std::set<std::string> names;
    // The names share their first 12 characters, "file number ", so their short names collide
    // until they are numbered. Folding case before the set insert also catches identifiers that
    // differ only in case.
    for (auto& entry : state.fileTable)
        names.insert(AsciiUpper(entry->isoIdentifier));
    EXPECT_EQ(names.size(), 100000u);
}

} // namespace

// Images built by quillmere-cli, read back by third-party readers (isoinfo, xorriso, 7z). Each
// check compares what a reader extracted or listed with the source tree: the readers exit 0 on
// many broken images, so exit codes prove nothing.

#include "TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <csignal>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using quillmere::test::HaveTool;
using quillmere::test::PatternBytes;
using quillmere::test::Quote;
using quillmere::test::ReadFile;
using quillmere::test::Shell;
using quillmere::test::TempFolder;
using quillmere::test::WriteFile;

namespace {

// One file of the fixture: where it comes from and the paths each hierarchy gives it.
struct FixtureFile
{
    std::string source;  // relative to the fixture folder
    std::string joliet;  // Joliet path (UTF-8)
    std::string primary; // ISO 9660 path without ISO 9660:1999 (short names)
    std::string iso1999; // ISO 9660 path with ISO 9660:1999 (Windows-1252 bytes)
    // What a reader must give back for this file. MakeFixture fills it in after the table is
    // built.
    std::string bytes;
};

// 150 + 42 = 192 characters: short enough to stay whole under ISO 9660:1999, but cut to 106 + 4 =
// 110 for Joliet and to 12 for the short name.
const std::string kLongName = std::string(150, 'L') + " and more words to pass 110 characters.txt";

std::vector<FixtureFile> MakeFixture(const fs::path& root)
{
    std::vector<FixtureFile> files = {
        {"top/readme.txt", "top/readme.txt", "TOP/README.TXT", "top/readme.txt", ""},
        {"top/Empty.dat", "top/Empty.dat", "TOP/EMPTY.DAT", "top/Empty.dat", ""},
        {"top/sector.bin", "top/sector.bin", "TOP/SECTOR.BIN", "top/sector.bin", ""},
        {"top/block.bin", "top/block.bin", "TOP/BLOCK.BIN", "top/block.bin", ""},
        {"top/odd size.bin", "top/odd size.bin", "TOP/ODD SIZE.BIN", "top/odd size.bin", ""},
        {"top/Holiday photos 1.jpg", "top/Holiday photos 1.jpg", "TOP/HOLIDAY PHOT.",
         "top/Holiday photos 1.jpg", ""},
        {"top/Holiday photos 2.jpg", "top/Holiday photos 2.jpg", "TOP/HOLIDAY PH~1.",
         "top/Holiday photos 2.jpg", ""},
        {"top/Caf\xc3\xa9.txt", "top/Caf\xc3\xa9.txt", "TOP/CAF\xe9.TXT", "top/Caf\xe9.txt", ""},
        {"top/deep/a/b/c/d/e/f/g/leaf.txt", "top/deep/a/b/c/d/e/f/g/leaf.txt",
         "TOP/DEEP/A/B/C/D/E/F/G/LEAF.TXT", "top/deep/a/b/c/d/e/f/g/leaf.txt", ""},
        {"top/long/" + kLongName, "top/long/" + std::string(106, 'L') + ".txt",
         "TOP/LONG/LLLLLLLLLLLL.", "top/long/" + kLongName, ""},
        {"single.txt", "single.txt", "SINGLE.TXT", "single.txt", ""},
    };
    const size_t sizes[] = {30, 0, 2048, 65536, 70001, 5000, 5001, 17, 9, 100, 3};
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].bytes = PatternBytes(sizes[i], uint32_t(i + 1));
        WriteFile(root / files[i].source, files[i].bytes);
    }
    fs::create_directories(root / "top/empty folder");
    fs::create_symlink(root / "top/readme.txt", root / "top/link.txt");
    files.push_back(
        {"top/link.txt", "top/link.txt", "TOP/LINK.TXT", "top/link.txt", files[0].bytes});
    return files;
}

// Every regular file below folder, by relative path.
std::map<std::string, std::string> ReadTree(const fs::path& folder)
{
    std::map<std::string, std::string> tree;
    // A reader that extracted nothing may not have created the folder. An empty map then fails the
    // comparison with a readable message, where the iterator would throw.
    if (!fs::exists(folder))
        return tree;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            tree[fs::relative(item.path(), folder).string()] = ReadFile(item.path());
    return tree;
}

// Compares two trees by names, then by bytes, with short messages.
void ExpectSameTree(const std::map<std::string, std::string>& actual,
                    const std::map<std::string, std::string>& expected, const std::string& reader)
{
    std::set<std::string> actualNames, expectedNames;
    for (const auto& [name, bytes] : actual)
        actualNames.insert(name);
    for (const auto& [name, bytes] : expected)
        expectedNames.insert(name);
    // Comparing the name sets first shows missing and surplus files at once, without dumping their
    // contents.
    EXPECT_EQ(actualNames, expectedNames) << reader;
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        // A missing name was already reported by the set comparison.
        if (found != actual.end()) {
            // EXPECT_TRUE on the comparison keeps up to 70001 bytes of binary data out of the log,
            // which EXPECT_EQ would print.
            EXPECT_TRUE(found->second == bytes)
                << reader << ": " << name << " differs (" << found->second.size() << " bytes, "
                << bytes.size() << " expected)";
        }
    }
}

// "Directory listing of /X/" blocks of isoinfo -l: every path it lists, folders ending in "/".
std::set<std::string> ParseListing(const std::string& listing)
{
    std::set<std::string> paths;
    std::string current;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (line.rfind("Directory listing of /", 0) == 0) {
            // The prefix is 22 characters long including the slash, so current becomes relative:
            // "top/" for a folder, and empty for the root. Trailing blanks must go, or they would
            // end up in the middle of each joined path.
            current = line.substr(22);
            while (!current.empty() && current.back() == ' ')
                current.pop_back();
            continue;
        }
        // The name starts after the bracketed column. Cutting there, and not at blanks, keeps
        // names such as "odd size.bin" whole. Lines without the bracket are not entries and are
        // passed over.
        const size_t bracket = line.find("]  ");
        if (bracket == std::string::npos)
            continue;
        std::string name = line.substr(bracket + 3);
        if (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name == "." || name == "..")
            continue;
        // The first character of the line is the file type. Under "top/", a line starting with 'd'
        // and naming "deep" gives "top/deep/", the same form that Folders produces.
        paths.insert(current + name + (line[0] == 'd' ? "/" : ""));
    }
    return paths;
}

// Collects the parent folders of the files in the hierarchy chosen by the member pointer, each
// ending in "/". "top/deep/a/b" would give "top/", "top/deep/" and "top/deep/a/"; "single.txt" has
// no slash and adds nothing.
std::set<std::string> Folders(const std::vector<FixtureFile>& files, std::string FixtureFile::*path)
{
    std::set<std::string> folders;
    for (const auto& file : files) {
        const std::string& p = file.*path;
        for (size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1))
            folders.insert(p.substr(0, slash + 1));
    }
    return folders;
}

struct Options
{
    bool joliet;
    bool iso1999;
};

class ImageInteropTest : public ::testing::TestWithParam<Options>
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"isoinfo", "xorriso", "7z"})
            if (!HaveTool(tool))
                GTEST_SKIP() << tool << " is missing";
        files = MakeFixture(folder.Path() / "src");
        image = folder / "out.iso";
        const Options options = GetParam();
        const std::string command =
            // The names of the Joliet and primary trees as readers show them without Rock Ridge,
            // which would take precedence (its own table of cases covers it).
            std::string(QUILLMERE_CLI) + " image -o " + Quote(image) + " --volume 'Test Vol'" +
            " --no-rock-ridge" + (options.joliet ? " --joliet" : " --no-joliet") +
            (options.iso1999 ? " --iso9660-1999" : " --no-iso9660-1999") + " --cache-mb 2 " +
            Quote(folder / "src/top") + " " + Quote(folder / "src/single.txt");
        ASSERT_EQ(Shell(command).status, 0) << command;
    }
    std::string FixtureFile::*PrimaryPath() const
    {
        return GetParam().iso1999 ? &FixtureFile::iso1999 : &FixtureFile::primary;
    }
    // The tree the reader of this option set sees: Joliet when present, else the primary one.
    std::string FixtureFile::*ReaderPath() const
    {
        return GetParam().joliet ? &FixtureFile::joliet : PrimaryPath();
    }

    TempFolder folder;
    std::vector<FixtureFile> files;
    std::string image;
};

TEST_P(ImageInteropTest, IsoinfoSeesTheDescriptorsAndListsEveryName)
{
    const auto info = Shell("isoinfo -d -i " + Quote(image)).output;
    // The volume name was given as "Test Vol"; the primary descriptor records it in capitals.
    EXPECT_NE(info.find("Volume id: TEST VOL\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("Joliet with UCS level 1 found") != std::string::npos, GetParam().joliet);
    // The image is padded to whole blocks of 65536 bytes, that is 32 sectors.
    EXPECT_EQ(ReadFile(image).size() % 65536, 0u);

    struct Tree
    {
        const char* flags;
        std::string FixtureFile::*path;
    };
    // The primary hierarchy is present under each option set and is listed without a flag. The
    // Joliet one is checked in addition, so one image can be listed twice.
    std::vector<Tree> trees = {{"", PrimaryPath()}};
    if (GetParam().joliet)
        trees.push_back({"-J", &FixtureFile::joliet});
    for (const auto& tree : trees) {
        SCOPED_TRACE(tree.flags);
        std::set<std::string> expected = Folders(files, tree.path);
        // The empty folder cannot be derived from file paths. Its name has 12 characters, so the
        // short form loses the last one and becomes "EMPTY FOLDE", 11 characters as for other
        // folders.
        expected.insert(
            std::string(GetParam().joliet && tree.path == &FixtureFile::joliet
                            ? "top/empty folder/"
                            : (GetParam().iso1999 ? "top/empty folder/" : "TOP/EMPTY FOLDE/")));
        for (const auto& file : files)
            expected.insert(file.*tree.path);
        std::set<std::string> listed = ParseListing(
            Shell(std::string("isoinfo -l ") + tree.flags + " -i " + Quote(image)).output);
        if (tree.path == &FixtureFile::joliet) {
            // isoinfo prints Joliet names in Latin-1.
            expected.erase("top/Caf\xc3\xa9.txt");
            expected.insert("top/Caf\xe9.txt");
        }
        // Equality of the whole sets also catches surplus entries, such as the hidden file.
        EXPECT_EQ(listed, expected);
    }
}

TEST_P(ImageInteropTest, IsoinfoExtractsEveryFile)
{
    for (const auto& file : files) {
        // Empty output is also what a failed lookup would give, so an empty file would prove
        // nothing here. The other tests still check its name.
        if (file.bytes.empty())
            continue;
        const std::string primary = "/" + file.*PrimaryPath();
        EXPECT_TRUE(Shell("isoinfo -i " + Quote(image) + " -x " + Quote(primary)).output ==
                    file.bytes)
            << primary;
        // isoinfo -x matches Joliet names of at most 64 characters (the Joliet limit it knows),
        // and only in its own 8-bit rendering.
        const std::string name = file.joliet.substr(file.joliet.rfind('/') + 1);
        // For a path without a slash, rfind gives npos and adding 1 wraps to 0, so name is then
        // the whole path. The conditions leave out the 110-character name and the one with an
        // accent.
        if (GetParam().joliet && name.size() <= 64 &&
            file.joliet.find('\xc3') == std::string::npos) {
            const std::string joliet = "/" + file.joliet;
            EXPECT_TRUE(Shell("isoinfo -J -i " + Quote(image) + " -x " + Quote(joliet)).output ==
                        file.bytes)
                << joliet;
        }
    }
}

TEST_P(ImageInteropTest, SevenZipAndXorrisoExtractTheSourceTree)
{
    std::map<std::string, std::string> expected;
    for (const auto& file : files) {
        // Starts from the hierarchy that the readers prefer, then adjusts the path to what they
        // write to disk.
        std::string path = file.*ReaderPath();
        // A short name without extension ends in "." on the disc ("README."); readers drop it.
        if (!GetParam().joliet && !GetParam().iso1999 && path.back() == '.')
            path.pop_back();
        expected[path] = file.bytes;
    }
    if (!GetParam().joliet) {
        // Without Joliet the readers show the 8-bit names in their own ways; those holding
        // Latin letters beyond ASCII are compared apart.
        for (auto it = expected.begin(); it != expected.end();)
            it = it->first.find('\xe9') != std::string::npos ? expected.erase(it) : std::next(it);
    }

    const fs::path sevenZip = folder.Path() / "7z";
    Shell("7z x -y -o" + Quote(sevenZip.string()) + " " + Quote(image));
    auto extracted = ReadTree(sevenZip);
    // The accented file is dropped here by its prefix, because the spelling of the rest is up to
    // the reader. It was removed from expected as well, so both sides stay comparable. erase
    // returns the next iterator, which keeps the loop valid after a removal.
    if (!GetParam().joliet)
        for (auto it = extracted.begin(); it != extracted.end();)
            it = it->first.rfind("top/Caf", 0) == 0 || it->first.rfind("TOP/CAF", 0) == 0
                     ? extracted.erase(it)
                     : std::next(it);
    ExpectSameTree(extracted, expected, "7z");

    // Image trees without Joliet are checked with 7z alone.
    if (GetParam().joliet) {
        const fs::path xorriso = folder.Path() / "xorriso";
        Shell("xorriso -osirrox on -indev " + Quote(image) + " -extract / " +
              Quote(xorriso.string()));
        ExpectSameTree(ReadTree(xorriso), expected, "xorriso");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOptionSet, ImageInteropTest,
                         ::testing::Values(Options{true, true}, Options{true, false},
                                           Options{false, true}, Options{false, false}),
                         [](const auto& info) {
                             // Google Test needs unique names made of letters and digits, so the
                             // two options are spelled out, as in "JolietNoIso1999".
                             return std::string(info.param.joliet ? "Joliet" : "NoJoliet") +
                                    (info.param.iso1999 ? "Iso1999" : "NoIso1999");
                         });

// Failures of the command: a clear message, a non-zero status, nothing left under OUT.
TEST(ImageCommandTest, FailuresLeaveNothingBehind)
{
    TempFolder folder;
    // The two names differ only in case, which needs a file system that tells them apart. The
    // command has to refuse them, since lookups in the image tree ignore case.
    WriteFile(folder.Path() / "src/a.txt", "a");
    WriteFile(folder.Path() / "src/A.TXT", "b");
    WriteFile(folder.Path() / "ok/file", "c");
    // A legal file name on POSIX, but the backslash separates folders in the paths of the image
    // tree.
    WriteFile(folder.Path() / "slash/a\\b", "d");
    const std::string cli = QUILLMERE_CLI;
    struct Case
    {
        std::string arguments;
        std::string message;
    };
    const std::string out = folder / "out.iso";
    // Each case pairs arguments with a part of the message they must produce. Matching a part
    // leaves the rest of the wording free.
    const Case cases[] = {
        {"-o " + out + " " + (folder / "missing"), "missing: No such file or directory"},
        {"-o " + (folder / "no/such/folder/out.iso") + " " + (folder / "ok"), "does not exist"},
        {"-o " + out + " " + (folder / "src"), "differs only in case"},
        {"-o " + out + " --cache-mb 1 " + (folder / "ok"), "--cache-mb"},
        {"-o " + out + " --volume " + std::string(33, 'v') + " " + (folder / "ok"),
         "32 characters"},
        {(folder / "ok"), "-o OUT.iso"},
        {"-o " + out + " " + (folder / "slash"), "a name with a backslash"},
    };
    for (const auto& c : cases) {
        const auto result = Shell(cli + " image " + c.arguments + " 2>&1 >/dev/null; exit $?");
        SCOPED_TRACE(c.arguments);
        EXPECT_NE(result.status, 0);
        // The first run gives the status. This second one captures standard error together with
        // standard output to look for the message, so each case also shows that failing twice in a
        // row behaves the same.
        FILE* pipe = ::popen((cli + " image " + c.arguments + " 2>&1").c_str(), "r");
        std::string message;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            message.append(buffer, got);
        ::pclose(pipe);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Taken after all the cases, so one check covers them together. A partial image or a temporary
    // file in this folder would appear as an extra name. "locked" is created later and therefore
    // not in the list.
    std::set<std::string> left;
    for (const auto& item : fs::directory_iterator(folder.Path()))
        left.insert(item.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"ok", "slash", "src"}));

    // An unreadable file is named, and the output does not appear. (Root reads everything.)
    if (::geteuid() != 0) {
        WriteFile(folder.Path() / "locked/secret", "s");
        // The name can still be found in its folder while opening the file fails, so the error
        // arises from reading and not from a missing path.
        fs::permissions(folder.Path() / "locked/secret", fs::perms::none);
        EXPECT_NE(Shell(cli + " image -o " + out + " " + (folder / "locked")).status, 0);
        EXPECT_FALSE(fs::exists(out));
    }
}

// Names a Linux folder holds and a disc tree must take: hidden files, characters Joliet
// forbids, names past the tree's 217 characters, a dangling link. Nothing stops the image; the
// Joliet tree (xorriso) shows legal names, the UDF tree (7z) the names as they are.
TEST(ImageCommandTest, AwkwardNamesOfALinuxFolderAreRecorded)
{
    for (const char* tool : {"xorriso", "7z"})
        if (!HaveTool(tool))
            GTEST_SKIP() << tool << " is missing";
    TempFolder folder;
    const fs::path src = folder.Path() / "src";
    const std::string longStem(240, 'n');
    struct Name
    {
        std::string source;
        std::string joliet; // as xorriso lists it
        std::string udf;    // as 7z lists it
    };
    const std::vector<Name> names = {
        {".bashrc", ".bashrc", ".bashrc"},
        {".git/config", ".git/config", ".git/config"},
        {"a;1", "a_1~1", "a;1"}, // a name that is legal keeps its spelling
        {"a_1", "a_1", "a_1"},
        {"q*?:\"<>|", "q_______", "q*?:\"<>|"},
        {"bell\x07.txt", "bell_.txt", "bell\x07.txt"},
        {longStem + ".txt", std::string(106, 'n') + ".txt", std::string(123, 'n') + ".txt"},
        {longStem + "x.txt", std::string(104, 'n') + "~1.txt", std::string(121, 'n') + "~1.txt"},
    };
    std::map<std::string, std::string> joliet, udf, posix;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string bytes = PatternBytes(100 + i, uint32_t(i + 1));
        WriteFile(src / names[i].source, bytes);
        joliet["src/" + names[i].joliet] = bytes;
        posix["src/" + names[i].source] = bytes; // Rock Ridge keeps every name as it is
        udf["src/" + names[i].udf] = bytes;
    }
    fs::create_symlink(folder.Path() / "nowhere", src / "dangling");

    const std::string cli = QUILLMERE_CLI;
    const std::string image = folder / "out.iso";
    const auto run = quillmere::test::ShellWithErrors(cli + " image --udf -o " + Quote(image) +
                                                     " " + Quote(src.string()));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("dangling: a symbolic link whose target cannot be reached"),
              std::string::npos)
        << run.output;

    Shell("xorriso -osirrox on -indev " + Quote(image) + " -extract / " +
          Quote((folder.Path() / "posix").string()));
    ExpectSameTree(ReadTree(folder.Path() / "posix"), posix, "xorriso, Rock Ridge");
    Shell("7z x -y -o" + Quote((folder.Path() / "udf").string()) + " " + Quote(image));
    ExpectSameTree(ReadTree(folder.Path() / "udf"), udf, "7z");

    // Without Rock Ridge, xorriso reads the Joliet names.
    ASSERT_EQ(Shell(cli + " image --udf --no-rock-ridge -o " + Quote(image) + " " +
                    Quote(src.string()))
                  .status,
              0);
    Shell("xorriso -osirrox on -indev " + Quote(image) + " -extract / " +
          Quote((folder.Path() / "joliet").string()));
    ExpectSameTree(ReadTree(folder.Path() / "joliet"), joliet, "xorriso, Joliet");

    // --exclude-hidden leaves out what begins with ".", folders with all they hold.
    ASSERT_EQ(Shell(cli + " image --exclude-hidden -o " + Quote(image) + " " +
                    Quote(src.string()))
                  .status,
              0);
    const std::string listed = Shell("xorriso -indev " + Quote(image) + " -find /").output;
    EXPECT_EQ(listed.find(".bashrc"), std::string::npos) << listed;
    EXPECT_EQ(listed.find(".git"), std::string::npos) << listed;
    EXPECT_NE(listed.find("'/src/a_1'"), std::string::npos) << listed;
    EXPECT_NE(listed.find("'/src/a;1'"), std::string::npos) << listed;
}

// Two PATHs that meet in one disc folder: the same file twice is one file; two files of one
// name are refused as such, not as a difference of case.
// The command takes room for the image's first part while it walks the tree, guessing from the
// entries; a finished image holds no more room than its size, with and without the UDF bridge,
// on the test folder's disk and on tmpfs.
TEST(ImageCommandTest, RoomTakenAheadIsGivenBack)
{
    TempFolder folder;
    for (int i = 0; i < 3000; ++i) // empty files: the guess is above what their records take
        WriteFile(folder.Path() / "tree" / ("f" + std::to_string(i)), "");
    const std::string cli = QUILLMERE_CLI;
    std::vector<std::string> outputs = {folder / "out.iso"};
    if (fs::is_directory("/dev/shm"))
        outputs.push_back("/dev/shm/quillmere-room-" + std::to_string(::getpid()) + ".iso");
    for (const std::string& out : outputs)
        for (const char* udf : {"--no-udf", "--udf"}) {
            SCOPED_TRACE(out + " " + udf);
            const auto run = quillmere::test::ShellWithErrors(cli + " image -o " + Quote(out) +
                                                              " " + udf + " " +
                                                              Quote(folder / "tree"));
            ASSERT_EQ(run.status, 0) << run.output;
            struct stat info
            {
            };
            ASSERT_EQ(::stat(out.c_str(), &info), 0);
            EXPECT_LE(uint64_t(info.st_blocks) * 512, uint64_t(info.st_size) + 4096);
            fs::remove(out);
        }
}

TEST(ImageCommandTest, PathsThatMeetInOneDiscFolder)
{
    TempFolder folder;
    WriteFile(folder.Path() / "one/same.txt", "1");
    WriteFile(folder.Path() / "two/same.txt", "2");
    WriteFile(folder.Path() / "dir/x.txt", "x");
    const std::string cli = QUILLMERE_CLI;
    const std::string image = folder / "out.iso";
    auto run = quillmere::test::ShellWithErrors(cli + " image -o " + Quote(image) + " " +
                                                Quote(folder / "dir") + " " + Quote(folder / "dir"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("1 files, 1 folders"), std::string::npos) << run.output;

    run = quillmere::test::ShellWithErrors(cli + " image -o " + Quote(image) + " " +
                                           Quote(folder / "one/same.txt") + " " +
                                           Quote(folder / "two/same.txt"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("has the same name as"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("differs only in case"), std::string::npos) << run.output;
}

// A closed terminal (SIGHUP) or Ctrl+\\ (SIGQUIT) in the middle of a job ends it as Ctrl+C does:
// status 3 and no hidden temporary file left beside OUT.
TEST(ImageCommandTest, HangupAndQuitRemoveTheTemporaryFile)
{
    TempFolder folder;
    const fs::path big = folder.Path() / "src/big.bin";
    WriteFile(big, "");
    fs::resize_file(big, 4ull << 30); // sparse: reading it costs no disk
    for (const int signal : {SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        const std::string out = folder / "out.iso";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(QUILLMERE_CLI, QUILLMERE_CLI, "image", "--cache-mb", "2", "-o", out.c_str(),
                    big.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait for the temporary file, then for some of it to be written.
        bool writing = false;
        for (int i = 0; i < 2000 && !writing; ++i) {
            for (const auto& item : fs::directory_iterator(folder.Path()))
                if (item.path().filename().string().rfind(".out.iso.part", 0) == 0 &&
                    fs::file_size(item.path()) > (1u << 20))
                    writing = true;
            ::usleep(5000);
        }
        EXPECT_TRUE(writing);
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal";
        EXPECT_EQ(WEXITSTATUS(status), 3);
        std::set<std::string> left;
        for (const auto& item : fs::directory_iterator(folder.Path()))
            left.insert(item.path().filename().string());
        EXPECT_EQ(left, (std::set<std::string>{"src"}));
    }
}

// Every command has its own help, through "help COMMAND" and "COMMAND --help"; --version too.
TEST(CommandLineTest, EveryCommandHasItsOwnHelp)
{
    const std::string cli = QUILLMERE_CLI;
    const auto list = Shell(cli + " help");
    ASSERT_EQ(list.status, 0);
    std::vector<std::string> names;
    for (size_t at = list.output.find("\n  "); at != std::string::npos;
         at = list.output.find("\n  ", at + 1)) {
        const size_t start = at + 3;
        if (list.output[start] == ' ')
            continue; // the summary line under a command
        names.push_back(list.output.substr(start, list.output.find(' ', start) - start));
    }
    ASSERT_GE(names.size(), 8u) << list.output;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string usage = "usage: quillmere-cli " + name + " ";
        for (const std::string& asked : {" help " + name, " " + name + " --help", " " + name + " -h"}) {
            const auto help = Shell(cli + asked);
            EXPECT_EQ(help.status, 0) << asked;
            EXPECT_EQ(help.output.rfind(usage, 0), 0u) << asked << ": " << help.output;
        }
        // Every option of the usage line is explained below it.
        const auto help = Shell(cli + " help " + name);
        const std::string usageLine = help.output.substr(0, help.output.find('\n'));
        const std::string explained = help.output.substr(usageLine.size());
        static const std::regex option(R"((^|[ \[|])(--?[a-z][a-z0-9-]*))");
        for (auto it = std::sregex_iterator(usageLine.begin(), usageLine.end(), option);
             it != std::sregex_iterator(); ++it) {
            const std::string flag = (*it)[2];
            EXPECT_NE(explained.find(" " + flag), std::string::npos) << flag << "\n"
                                                                      << help.output;
        }
    }
    EXPECT_NE(Shell(cli + " help no-such-command").status, 0);
    EXPECT_EQ(Shell(cli + " --version").output.rfind("quillmere-cli ", 0), 0u);
}

// The progress line (shown on a terminal) shortens a long path from the left, at the start of a
// UTF-8 character.
TEST(ImageCommandTest, ProgressLineCutsNamesBetweenCharacters)
{
    if (!HaveTool("script"))
        GTEST_SKIP() << "script is missing";
    TempFolder folder;
    std::string name;
    for (int i = 0; i < 30; ++i)
        name += "\xc3\xa9"; // e acute: 33 bytes of them end up after the cut
    const fs::path big = folder.Path() / (name + ".bin");
    WriteFile(big, "");
    fs::resize_file(big, 1ull << 30);
    const std::string command = std::string(QUILLMERE_CLI) + " image -o " +
                                Quote(folder / "out.iso") + " " + Quote(big.string());
    const std::string log = folder / "terminal.txt";
    ASSERT_EQ(Shell("script -qec " + Quote(command) + " /dev/null > " + Quote(log)).status, 0);
    const std::string shown = ReadFile(log);
    ASSERT_NE(shown.find("MB/s"), std::string::npos) << shown;
    EXPECT_EQ(Shell("iconv -f UTF-8 -t UTF-8 " + Quote(log) + " >/dev/null").status, 0) << shown;
}

TEST(ImageCommandTest, HundredThousandFilesInOneFolder)
{
    TempFolder folder;
    const fs::path many = folder.Path() / "many";
    fs::create_directories(many);
    for (int i = 0; i < 100000; ++i) {
        // The files stay empty, which keeps the load on directory records and names, not on file
        // data.
        std::FILE* f = std::fopen((many / ("file " + std::to_string(i) + ".txt")).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // The one file with content, which brings the total to 100001. Reading it back shows that data
    // is still found correctly beside so many entries.
    WriteFile(many / "last one.txt", "the end");
    const std::string out = folder / "many.iso";
    ASSERT_EQ(
        Shell(std::string(QUILLMERE_CLI) + " image -o " + Quote(out) + " " + Quote(many.string()))
            .status,
        0);
    const fs::path extracted = folder.Path() / "x";
    Shell("7z x -y -o" + Quote(extracted.string()) + " " + Quote(out));
    size_t count = 0;
    for (const auto& item : fs::directory_iterator(extracted / "many"))
        count += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(count, 100001u);
    EXPECT_EQ(ReadFile(extracted / "many/last one.txt"), "the end");
}

// The whole image as xorriso extracts it with Rock Ridge: file contents, and links as "-> target".
std::map<std::string, std::string> ExtractWithXorriso(const std::string& image,
                                                      const fs::path& extracted)
{
    Shell("xorriso -osirrox on -indev " + Quote(image) + " -extract / " +
          Quote(extracted.string()));
    std::map<std::string, std::string> actual;
    for (const auto& item : fs::recursive_directory_iterator(extracted)) {
        const std::string inside = item.path().lexically_relative(extracted).string();
        if (item.is_symlink())
            actual[inside] = "-> " + fs::read_symlink(item.path()).string();
        else if (item.is_regular_file())
            actual[inside] = ReadFile(item.path());
    }
    return actual;
}

// Far down a deep tree the walk looks its children up by path rather than in the open folder:
// files and kept links (a dangling one too) there come out as they do near the top.
TEST(ImageCommandTest, DeepTreeKeepsItsFilesAndLinks)
{
    if (!HaveTool("xorriso"))
        GTEST_SKIP() << "xorriso is missing";
    TempFolder folder;
    fs::path bottom = folder.Path() / "deep";
    std::map<std::string, std::string> expected;
    for (int depth = 1; depth <= 70; ++depth) {
        bottom /= "d" + std::to_string(depth);
        if (depth == 3 || depth == 70) {
            const std::string bytes = PatternBytes(3000 + depth, uint32_t(depth));
            WriteFile(bottom / "file.bin", bytes);
            fs::create_symlink("file.bin", bottom / "link");
            fs::create_symlink(folder.Path() / "nowhere", bottom / "dangling");
            const std::string inside = bottom.lexically_relative(folder.Path()).string();
            expected[inside + "/file.bin"] = bytes;
            expected[inside + "/link"] = "-> file.bin";
            expected[inside + "/dangling"] = "-> " + (folder / "nowhere");
        }
    }
    const std::string image = folder / "deep.iso";
    const auto run = quillmere::test::ShellWithErrors(std::string(QUILLMERE_CLI) +
                                                     " image --keep-links -o " + Quote(image) +
                                                     " " + Quote(folder / "deep"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("6 files, 71 folders"), std::string::npos) << run.output;

    ExpectSameTree(ExtractWithXorriso(image, folder.Path() / "x"), expected, "xorriso, Rock Ridge");
}

// A folder of thousands of children is looked up ahead of the walk, in batches: files, a folder,
// links and a dangling link, some in the last batch, come out as in a small folder, with links
// kept and with links followed.
TEST(ImageCommandTest, LargeFolderKeepsWhatASmallOneDoes)
{
    if (!HaveTool("xorriso"))
        GTEST_SKIP() << "xorriso is missing";
    struct Case
    {
        bool keepLinks;
        const char* totals;
    } cases[] = {{true, "5003 files, 2 folders"}, {false, "5002 files, 2 folders"}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.keepLinks ? "links kept" : "links followed");
        TempFolder folder;
        const fs::path many = folder.Path() / "many";
        fs::create_directories(many / "sub");
        std::map<std::string, std::string> expected;
        for (int i = 0; i < 5000; ++i) {
            const std::string name = "file " + std::to_string(i) + ".txt";
            const std::string bytes = i % 1000 == 999 ? PatternBytes(100 + i, uint32_t(i)) : "";
            WriteFile(many / name, bytes);
            expected["many/" + name] = bytes;
        }
        WriteFile(many / "sub/inside.txt", "inside");
        expected["many/sub/inside.txt"] = "inside";
        fs::create_symlink("file 4999.txt", many / "zz link");
        fs::create_symlink(folder.Path() / "nowhere", many / "zz dangling");
        if (row.keepLinks) {
            expected["many/zz link"] = "-> file 4999.txt";
            expected["many/zz dangling"] = "-> " + (folder / "nowhere");
        } else {
            expected["many/zz link"] = expected["many/file 4999.txt"];
        }
        const std::string image = folder / "many.iso";
        const auto run = quillmere::test::ShellWithErrors(
            std::string(QUILLMERE_CLI) + " image " + (row.keepLinks ? "--keep-links " : "") +
            "-o " + Quote(image) + " " + Quote(many.string()));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(row.totals), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("zz dangling") != std::string::npos, !row.keepLinks)
            << run.output;

        ExpectSameTree(ExtractWithXorriso(image, folder.Path() / "x"), expected,
                       "xorriso, Rock Ridge");
    }
}

} // namespace

namespace {

// A file above 4 GiB (sparse here) is recorded as two extents; xorriso and 7z see its whole size
// and xorriso reads its last bytes from the second extent.
TEST(ImageCommandTest, FileAbove4GiBIsRecordedWhole)
{
    TempFolder folder;
    // The image takes a little over 4 GiB on disk, while the source is sparse. 6 GiB leaves some
    // room beyond that.
    if (fs::space(folder.Path()).available < (6ull << 30))
        GTEST_SKIP() << "no room for a 4 GiB image";
    const fs::path big = folder.Path() / "src/big.bin";
    // resize_file needs an existing file, so an empty one is created first. Growing it fills the
    // range with zeros.
    WriteFile(big, "");
    fs::resize_file(big, 4ull << 30);
    const std::string tail = PatternBytes(65536, 9);
    {
        // Appending puts the pattern at byte 4 GiB exactly. The first extent ends 2048 bytes
        // before that, so the whole pattern lies in the second. The block closes the stream, which
        // flushes the data before the command reads the file.
        std::ofstream out(big, std::ios::binary | std::ios::app);
        out.write(tail.data(), std::streamsize(tail.size()));
    }
    const std::string image = folder / "big.iso";
    ASSERT_EQ(Shell(std::string(QUILLMERE_CLI) + " image -o " + Quote(image) + " " +
                    Quote((folder.Path() / "src").string()))
                  .status,
              0);
    const std::string size = std::to_string((4ull << 30) + 65536);
    EXPECT_NE(Shell("xorriso -indev " + Quote(image) + " -lsl /src").output.find(size),
              std::string::npos);
    // The size appears twice, as 7z prints both the size and the packed size. It is 4294967296 +
    // 65536 = 4295032832, the sum of the two extents.
    EXPECT_NE(Shell("7z l " + Quote(image)).output.find(size + "   " + size + "  src/big.bin"),
              std::string::npos);
    const std::string cut = folder / "tail.bin";
    // Extracts 65536 bytes from offset 4 GiB on, which avoids writing the whole file a second
    // time.
    Shell("xorriso -osirrox on -indev " + Quote(image) + " -extract_cut /src/big.bin " +
          std::to_string(4ull << 30) + " 65536 " + Quote(cut));
    EXPECT_TRUE(ReadFile(cut) == tail);
}

} // namespace

#include "ImageFileReader.h"
#include "TestFolder.h"
#include "TestSupport.h"
#include "image/SessionImport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <functional>
#include <map>

namespace fs = std::filesystem;
using quillmere::image::ImportedEntry;
using quillmere::image::ImportedNameForm;
using quillmere::image::ImportedSession;
using quillmere::image::ReadSessionTree;
using quillmere::test::ImageFileReader;
using quillmere::test::TestFolder;
using quillmere::test::WriteFile;

namespace {

std::string Utf8(const std::u16string& text)
{
    // On Linux a path converts UTF-16 to its native narrow form, which is UTF-8.
    return fs::path(text).string();
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int RunQuietly(const std::string& command)
{
    // The result is the raw wait status, which is 0 only if the command ran and exited with 0; the
    // tests check for nothing else.
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Every file of the tree by its path, with the bytes at its recorded address.
void Collect(const ImageFileReader& image, const std::vector<ImportedEntry>& entries,
             const std::string& prefix, std::map<std::string, std::string>& files)
{
    for (const auto& e : entries) {
        // The top call passes an empty prefix, so paths begin with a slash like the keys of
        // MakeSource.
        const std::string path = prefix + "/" + Utf8(e.name);
        if (e.directory) {
            Collect(image, e.children, path, files);
        } else {
            // Extent and size come from the directory record, so the content is right only if both
            // were read correctly.
            const auto bytes = image.ReadBytes(e.extent, e.size);
            files[path] = std::string(bytes.begin(), bytes.end());
        }
    }
}

// The source tree: Unicode names, a name without extension, a nested folder and a folder of more
// than 32 sectors of Joliet records.
std::map<std::string, std::string> MakeSource(const fs::path& root)
{
    std::map<std::string, std::string> files;
    // Writes the file and notes it in the expected map in one step, so the two cannot drift apart.
    auto add = [&](const std::string& relative, const std::string& content) {
        WriteFile(root / relative, content);
        files["/" + relative] = content;
    };
    add("README", "no extension\n");
    add("Caf\u00e9 cr\u00e8me.txt", std::string(5000, 'c'));
    add("\u65e5\u672c\u8a9e/\u30c6\u30b9\u30c8.txt", "nihongo");
    add("deep/a/b/c/leaf.bin", std::string(70000, '\x5a'));
    add("deep/empty.dat", "");
    // A Joliet record takes 33 bytes plus two for each character. Names of at least 41 characters
    // make that 115 bytes or more, so 1200 records need over 67 sectors.
    for (int i = 0; i < 1200; ++i)
        add("many/file with a fairly long name number " + std::to_string(i) + ".txt",
            std::to_string(i));
    return files;
}

} // namespace

TEST(SessionImportInterop, ReadsAJolietTreeFromGenisoimageWithEveryFileAtItsAddress)
{
    TestFolder folder("import-joliet");
    const auto source = MakeSource(folder.Path() / "src");
    const fs::path iso = folder.Path() / "joliet.iso";
    // The charset option tells genisoimage that the source names are UTF-8; -joliet-long admits
    // names longer than the 64 characters of plain Joliet.
    ASSERT_EQ(RunQuietly("genisoimage -J -joliet-long -input-charset utf-8 -o '" + iso.string() +
                         "' '" + (folder.Path() / "src").string() + "'"),
              0);
    ImageFileReader image(iso);
    // A single-session image starts at sector 0.
    const ImportedSession s = ReadSessionTree(image.Function(), 0);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.nameForm, ImportedNameForm::Joliet);
    EXPECT_TRUE(s.anomalies.empty());
    std::map<std::string, std::string> files;
    Collect(image, s.entries, "", files);
    EXPECT_EQ(files, source);
}

TEST(SessionImportInterop, ReadsPrimaryAnd1999TreesWithEightBitNames)
{
    TestFolder folder("import-primary");
    fs::path src = folder.Path() / "src";
    WriteFile(src / "README", "r");
    WriteFile(src / "notes.txt", "n");
    WriteFile(src / "Sub Folder" / "Long Mixed Case Name.text", "long");

    const fs::path primary = folder.Path() / "primary.iso";
    // Without -J or -R the image has only the primary tree, with its short upper-case names.
    ASSERT_EQ(RunQuietly("genisoimage -o '" + primary.string() + "' '" + src.string() + "'"), 0);
    ImageFileReader primaryImage(primary);
    const ImportedSession p = ReadSessionTree(primaryImage.Function(), 0);
    EXPECT_EQ(p.nameForm, ImportedNameForm::Primary);
    std::map<std::string, std::string> files;
    Collect(primaryImage, p.entries, "", files);
    // Names are cut to 8 and 3 characters and blanks become underscores, so "Long Mixed Case
    // Name.text" is found as LONG_MIX.TEX.
    EXPECT_EQ(files,
              (std::map<std::string, std::string>{
                  {"/README", "r"}, {"/NOTES.TXT", "n"}, {"/SUB_FOLD/LONG_MIX.TEX", "long"}}));

    // -iso-level 4 writes an ISO 9660:1999 descriptor: type 2 without a Joliet escape.
    const fs::path enhanced = folder.Path() / "enhanced.iso";
    ASSERT_EQ(RunQuietly("genisoimage -iso-level 4 -o '" + enhanced.string() + "' '" +
                         src.string() + "'"),
              0);
    ImageFileReader enhancedImage(enhanced);
    const ImportedSession e = ReadSessionTree(enhancedImage.Function(), 0);
    EXPECT_EQ(e.nameForm, ImportedNameForm::Iso9660v1999);
    // Collect only adds to the map, so the files of the first image have to go.
    files.clear();
    Collect(enhancedImage, e.entries, "", files);
    EXPECT_EQ(files, (std::map<std::string, std::string>{
                         {"/README", "r"},
                         {"/notes.txt", "n"},
                         {"/Sub Folder/Long Mixed Case Name.text", "long"}}));
}

TEST(SessionImportInterop, ReadsTheSecondSessionOfAMultisessionDiscWithBothTrees)
{
    TestFolder folder("import-multi");
    const fs::path first = folder.Path() / "one";
    const fs::path second = folder.Path() / "two";
    WriteFile(first / "old.txt", "old file");
    WriteFile(first / "kept" / "a.bin", std::string(3000, 'a'));
    WriteFile(second / "new.txt", "new file");
    const fs::path s1 = folder.Path() / "s1.iso";
    ASSERT_EQ(RunQuietly("genisoimage -R -J -o '" + s1.string() + "' '" + first.string() + "'"), 0);
    const uint32_t s1Sectors = uint32_t(fs::file_size(s1) / 2048);
    const uint32_t next = s1Sectors + 150; // a gap as after a closed CD session
    const fs::path s2 = folder.Path() / "s2.iso";
    ASSERT_EQ(RunQuietly("genisoimage -R -J -C 0," + std::to_string(next) + " -M '" + s1.string() +
                         "' -o '" + s2.string() + "' '" + second.string() + "'"),
              0);
    // The disc: session 1, the gap, session 2 from `next` on.
    const fs::path disc = folder.Path() / "disc.iso";
    {
        std::string bytes = ReadFile(s1);
        bytes.resize(size_t(next) * 2048);
        bytes += ReadFile(s2);
        std::ofstream(disc, std::ios::binary) << bytes;
    }
    ImageFileReader image(disc);
    const ImportedSession s = ReadSessionTree(image.Function(), next);
    ASSERT_TRUE(s.found);
    // genisoimage -R: the primary tree with Rock Ridge is read, in preference to Joliet's.
    EXPECT_TRUE(s.rockRidge);
    EXPECT_EQ(s.descriptorSector, next + 16);
    std::map<std::string, std::string> files;
    Collect(image, s.entries, "", files);
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"/old.txt", "old file"},
                                                         {"/kept/a.bin", std::string(3000, 'a')},
                                                         {"/new.txt", "new file"}}));
}

// Rock Ridge sessions written by xorriso (no Joliet) and by quillmere-cli (with Joliet): the
// import takes the Rock Ridge names, modes, owners and links over the 8.3 and Joliet names.
TEST(SessionImportInterop, ReadsRockRidgeNamesModesAndLinks)
{
    TestFolder folder("import-rock-ridge");
    const fs::path src = folder.Path() / "src";
    const std::string longName(255, 'n');
    WriteFile(src / longName, "long");
    WriteFile(src / "run.sh", "#!/bin/sh\n");
    WriteFile(src / "sub/inner.txt", "inner");
    fs::permissions(src / "run.sh", fs::perms(04755));
    fs::permissions(src / "sub", fs::perms(0700));
    fs::create_symlink("../run.sh", src / "sub/link");
    const std::string cli = QUILLMERE_CLI;
    struct Writer
    {
        const char* name;
        std::string command;
    };
    const fs::path iso = folder.Path() / "rr.iso";
    const std::vector<Writer> writers = {
        {"xorriso", "xorriso -outdev '" + iso.string() + "' -map '" + src.string() + "' /"},
        {"quillmere-cli", cli + " image -o '" + iso.string() + "' --rock-ridge --keep-links '" +
                              src.string() + "/.'"},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        fs::remove(iso);
        ASSERT_EQ(RunQuietly(writer.command), 0) << writer.command;
        ImageFileReader image(iso);
        const ImportedSession s = ReadSessionTree(image.Function(), 0);
        ASSERT_TRUE(s.found);
        EXPECT_TRUE(s.rockRidge);
        std::map<std::string, const ImportedEntry*> byName;
        std::function<void(const std::vector<ImportedEntry>&, const std::string&)> walk =
            [&](const std::vector<ImportedEntry>& entries, const std::string& prefix) {
                for (const auto& e : entries) {
                    const std::string path = prefix + "/" + e.posixName;
                    byName[path] = &e;
                    walk(e.children, path);
                }
            };
        // quillmere-cli puts the folder itself at the root.
        const std::vector<ImportedEntry>* top = &s.entries;
        std::string prefix;
        if (s.entries.size() == 1 && s.entries[0].directory && s.entries[0].posixName == "src")
            top = &s.entries[0].children;
        walk(*top, prefix);
        ASSERT_EQ(byName.count("/" + longName), 1u);
        EXPECT_EQ(byName.at("/" + longName)->posixName.size(), 255u);
        ASSERT_EQ(byName.count("/run.sh"), 1u);
        EXPECT_EQ(byName.at("/run.sh")->mode & 07777, 04755u);
        ASSERT_EQ(byName.count("/sub"), 1u);
        EXPECT_EQ(byName.at("/sub")->mode, 040700u);
        ASSERT_EQ(byName.count("/sub/link"), 1u);
        EXPECT_EQ(byName.at("/sub/link")->linkTarget, "../run.sh");
        EXPECT_EQ(byName.at("/sub/link")->mode & 0170000, 0120000u);
    }
}

// genisoimage -R and quillmere-cli move directories below the eighth level into "rr_moved" and
// leave CL records at their places: the import puts them back where they belong, and drops the
// emptied folder.
TEST(SessionImportInterop, ReadsRelocatedDeepDirectoriesAtTheirPlaces)
{
    TestFolder folder("import-relocated");
    const fs::path src = folder.Path() / "src";
    std::string deep;
    for (int level = 0; level < 12; ++level)
        deep += "/d" + std::to_string(level);
    WriteFile(src / deep.substr(1) / "leaf.txt", "leaf");
    WriteFile(src / "d0/d1/d2/d3/d4/d5/d6/d7/d8/side.txt", "side");
    const fs::path iso = folder.Path() / "deep.iso";
    const std::vector<std::pair<const char*, std::string>> writers = {
        {"genisoimage", "genisoimage -R -o '" + iso.string() + "' '" + src.string() + "'"},
        {"quillmere-cli", std::string(QUILLMERE_CLI) + " image -o '" + iso.string() +
                              "' --rock-ridge '" + src.string() + "/.'"},
    };
    for (const auto& [writer, command] : writers) {
        SCOPED_TRACE(writer);
        fs::remove(iso);
        ASSERT_EQ(RunQuietly(command), 0) << command;
        ImageFileReader image(iso);
        const ImportedSession s = ReadSessionTree(image.Function(), 0);
        ASSERT_TRUE(s.found);
        EXPECT_TRUE(s.rockRidge);
        EXPECT_TRUE(s.anomalies.empty());
        std::map<std::string, std::string> files;
        std::function<void(const std::vector<ImportedEntry>&, const std::string&)> walk =
            [&](const std::vector<ImportedEntry>& entries, const std::string& prefix) {
                for (const auto& e : entries) {
                    const std::string path = prefix + "/" + e.posixName;
                    if (e.directory) {
                        walk(e.children, path);
                    } else {
                        const auto bytes = image.ReadBytes(e.extent, e.size);
                        files[path] = std::string(bytes.begin(), bytes.end());
                    }
                }
            };
        // quillmere-cli puts the folder itself at the root.
        const std::vector<ImportedEntry>* top = &s.entries;
        if (s.entries.size() == 1 && s.entries[0].posixName == "src")
            top = &s.entries[0].children;
        walk(*top, "");
        EXPECT_EQ(files, (std::map<std::string, std::string>{
                             {deep + "/leaf.txt", "leaf"},
                             {"/d0/d1/d2/d3/d4/d5/d6/d7/d8/side.txt", "side"}}));
        for (const auto& e : *top)
            EXPECT_EQ(e.posixName, "d0");
    }
}

// Rock Ridge images built by quillmere-cli, read back by xorriso, isoinfo, iso-info and 7z:
// modes, owners, times, symbolic links, hard links and names beyond Joliet, compared with the
// source tree.

#include "TestSupport.h"

#include <filesystem>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using quillmere::test::HaveTool;
using quillmere::test::PatternBytes;
using quillmere::test::Quote;
using quillmere::test::ReadFile;
using quillmere::test::Shell;
using quillmere::test::ShellWithErrors;
using quillmere::test::TempFolder;
using quillmere::test::WriteFile;

namespace {

const std::string kLongName = std::string(255, 'n');
const std::string kWideName = "smile \xf0\x9f\x98\x80 " + std::string(150, 'w') + ".txt";

// What a reader should show of one entry (paths below the image root).
struct Expected
{
    std::string mode; // ls -l's mode text
    uint32_t uid = 0;
    uint32_t gid = 0;
    std::string link; // target, empty for no link
};

// 2001-02-03 04:05:06 UTC with nanoseconds.
constexpr timespec kTime{981173106, 123456789};

void SetTime(const fs::path& path)
{
    const timespec times[2] = {kTime, kTime};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The fixture below root/src: its entries as xorriso prints the mode, with owners.
std::map<std::string, Expected> MakeFixture(const fs::path& root, bool rational)
{
    const fs::path src = root / "src";
    WriteFile(src / "plain.txt", PatternBytes(5000, 1));
    WriteFile(src / "run.sh", "#!/bin/sh\necho hi\n");
    WriteFile(src / kLongName, "long");
    WriteFile(src / kWideName, "wide");
    std::string deep = "src";
    for (int level = 0; level < 12; ++level)
        deep += "/d" + std::to_string(level);
    WriteFile(root / deep / "leaf.txt", "leaf");
    fs::create_directories(src / "private");
    ::chmod((src / "plain.txt").c_str(), 0640);
    ::chmod((src / "run.sh").c_str(), 04755);
    ::chmod((src / "private").c_str(), 0700);
    ::chmod((src / kLongName).c_str(), 0644);
    ::chmod((src / kWideName).c_str(), 0644);
    const bool root0 = ::geteuid() == 0;
    if (root0)
        EXPECT_EQ(::chown((src / "plain.txt").c_str(), 1234, 5678), 0);
    fs::create_hard_link(src / "plain.txt", src / "hard");
    fs::create_symlink("plain.txt", src / "relative");
    fs::create_symlink("/etc/hostname", src / "absolute");
    fs::create_symlink("nowhere/at/all", src / "dangling");
    fs::create_symlink("../../plain.txt", root / "src/d0/d1/up");
    SetTime(src / "plain.txt");
    SetTime(src / "relative");

    const uint32_t uid = ::geteuid(), gid = ::getegid();
    auto owned = [&](std::string mode, uint32_t u, uint32_t g, std::string link = "") {
        return rational ? Expected{std::move(mode), 0, 0, std::move(link)}
                        : Expected{std::move(mode), u, g, std::move(link)};
    };
    std::map<std::string, Expected> expected;
    expected["/src/plain.txt"] = owned(rational ? "-r--r--r--" : "-rw-r-----",
                                       root0 ? 1234 : uid, root0 ? 5678 : gid);
    expected["/src/hard"] = expected["/src/plain.txt"];
    expected["/src/run.sh"] = owned(rational ? "-r-xr-xr-x" : "-rwsr-xr-x", uid, gid);
    expected["/src/private"] = owned(rational ? "dr-xr-xr-x" : "drwx------", uid, gid);
    expected["/src/" + kLongName] = owned(rational ? "-r--r--r--" : "-rw-r--r--", uid, gid);
    expected["/src/" + kWideName] = owned(rational ? "-r--r--r--" : "-rw-r--r--", uid, gid);
    expected["/src/relative"] = owned("lrwxrwxrwx", uid, gid, "plain.txt");
    expected["/src/absolute"] = owned("lrwxrwxrwx", uid, gid, "/etc/hostname");
    expected["/src/dangling"] = owned("lrwxrwxrwx", uid, gid, "nowhere/at/all");
    expected["/src/d0/d1/up"] = owned("lrwxrwxrwx", uid, gid, "../../plain.txt");
    expected["/" + deep + "/leaf.txt"] = owned("", uid, gid); // mode depends on the umask
    return expected;
}

// xorriso -find / -exec lsdl: path -> mode, owners, link target and the date text.
struct Listed
{
    Expected entry;
    std::string date;
};
std::map<std::string, Listed> ParseLsdl(const std::string& output)
{
    std::map<std::string, Listed> listed;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        const size_t quote = line.find(" '");
        if (line.size() < 11 || quote == std::string::npos || line[0] == 'x')
            continue;
        Listed item;
        char mode[16] = {};
        unsigned links = 0, uid = 0, gid = 0;
        if (std::sscanf(line.c_str(), "%15s %u %u %u", mode, &links, &uid, &gid) != 4)
            continue;
        item.entry.mode = mode;
        item.entry.uid = uid;
        item.entry.gid = gid;
        const size_t pathEnd = line.find('\'', quote + 2);
        const std::string path = line.substr(quote + 2, pathEnd - quote - 2);
        const size_t arrow = line.find(" -> '", pathEnd);
        if (arrow != std::string::npos)
            item.entry.link = line.substr(arrow + 5, line.size() - arrow - 6);
        item.date = line.substr(0, quote);
        listed[path] = item;
    }
    return listed;
}

struct Row
{
    const char* name;
    const char* options;
    bool rockRidge;
    bool rational;
};

class RockRidgeInteropTest : public ::testing::TestWithParam<Row>
{
};

TEST_P(RockRidgeInteropTest, ReadersSeeModesOwnersTimesLinksAndNames)
{
    if (!HaveTool("xorriso") || !HaveTool("isoinfo") || !HaveTool("7z"))
        GTEST_SKIP() << "xorriso, isoinfo and 7z are needed";
    const Row row = GetParam();
    TempFolder folder;
    const auto expected = MakeFixture(folder.Path(), row.rational);
    const std::string image = folder / "rr.iso";
    const auto made = ShellWithErrors(std::string(QUILLMERE_CLI) + " image -o " + Quote(image) +
                                      " " + row.options + " " + Quote(folder / "src"));
    ASSERT_EQ(made.status, 0) << made.output;

    const auto lsdl = ShellWithErrors("xorriso -indev " + Quote(image) +
                                      " -find / -exec lsdl --");
    ASSERT_EQ(lsdl.status, 0) << lsdl.output;
    EXPECT_EQ(lsdl.output.find("FAILURE"), std::string::npos) << lsdl.output;
    const auto listed = ParseLsdl(lsdl.output);

    const auto isoinfo = Shell("isoinfo -R -l -i " + Quote(image));
    ASSERT_EQ(isoinfo.status, 0);
    // libcdio's reader on the primary tree with its Rock Ridge entries. It takes an ISO
    // 9660:1999 descriptor's tree without them, so only images without that descriptor count.
    const bool haveIsoInfo =
        HaveTool("iso-info") && std::string(row.options).find("--no-iso9660-1999") != std::string::npos;
    const auto isoInfo =
        haveIsoInfo ? Shell("iso-info --no-joliet -l -i " + Quote(image)) : Shell("true");

    if (!row.rockRidge) {
        // The primary tree and Joliet only: no links, no 255-byte name, the link followed.
        EXPECT_EQ(listed.count("/src/" + kLongName), 0u);
        EXPECT_EQ(listed.count("/src/dangling"), 0u);
        ASSERT_EQ(listed.count("/src/relative"), 1u) << lsdl.output;
        EXPECT_TRUE(listed.at("/src/relative").entry.link.empty());
        return;
    }
    // Joliet's own complaint about names beyond UCS-2 aside, the Rock Ridge tree reads cleanly.
    EXPECT_EQ(lsdl.output.find("WARNING : SUSP"), std::string::npos) << lsdl.output;
    EXPECT_EQ(lsdl.output.find("WARNING : Rock"), std::string::npos) << lsdl.output;
    for (const auto& [path, want] : expected) {
        SCOPED_TRACE(path.substr(0, 60));
        ASSERT_EQ(listed.count(path), 1u) << lsdl.output;
        const Expected& got = listed.at(path).entry;
        if (!want.mode.empty())
            EXPECT_EQ(got.mode, want.mode);
        EXPECT_EQ(got.uid, want.uid);
        EXPECT_EQ(got.gid, want.gid);
        EXPECT_EQ(got.link, want.link);
        // isoinfo -R prints the last component of every name, links with their targets.
        const std::string leaf = path.substr(path.rfind('/') + 1);
        const std::string shown = want.link.empty() ? " " + leaf + " " : leaf + " -> " + want.link;
        EXPECT_NE(isoinfo.output.find(shown), std::string::npos) << "isoinfo";
        // iso-info prints the mode, owners and name of each entry on one line; it does not
        // follow continuation areas, where the long names go.
        if (haveIsoInfo && !want.mode.empty() && leaf.size() < 100) {
            const size_t at = isoInfo.output.find("  " + leaf + (want.link.empty() ? "\n" : " -> "));
            ASSERT_NE(at, std::string::npos) << "iso-info";
            const size_t line = isoInfo.output.rfind('\n', at) + 1;
            EXPECT_EQ(isoInfo.output.substr(line + 2, 10), want.mode) << "iso-info";
            EXPECT_NE(isoInfo.output.find(" -> " + want.link, at), want.link.empty()
                                                                    ? 0
                                                                    : std::string::npos);
        }
    }
    // The primary tree itself keeps to eight levels: the deeper folders stand in rr_moved.
    const auto plain = Shell("isoinfo -l -i " + Quote(image));
    EXPECT_NE(plain.output.find("Directory listing of /RR_MOVED/"), std::string::npos);
    for (const char* deeper : {"/D5/D6/", "/d5/d6/"})
        EXPECT_EQ(plain.output.find(deeper), std::string::npos) << plain.output;
    // The hard links: one extent, link count 2 on both.
    const auto lba = Shell("xorriso -indev " + Quote(image) +
                           " -find /src -type f -name '*' -exec report_lba -- 2>/dev/null");
    auto startOf = [&](const std::string& path) {
        const size_t at = lba.output.find("'" + path + "'");
        const size_t line = lba.output.rfind("lba:", at);
        return at == std::string::npos ? std::string("none") : lba.output.substr(line, 20);
    };
    EXPECT_EQ(startOf("/src/hard"), startOf("/src/plain.txt")) << lba.output;
    EXPECT_NE(startOf("/src/plain.txt"), startOf("/src/run.sh")) << lba.output;
    for (const char* leaf : {" plain.txt ", " hard "}) {
        const size_t at = isoinfo.output.find(leaf);
        ASSERT_NE(at, std::string::npos) << leaf;
        const std::string line = isoinfo.output.substr(isoinfo.output.rfind('\n', at) + 1, 20);
        EXPECT_NE(line.find(" 2 "), std::string::npos) << line;
    }
    EXPECT_NE(listed.at("/src/plain.txt").date.find("Feb  3  2001"), std::string::npos)
        << listed.at("/src/plain.txt").date;
    EXPECT_NE(listed.at("/src/relative").date.find("Feb  3  2001"), std::string::npos)
        << listed.at("/src/relative").date;

    // Contents through xorriso and 7z.
    const fs::path out = folder.Path() / "x";
    ASSERT_EQ(Shell("xorriso -osirrox on -indev " + Quote(image) + " -extract /src/plain.txt " +
                    Quote(out.string()))
                  .status,
              0);
    EXPECT_TRUE(ReadFile(out) == PatternBytes(5000, 1));
    if (std::string(row.options).find("--no-joliet") != std::string::npos)
        return; // 7z reads the Joliet tree, not Rock Ridge
    const fs::path sevenZip = folder.Path() / "7z";
    ASSERT_EQ(Shell("7z x -y -o" + Quote(sevenZip.string()) + " " + Quote(image)).status, 0);
    EXPECT_TRUE(ReadFile(sevenZip / "src/plain.txt") == PatternBytes(5000, 1));
    if (std::string(row.options).find("--udf") != std::string::npos) {
        // 7z reads the UDF tree: the File Entry carries the file's own time, not the burn's.
        const auto listed7z = Shell("7z l " + Quote(image));
        const size_t at = listed7z.output.find("src/plain.txt");
        ASSERT_NE(at, std::string::npos) << listed7z.output;
        const size_t line = listed7z.output.rfind('\n', at) + 1;
        EXPECT_EQ(listed7z.output.substr(line, 19), "2001-02-03 04:05:06") << listed7z.output;
    } else if (HaveTool("blkid")) {
        // The volume's dates make its UUID, as the desktop mounts it by.
        const auto uuid = Shell("blkid -p -s UUID -o value " + Quote(image));
        EXPECT_EQ(uuid.output.size(), std::string("2027-01-03-04-58-30-00\n").size())
            << uuid.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, RockRidgeInteropTest,
    ::testing::Values(Row{"RockRidge", "--rock-ridge --keep-links", true, false},
                      Row{"RationalRock", "--rational-rock --keep-links", true, true},
                      Row{"RockRidgeWithUdf", "--rock-ridge --keep-links --udf", true, false},
                      Row{"RockRidgeNoJolietNo1999",
                          "--rock-ridge --keep-links --no-joliet --no-iso9660-1999", true, false},
                      Row{"NoRockRidge", "--no-rock-ridge --keep-links", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

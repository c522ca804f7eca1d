// Images built by quillmere-cli, mounted by the Linux kernel's isofs in a QEMU guest, through
// Joliet and through the primary tree (ISO 9660:1999 names): every file's size and bytes as the
// source, a file above 4 GiB (several extents) included; with Rock Ridge, by the source's names,
// and every entry's mode, owners, link count, size, times and link target as stat shows them.

#include "QemuGuest.h"
#include "TestSupport.h"

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using quillmere::test::HaveTool;
using quillmere::test::PatternBytes;
using quillmere::test::QemuGuestCommand;
using quillmere::test::Quote;
using quillmere::test::ReadFile;
using quillmere::test::Shell;
using quillmere::test::TempFolder;
using quillmere::test::WriteFile;

namespace {

// The line the guest prints for a file: tag, size, how the digest was taken, digest, path.
std::string ExpectedLine(const std::string& tag, const fs::path& source,
                         const std::string& discPath)
{
    const uintmax_t size = fs::file_size(source);
    const bool large = size > 16777216;
    const std::string digest =
        Shell((large ? "tail -c 65536 " : "md5sum < ") + Quote(source.string()) +
              (large ? " | md5sum" : "") + " | cut -d' ' -f1")
            .output;
    return tag + " " + std::to_string(size) + (large ? " tail " : " all ") +
           digest.substr(0, digest.find('\n')) + " ./" + discPath;
}

// Builds the guest (once); false with the reason when there is no QEMU or no guest kernel.
bool GuestReady(std::string& guest, std::string& missing)
{
    if (!HaveTool("qemu-system-x86_64")) {
        missing = "qemu-system-x86_64 is missing";
        return false;
    }
    guest = std::string(QUILLMERE_BINARY_DIR) + "/qemu-guests/iso";
    const auto made = Shell(std::string(QUILLMERE_SOURCE_DIR) +
                            "/tests/image/qemu/make-iso-guest.sh " + Quote(guest) + " 2>&1");
    missing = "no guest kernel here: " + made.output;
    return made.status == 0;
}

TEST(IsoKernelTest, KernelReadsJolietAndPrimaryTrees)
{
    std::string guest, missing;
    if (!GuestReady(guest, missing))
        GTEST_SKIP() << missing;

    TempFolder folder;
    const fs::path src = folder.Path() / "src";
    struct File
    {
        std::string source, joliet, primary;
    };
    const std::string longName = std::string(120, 'x') + ".txt";
    // The file above 4 GiB makes a 4 GiB image; it is left out where the disk has no room.
    const bool withBig = fs::space(folder.Path()).available > (6ull << 30);
    std::vector<File> files = {
        {"disc/readme.txt", "disc/readme.txt", "disc/readme.txt"},
        {"disc/Sub/Inner/deep.bin", "disc/Sub/Inner/deep.bin", "disc/Sub/Inner/deep.bin"},
        {"disc/Sub/\xc3\xa9t\xc3\xa9.dat", "disc/Sub/\xc3\xa9t\xc3\xa9.dat",
         "disc/Sub/\xe9t\xe9.dat"},
        {"disc/" + longName, "disc/" + std::string(106, 'x') + ".txt", "disc/" + longName},
        // Hidden files are recorded; Joliet gets "_" for ";" (the kernel would cut ";1").
        {"disc/.config/a;1", "disc/.config/a_1", "disc/.config/a;1"},
        {"disc/big.bin", "disc/big.bin", "disc/big.bin"},
    };
    WriteFile(src / files[0].source, PatternBytes(1234, 1));
    WriteFile(src / files[1].source, PatternBytes(300000, 2));
    WriteFile(src / files[2].source, PatternBytes(4096, 3));
    WriteFile(src / files[3].source, PatternBytes(10, 4));
    WriteFile(src / files[4].source, PatternBytes(777, 6));
    if (!withBig) {
        files.pop_back();
    } else {
        // 4 GiB and 64 KiB, sparse, with bytes of its own at the end: two extents on the disc.
        const fs::path big = src / files[5].source;
        WriteFile(big, "");
        fs::resize_file(big, (4ull << 30));
        FILE* f = std::fopen(big.c_str(), "ab");
        const std::string tail = PatternBytes(65536, 5);
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }

    for (const bool rockRidge : {false, true}) {
        SCOPED_TRACE(rockRidge ? "Rock Ridge" : "no Rock Ridge");
        const std::string image = folder / "disc.iso";
        fs::remove(image);
        ASSERT_EQ(::system((std::string(QUILLMERE_CLI) + " image -o " + Quote(image) + " " +
                            (rockRidge ? "--rock-ridge " : "--no-rock-ridge ") +
                            Quote((src / "disc").string()) + " 2>/dev/null")
                               .c_str()),
                  0);
        const std::string log = folder / "console.log";
        Shell(QemuGuestCommand(guest, "-cdrom " + Quote(image), log, 300));
        const std::string console = ReadFile(log);
        ASSERT_NE(console.find("ISO-GUEST-END"), std::string::npos) << console;

        std::set<std::string> seen, expected;
        size_t start = 0;
        while (start < console.size()) {
            size_t end = console.find('\n', start);
            if (end == std::string::npos)
                end = console.size();
            std::string line = console.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if ((line.rfind("JOLIET ", 0) == 0 || line.rfind("PRIMARY ", 0) == 0) &&
                line.find(" DIR ") == std::string::npos)
                seen.insert(line);
        }
        for (const auto& file : files) {
            // With Rock Ridge the kernel takes its names on both mounts: the source's own.
            expected.insert(
                ExpectedLine("JOLIET", src / file.source, rockRidge ? file.source : file.joliet));
            expected.insert(
                ExpectedLine("PRIMARY", src / file.source, rockRidge ? file.source : file.primary));
        }
        EXPECT_EQ(seen, expected) << console;
        EXPECT_NE(console.find("JOLIET DIR ./disc/Sub/Inner"), std::string::npos) << console;
    }
}

} // namespace

namespace {

// The guest's STAT lines: path -> "mode links uid gid size mtime atime ctime target".
std::map<std::string, std::vector<std::string>> StatLines(const std::string& console)
{
    std::map<std::string, std::vector<std::string>> lines;
    size_t start = 0;
    while ((start = console.find("STAT ", start)) != std::string::npos) {
        size_t end = console.find('\n', start);
        std::string line = console.substr(start + 5, end - start - 5);
        start = end;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        size_t at = 0;
        for (int i = 0; i < 9 && at != std::string::npos; ++i) {
            const size_t space = line.find(' ', at);
            fields.push_back(line.substr(at, space - at));
            at = space == std::string::npos ? space : space + 1;
        }
        if (at != std::string::npos && fields.size() == 9)
            lines[line.substr(at)] = fields;
    }
    return lines;
}

} // namespace

TEST(IsoKernelTest, KernelSeesRockRidgeModesOwnersTimesAndLinks)
{
    std::string guest, missing;
    if (!GuestReady(guest, missing))
        GTEST_SKIP() << missing;

    TempFolder folder;
    const fs::path disc = folder.Path() / "disc";
    WriteFile(disc / "plain.txt", PatternBytes(3000, 1));
    WriteFile(disc / "run.sh", "#!/bin/sh\n");
    WriteFile(disc / "private/inner.txt", "inner");
    // isofs takes Rock Ridge names of up to 253 bytes (it cuts longer ones to their first NM
    // entry); xorriso and isoinfo read the 255-byte names of the other interop tests.
    WriteFile(disc / std::string(253, 'n'), "long");
    WriteFile(disc / "smile \xf0\x9f\x98\x80.txt", "wide");
    std::string deep = "deep";
    for (int level = 0; level < 12; ++level)
        deep += "/d" + std::to_string(level);
    WriteFile(disc / deep / "leaf.txt", "leaf");
    ::chmod((disc / "plain.txt").c_str(), 0640);
    ::chmod((disc / "run.sh").c_str(), 04755);
    ::chmod((disc / "private").c_str(), 0700);
    fs::create_hard_link(disc / "plain.txt", disc / "hard");
    fs::create_symlink("plain.txt", disc / "relative");
    fs::create_symlink("/etc/hostname", disc / "absolute");
    fs::create_symlink("nowhere/at/all", disc / "dangling");
    const timespec times[2] = {{981173107, 0}, {981173106, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (disc / "plain.txt").c_str(), times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, (disc / "relative").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

    // What stat says on this side, taken before the image reads (and so touches) the files.
    std::map<std::string, struct stat> source;
    for (const auto& item : fs::recursive_directory_iterator(disc)) {
        struct stat info
        {
        };
        ASSERT_EQ(::lstat(item.path().c_str(), &info), 0);
        source["./" + item.path().lexically_relative(disc).string()] = info;
    }
    const std::string image = folder / "rr.iso";
    const auto built = quillmere::test::ShellWithErrors(
        std::string(QUILLMERE_CLI) + " image -o " + Quote(image) + " --rock-ridge --keep-links " +
        Quote(disc.string()));
    ASSERT_EQ(built.status, 0) << built.output;
    const std::string log = folder / "console.log";
    Shell(QemuGuestCommand(guest, "-cdrom " + Quote(image), log, 300));
    const std::string console = ReadFile(log);
    ASSERT_NE(console.find("ISO-GUEST-END"), std::string::npos) << console;

    const auto seen = StatLines(console);
    for (const auto& [relative, info] : source) {
        const std::string path = "./disc/" + relative.substr(2);
        SCOPED_TRACE(path.substr(0, 60));
        ASSERT_EQ(seen.count(path), 1u) << console;
        const auto& f = seen.at(path);
        EXPECT_EQ(std::stoul(f[0], nullptr, 16), info.st_mode);
        EXPECT_EQ(std::stoul(f[2]), info.st_uid);
        EXPECT_EQ(std::stoul(f[3]), info.st_gid);
        EXPECT_EQ(std::stoll(f[5]), info.st_mtim.tv_sec);
        EXPECT_EQ(std::stoll(f[7]), info.st_ctim.tv_sec);
        if (S_ISDIR(info.st_mode))
            continue;
        EXPECT_EQ(std::stoul(f[1]), info.st_nlink); // the hard links: 2
        EXPECT_EQ(std::stoll(f[4]), info.st_size);
        if (S_ISLNK(info.st_mode))
            EXPECT_EQ(f[8], fs::read_symlink(disc / relative.substr(2)).string());
        else
            EXPECT_EQ(f[8], "-");
    }
}

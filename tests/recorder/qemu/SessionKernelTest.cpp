// Multisession discs recorded on the virtual recorder with a failed session in the middle,
// mounted by the Linux kernel's isofs in a QEMU guest at the last session: every file of the
// good sessions with its size and bytes, nothing of the failed one.

#include "QemuGuest.h"
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace quillmere::test;

namespace {

using Files = std::map<std::string, std::string>;

fs::path Write(const fs::path& root, const Files& files)
{
    for (const auto& [path, content] : files)
        WriteFile(root / path, content);
    return root;
}

std::string Contents(const fs::path& root)
{
    std::string arguments;
    for (const auto& child : fs::directory_iterator(root))
        arguments += " " + Quote(child.path().string());
    return arguments;
}

// The guest's lines for a tree on the host: tag, size, MD5, path.
std::set<std::string> Listing(const std::string& tag, const fs::path& root)
{
    const auto listed = Shell("cd " + Quote(root.string()) +
                              " && find . -type f | sort | while read -r f; do echo \"" + tag +
                              " $(stat -c %s \"$f\") $(md5sum <\"$f\" | sed 's/ .*//') $f\"; done");
    std::set<std::string> lines;
    std::istringstream in(listed.output);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

// Where the last session starts, from the recorder's status; 0 on a disc grown in place.
std::string LastSessionStart(const std::string& cli)
{
    const std::string status = Shell(cli + " vdrive status").output;
    std::string start = "0";
    for (size_t at = status.find(": start "); at != std::string::npos;
         at = status.find(": start ", at + 1))
        start = status.substr(at + 8, status.find(',', at) - at - 8);
    return start;
}

} // namespace

TEST(SessionKernelTest, KernelReadsTheLastSessionAfterAFailedOne)
{
    if (!HaveTool("qemu-system-x86_64"))
        GTEST_SKIP() << "qemu-system-x86_64 is missing";
    const std::string guest = std::string(QUILLMERE_BINARY_DIR) + "/qemu-guests/session";
    const auto made = Shell(std::string(QUILLMERE_SOURCE_DIR) +
                            "/tests/recorder/qemu/make-session-guest.sh " + Quote(guest) + " 2>&1");
    if (made.status != 0)
        GTEST_SKIP() << "no guest kernel here: " << made.output;

    TempFolder folder;
    const Files first = {{"readme.txt", PatternBytes(1234, 1)},
                         {"docs/notes.bin", PatternBytes(300000, 2)}};
    const Files failed = {{"big.bin", PatternBytes(4 << 20, 3)}};
    const Files third = {{"third.txt", PatternBytes(5000, 4)}, {"docs/late.bin", PatternBytes(9, 5)}};
    Files both = first;
    both.insert(third.begin(), third.end());
    const fs::path one = Write(folder.Path() / "one", first);
    const fs::path two = Write(folder.Path() / "two", failed);
    const fs::path three = Write(folder.Path() / "three", third);

    // A write error in the middle of the second session of a DVD+R; a late flush error at the
    // end of the second session of a DVD+RW.
    const struct
    {
        const char* medium;
        const char* fault;
    } discs[] = {{"dvd+r", "write:8"}, {"dvd+rw", "refuse:sync"}};
    std::string drives, append;
    std::set<std::string> expected;
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(discs[n].medium);
        const std::string folderVariable = "QUILLMERE_VDRIVE_DIR=" +
                                           Quote(folder / ("vdrive" + std::to_string(n))) + " ";
        const std::string cli = folderVariable + QUILLMERE_CLI;
        ASSERT_EQ(Shell(cli + " vdrive insert " + discs[n].medium).status, 0);
        ASSERT_EQ(Shell(cli + " vdrive set progress-polls=0").status, 0);
        ASSERT_EQ(Shell(cli + " burn" + Contents(one)).status, 0);
        ASSERT_EQ(Shell(cli + " vdrive fault " + discs[n].fault).status, 0);
        ASSERT_EQ(Shell(cli + " burn --import-last" + Contents(two)).status, 1);
        const auto burn = ShellWithErrors(cli + " burn --import-last" + Contents(three));
        ASSERT_EQ(burn.status, 0) << burn.output;
        const std::string image = folder / ("disc" + std::to_string(n) + ".iso");
        ASSERT_EQ(Shell(cli + " vdrive export " + Quote(image)).status, 0);
        drives += " -drive file=" + Quote(image) + ",media=cdrom,if=ide,index=" +
                  std::to_string(n) + ",format=raw";
        append += " qsb" + std::to_string(n) + "=" + LastSessionStart(cli);
        const auto lines = Listing("S" + std::to_string(n), Write(folder.Path() / "expected", both));
        expected.insert(lines.begin(), lines.end());
    }

    const std::string log = folder / "console.log";
    Shell(QemuGuestCommand(guest, drives, log, 300, append.substr(1)));
    const std::string console = ReadFile(log);
    ASSERT_NE(console.find("SESSION-GUEST-END"), std::string::npos) << console;
    std::set<std::string> seen;
    std::istringstream in(console);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("S0 ", 0) == 0 || line.rfind("S1 ", 0) == 0)
            seen.insert(line);
    }
    EXPECT_EQ(seen, expected) << console;
}

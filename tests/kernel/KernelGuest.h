#pragma once
// A QEMU guest in which the virtual recorder is /dev/sr0 (tests/kernel/make-kernel-guest.sh):
// the test writes a bash script into a work folder, the guest runs it beside the recorder's
// handler, and the files the script leaves there are read on the host afterwards.

#include "QemuGuest.h"
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

namespace quillmere::test {

// Why kernel drive tests cannot run here, or empty when they can.
inline std::string KernelGuestMissing(const std::filesystem::path& guest)
{
    for (const char* tool : {"qemu-system-x86_64", "cdrskin", "wodim", "cdrdao", "growisofs",
                             "sg_start", "xorriso", "cd-info", "cd-read"})
        if (!HaveTool(tool))
            return std::string(tool) + " is missing (scripts/setup installs it)";
    const auto made =
        Shell(std::string(QUILLMERE_SOURCE_DIR) + "/tests/kernel/make-kernel-guest.sh " +
              Quote(guest.string()) + " 2>&1");
    if (made.status != 0)
        return "no guest kernel here: " + made.output;
    return {};
}

// A test that boots the kernel guest: skipped with the reason where it cannot run; work is its
// own folder, shared with the guest.
class KernelGuestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string missing = KernelGuestMissing(guest); !missing.empty())
            GTEST_SKIP() << missing;
    }
    std::string Run(const std::string& script);

    const std::filesystem::path guest =
        std::filesystem::path(QUILLMERE_BINARY_DIR) / "qemu-guests/kernel-drive";
    TempFolder folder;
    const std::filesystem::path work = folder.Path();
};

// Runs script (bash, after tests/kernel/guest-steps.sh) in a guest with work as its work
// folder; returns the guest's console and script output for messages. With
// QUILLMERE_KERNEL_KEEP=DIR the work folder is copied to DIR for a look afterwards, with
// QUILLMERE_KERNEL_TRACE set the handler logs every command in its tcmu.log.
inline std::string RunKernelGuest(const std::filesystem::path& guest,
                                  const std::filesystem::path& work, const std::string& script,
                                  int seconds = 240)
{
    const std::filesystem::path path = work / "script.sh";
    WriteFile(path, "source " +
                        Quote(std::string(QUILLMERE_SOURCE_DIR) + "/tests/kernel/guest-steps.sh") +
                        "\nset -x\n" + script);
    const std::string shares =
        "-virtfs local,path=/usr,mount_tag=usr,security_model=none,readonly=on "
        "-virtfs local,path=" +
        Quote(QUILLMERE_BINARY_DIR) +
        ",mount_tag=build,security_model=none,readonly=on "
        "-virtfs local,path=" +
        Quote(std::string(QUILLMERE_SOURCE_DIR)) +
        ",mount_tag=source,security_model=none,readonly=on "
        "-virtfs local,path=" +
        Quote(work.string()) + ",mount_tag=work,security_model=none";
    const std::filesystem::path console = work / "console.log";
    Shell(QemuGuestCommand(guest, shares, console, seconds,
                           "qwork=" + work.string() + " qbuild=" + QUILLMERE_BINARY_DIR +
                               " qsource=" + QUILLMERE_SOURCE_DIR + " qscript=" + path.string() +
                               (std::getenv("QUILLMERE_KERNEL_TRACE") ? " qtcmu=--trace" : ""),
                           1024));
    if (const char* keep = std::getenv("QUILLMERE_KERNEL_KEEP"); keep && *keep)
        Shell("rm -rf " + Quote(keep) + " && cp -r " + Quote(work.string()) + " " + Quote(keep));
    return ReadFile(console) + "\n--- script ---\n" + ReadFile(work / "guest.log") +
           "\n--- handler ---\n" + ReadFile(work / "tcmu.log");
}

inline std::string KernelGuestTest::Run(const std::string& script)
{
    return RunKernelGuest(guest, work, script);
}

// Every named step ran in the guest and ended with status 0 (guest-steps.sh's step); otherwise
// which did not, with their output (or the guest's console for a step that never ran).
inline ::testing::AssertionResult StepsSucceeded(const std::filesystem::path& work,
                                                 std::initializer_list<const char*> names,
                                                 const std::string& console)
{
    std::map<std::string, int> steps;
    std::istringstream in(ReadFile(work / "steps"));
    std::string name;
    int status = 0;
    while (in >> name >> status)
        steps[name] = status;
    std::string problems;
    bool missing = false;
    for (const char* step : names) {
        if (!steps.count(step)) {
            problems += std::string("\nstep ") + step + " did not run";
            missing = true;
        } else if (steps.at(step) != 0) {
            problems += std::string("\nstep ") + step + " ended with " +
                        std::to_string(steps.at(step)) + ":\n" +
                        ReadFile(work / (std::string(step) + ".log"));
        }
    }
    if (problems.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems << (missing ? "\n" + console : "");
}

// An ISO 9660 image with Rock Ridge of the given files (path -> bytes), made by xorriso.
inline std::string MakeIso(const std::filesystem::path& folder, const std::string& name,
                           const std::map<std::string, std::string>& files)
{
    const std::filesystem::path root = folder / (name + ".tree");
    for (const auto& [path, bytes] : files)
        WriteFile(root / path, bytes);
    const std::filesystem::path image = folder / (name + ".iso");
    Shell("xorriso -as mkisofs -quiet -R -V " + name + " -o " + Quote(image.string()) + " " +
          Quote(root.string()));
    return ReadFile(image);
}

// The "size md5 ./path" lines guest-steps.sh's listing gives, for the trees of MakeIso.
inline std::string ExpectedListing(const std::filesystem::path& folder,
                                   std::initializer_list<std::string> names)
{
    std::string trees;
    for (const auto& name : names)
        trees += " " + Quote((folder / (name + ".tree")).string());
    return Shell(
               "for t in" + trees +
               "; do (cd \"$t\" && find . -type f); done | LC_ALL=C sort -u | while read -r f; do "
               "for t in" +
               trees +
               "; do [ -f \"$t/$f\" ] && p=\"$t/$f\"; done; "
               "echo \"$(stat -c %s \"$p\") $(md5sum <\"$p\" | cut -c1-32) $f\"; done")
        .output;
}

// A CD-format WAVE file (44.1 kHz, 16-bit stereo) holding pcm.
inline std::string WaveFile(const std::string& pcm)
{
    auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int n = 0; n < bytes; ++n)
            out += char((value >> (8 * n)) & 0xFF);
        return out;
    };
    return "RIFF" + le(uint32_t(36 + pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
           le(2, 2) + le(44100, 4) + le(44100 * 4, 4) + le(4, 2) + le(16, 2) + "data" +
           le(uint32_t(pcm.size()), 4) + pcm;
}

// Equal bytes, or where and how they differ (without printing megabytes of both).
inline ::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size()
           << " were expected, first difference at byte " << at << " (block " << at / 2048
           << " of 2048, " << at / 2352 << " of 2352)";
}

// bytes cut or padded with zeros to whole blocks of size.
inline std::string Blocks(std::string bytes, size_t size)
{
    bytes.resize((bytes.size() + size - 1) / size * size, '\0');
    return bytes;
}

} // namespace quillmere::test

// Whole recordings through quillmere-cli on the virtual recorder, each checked by reading the
// exported disc with xorriso and comparing every file with its source; Rock Ridge sessions
// appended to xorriso's and xorriso's to ours.

#include "RecorderHarness.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using quillmere::test::Contents;
using quillmere::test::Merge;
using quillmere::test::Quote;
using quillmere::test::RecorderHarness;
using Files = std::map<std::string, std::string>;

namespace {

// The keys begin with a slash because ReadTree returns paths in that form; Source strips it when
// writing the files. The set covers a non-ASCII name, an empty file and one of 70000 bytes, which
// takes 35 sectors of 2048 bytes with the last one partly filled.
const Files kFirst = {
    {"/readme.txt", "first session\n"},
    {"/docs/Caf\u00e9 r\u00e9sum\u00e9.txt", std::string(70000, 'r')},
    {"/docs/empty.dat", ""},
    {"/replaced.txt", "old contents"},
};
// /replaced.txt is also in the first set, with a shorter text, so a stale size or address from the
// first session would show in the comparison.
const Files kSecond = {
    {"/new/added.bin", std::string(100000, '\x42')},
    {"/replaced.txt", "new contents, longer than before"},
};

// A CD-audio WAVE file of `frames` 1/75-second frames, every byte `fill`.
std::string CdWave(size_t frames, char fill)
{
    std::string wave = "RIFF....WAVEfmt ";
    const uint8_t format[] = {16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0,
                              0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    wave.append(reinterpret_cast<const char*>(format), sizeof format);
    const std::string pcm(2352 * frames, fill);
    wave += "data";
    for (int i = 0; i < 4; ++i)
        wave.push_back(char(pcm.size() >> (8 * i)));
    return wave + pcm;
}

} // namespace

TEST(RecorderCli, CdrTakesTwoSessionsAndRefusesAThirdOnceFinalized)
{
    // The harness points an environment variable at its own folder, and the commands it starts
    // inherit it. Insert, burn and status are separate processes that meet in that folder.
    RecorderHarness h("cli-cdr");
    ASSERT_TRUE(h.Insert("cd-r"));
    const auto first = h.Source("one", kFirst);
    // Without --finalize the disc stays open for the second session.
    auto burn = h.Cli("burn --volume FIRST" + Contents(first));
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_EQ(h.DiscFiles("s1"), kFirst);

    const auto second = h.Source("two", kSecond);
    burn = h.Cli("burn --import-last --finalize --volume SECOND" + Contents(second));
    ASSERT_EQ(burn.status, 0) << burn.output;
    // The second session has to list the imported files next to its own, with the newer
    // /replaced.txt in place of the old one.
    EXPECT_EQ(h.DiscFiles("s2"), Merge(kFirst, kSecond));

    // The disc was finalized by the burn before, so this one has to be refused with exit status 1
    // and a message that gives the reason.
    burn = h.Cli("burn --import-last" + Contents(second));
    EXPECT_EQ(burn.status, 1) << burn.output;
    EXPECT_NE(burn.output.find("cannot be written"), std::string::npos) << burn.output;
}

TEST(RecorderCli, RecordsASecondSessionWithTheImportedTreeOnEveryMedium)
{
    // Write-once media take a second, finalized session; on overwritable media the tree at
    // block 16 is replaced by one that lists the old files and the new.
    const struct
    {
        const char* medium;
        const char* secondOptions;
    } cases[] = {
        {"dvd+r", " --finalize"}, {"dvd-r", " --finalize"}, {"dvd+r-dl", " --finalize"},
        {"bd-r", " --finalize"},  {"dvd+rw", ""},           {"bd-re", ""},
        {"dvd-ram", ""},          {"dvd-rw-ro", ""},        {"dvd-rw", ""},
    };
    for (const auto& c : cases) {
        // A harness for each medium keeps discs and extracted files of the cases apart.
        RecorderHarness h(std::string("cli-") + c.medium);
        ASSERT_TRUE(h.Insert(c.medium)) << c.medium;
        const auto first = h.Source("one", kFirst);
        auto burn = h.Cli("burn" + Contents(first));
        ASSERT_EQ(burn.status, 0) << c.medium << "\n" << burn.output;
        EXPECT_EQ(h.DiscFiles("s1"), kFirst) << c.medium;
        const auto second = h.Source("two", kSecond);
        // The options carry their own leading blank and stand before the file arguments.
        burn = h.Cli(std::string("burn --import-last") + c.secondOptions + Contents(second));
        ASSERT_EQ(burn.status, 0) << c.medium << "\n" << burn.output;
        EXPECT_EQ(h.DiscFiles("s2"), Merge(kFirst, kSecond)) << c.medium;
    }
}

TEST(RecorderCli, BurnsAnImageBuiltByTheImageCommand)
{
    RecorderHarness h("cli-image");
    const auto source = h.Source("src", kFirst);
    // The image lies directly in the test folder, beside the source tree and not in it, so it does
    // not become part of its own contents.
    const auto iso = h.Folder() / "built.iso";
    auto built = h.Cli("image -o " + Quote(iso.string()) + Contents(source));
    ASSERT_EQ(built.status, 0) << built.output;
    ASSERT_TRUE(h.Insert("dvd+r"));
    auto burn = h.Cli("burn-image " + Quote(iso.string()));
    ASSERT_EQ(burn.status, 0) << burn.output;
    const std::string image = quillmere::test::ReadFile(iso);
    const std::string disc = quillmere::test::ReadFile(h.Export());
    // The exported disc may be longer than the image, so only its first image.size() bytes are
    // compared.
    ASSERT_GE(disc.size(), image.size());
    // Testing the result of compare as a bool keeps a mismatch from printing both images in full.
    EXPECT_TRUE(disc.compare(0, image.size(), image) == 0);
    // Beyond the equal bytes, xorriso must also find the files when it starts from the session's
    // recorded address.
    EXPECT_EQ(h.DiscFiles("after"), kFirst);
}

TEST(RecorderCli, VerifiesWhatItWrote)
{
    RecorderHarness h("cli-verify");
    ASSERT_TRUE(h.Insert("dvd-r"));
    const auto source = h.Source("src", kFirst);
    const auto burn = h.Cli("burn --verify" + Contents(source));
    ASSERT_EQ(burn.status, 0) << burn.output;
    // The exit status alone would not show that the verification ran, so its message is looked for
    // too.
    EXPECT_NE(burn.output.find("Verification passed"), std::string::npos) << burn.output;
}

// Each phase's first progress line comes before the recorder has measured a speed: it shows
// none, rather than a speed of 0.
TEST(RecorderCli, ProgressShowsNoSpeedBeforeTheFirstMeasurement)
{
    RecorderHarness h("cli-progress-speed");
    ASSERT_TRUE(h.Insert("dvd+r"));
    ASSERT_EQ(h.Cli("vdrive set pacing=4000").status, 0);
    std::string noise(8 << 20, '\0');
    uint32_t state = 1;
    for (char& byte : noise)
        byte = char((state = state * 1664525u + 1013904223u) >> 24);
    const auto source = h.Source("src", {{"/noise.bin", noise}, {"/a.txt", "a"}, {"/b.txt", "b"}});
    const auto burn = h.Cli("burn --verify" + Contents(source));
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_EQ(burn.output.find(" 0 KB/s (0.0 X)"), std::string::npos) << burn.output;
    for (const char* phase : {"written", "verified"}) {
        const size_t line = burn.output.find(std::string(" MB ") + phase);
        if (line == std::string::npos)
            continue; // a phase that ended before its first line
        EXPECT_EQ(burn.output.compare(line, std::strlen(phase) + 20,
                                      std::string(" MB ") + phase + "  -- KB/s (-- X)"),
                  0)
            << burn.output;
    }
    EXPECT_NE(burn.output.find(" MB written"), std::string::npos) << burn.output;
}

TEST(RecorderCli, VerifiesTheNewFilesOfASecondSession)
{
    // The second session holds the new files and the imported ones, which lie in the first
    // session: only the new are read back, and the amount verified is theirs.
    const Files second = {{"/big.bin", std::string(300000, '\x17')}, {"/small.txt", "tiny"}};
    for (const char* medium : {"cd-r", "dvd-rw", "bd-re"}) {
        RecorderHarness h(std::string("cli-verify-") + medium);
        ASSERT_TRUE(h.Insert(medium)) << medium;
        auto burn = h.Cli("burn" + Contents(h.Source("one", kFirst)));
        ASSERT_EQ(burn.status, 0) << medium << "\n" << burn.output;
        burn = h.Cli("burn --import-last --verify" + Contents(h.Source("two", second)));
        ASSERT_EQ(burn.status, 0) << medium << "\n" << burn.output;
        const std::string& out = burn.output;
        EXPECT_NE(out.find("ok     "), std::string::npos) << out;
        EXPECT_NE(out.find("big.bin"), std::string::npos) << out;
        EXPECT_NE(out.find("small.txt"), std::string::npos) << out;
        EXPECT_EQ(out.find("readme.txt"), std::string::npos) << medium << ": " << out;
        // 147 + 1 sectors of 2048 bytes.
        EXPECT_NE(out.find("Verification passed: 0.3 MB"), std::string::npos) << out;
        EXPECT_EQ(h.DiscFiles("s2"), Merge(kFirst, second)) << medium;
    }
}

TEST(RecorderCli, RefusesACompilationLargerThanTheDisc)
{
    RecorderHarness h("cli-full");
    ASSERT_TRUE(h.Insert("cd-r"));
    // A sparse file of 800 MB: more than a CD holds, without using the space.
    const auto big = h.Folder() / "big.bin";
    {
        // resize_file needs an existing file. The stream creates an empty one and is closed at the
        // end of the block.
        std::ofstream(big, std::ios::binary);
    }
    // 800 << 20 is 838860800 bytes, or 409600 sectors of 2048 bytes.
    fs::resize_file(big, 800ull << 20);
    const auto burn = h.Cli("burn " + Quote(big.string()));
    EXPECT_EQ(burn.status, 1);
    EXPECT_NE(burn.output.find("not enough room"), std::string::npos) << burn.output;
    // The size has to be checked before the first write, so that the refusal leaves the disc
    // blank.
    EXPECT_NE(burn.output.find("nothing was written"), std::string::npos) << burn.output;
}

TEST(RecorderCli, AHardWriteErrorFailsTheJobAndBusyPeriodsAreRetried)
{
    RecorderHarness h("cli-faults");
    ASSERT_TRUE(h.Insert("dvd+r"));
    const auto source = h.Source("src", kFirst);
    // The fault is set by one process and met by the next, so the virtual recorder has to keep it
    // between commands.
    ASSERT_EQ(h.Cli("vdrive fault write:3=3/0C/00").status, 0);
    auto burn = h.Cli("burn" + Contents(source));
    EXPECT_EQ(burn.status, 1) << burn.output;
    // The code 0C/00 of the fault appears in the message as one number: 0C00h is 3072.
    EXPECT_NE(burn.output.find("Hardware Error 3072"), std::string::npos) << burn.output;
    // The track and session were closed all the same.
    const std::string status = h.Cli("vdrive status").output;
    EXPECT_NE(status.find("track 1: start 0"), std::string::npos) << status;
    EXPECT_NE(status.find("closed"), std::string::npos) << status;

    // This constructor points the environment variable at the new folder, so from here on commands
    // run through h would reach this recorder as well. Everything about the first disc has to be
    // checked before.
    RecorderHarness retried("cli-busy");
    ASSERT_TRUE(retried.Insert("cd-r"));
    const auto again = retried.Source("src", kFirst);
    // Both kinds of delay are set before one burn, which has to outlast them and still end with
    // status 0.
    ASSERT_EQ(retried.Cli("vdrive fault busy:3").status, 0);
    ASSERT_EQ(retried.Cli("vdrive fault not-ready:3").status, 0);
    burn = retried.Cli("burn" + Contents(again));
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_EQ(retried.DiscFiles(), kFirst);
}

TEST(RecorderCli, ErasesEveryRewritableMedium)
{
    for (const char* medium : {"cd-rw", "dvd-rw", "dvd+rw", "dvd-ram", "bd-re"}) {
        for (const char* kind : {"", " --full"}) {
            RecorderHarness h(std::string("cli-erase-") + medium);
            ASSERT_TRUE(h.Insert(medium)) << medium;
            const auto source = h.Source("src", kFirst);
            ASSERT_EQ(h.Cli("burn" + Contents(source)).status, 0) << medium;
            const auto erase = h.Cli(std::string("erase") + kind);
            EXPECT_EQ(erase.status, 0) << medium << kind << "\n" << erase.output;
            EXPECT_TRUE(h.DiscFiles("erased").empty()) << medium << kind;
        }
    }

    RecorderHarness refused("cli-erase-refused");
    ASSERT_TRUE(refused.Insert("cd-rw"));
    ASSERT_EQ(refused.Cli("vdrive fault refuse:blank").status, 0);
    const auto erase = refused.Cli("erase");
    EXPECT_EQ(erase.status, 1) << erase.output;
    EXPECT_NE(erase.output.find("Hardware Error 20736 (MEDIUM ERROR: ERASE FAILURE)"),
              std::string::npos)
        << erase.output;
}

TEST(RecorderCli, CtrlCAbortsTheBurnAndClosesTheSession)
{
    RecorderHarness h("cli-interrupt");
    ASSERT_TRUE(h.Insert("cd-r"));
    // Paced at 2000 KB/s, the 8 MB after the drive's 4 MB buffer take long enough to be
    // interrupted halfway.
    ASSERT_EQ(h.Cli("vdrive set pacing=2000").status, 0);
    // 12 << 20 is 12 MiB. The 8 MB beyond the buffer need about 4 seconds at 2000 KB/s, so a
    // signal after 1.5 seconds arrives while writing is under way.
    const auto source = h.Source("src", {{"/big.bin", std::string(12 << 20, 'x')}});
    const std::string cli = std::string(QUILLMERE_BINARY_DIR) + "/cli/quillmere-cli";
    // The shell puts the burn in the background to learn its process id, and wait passes the
    // burn's exit status on as the shell's own. A non-interactive shell starts such a command with
    // SIGINT ignored, so the signal acts only on a program that installs its own handler. The
    // paths stand unquoted inside a quoted script and must not contain blanks or quotes.
    const auto run =
        quillmere::test::RunCommand("sh -c '" + cli + " burn " + (source / "big.bin").string() +
                                    " & pid=$!; sleep 1.5; kill -INT $pid; wait $pid'");
    // An abort has an exit status of its own, 3, apart from the 1 of a failed job.
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("Aborted by user"), std::string::npos) << run.output;
    // The session was closed: the disc takes the next one.
    ASSERT_EQ(h.Cli("vdrive set pacing=off").status, 0);
    const auto again = h.Cli("burn " + Quote((source / "big.bin").string()));
    EXPECT_EQ(again.status, 0) << again.output;
}

TEST(RecorderCli, FinalizeClosesEverySequentialMediumAndOnlyThen)
{
    // A DVD-RW is put into restricted overwrite mode by its first burn (the write start quick
    // formats it), so it never stays appendable and always takes the next tree.
    const struct
    {
        const char* medium;
        bool overwritableAfterBurn;
    } cases[] = {
        {"cd-r", false},  {"cd-rw", false},    {"dvd-r", false}, {"dvd-rw", true},
        {"dvd+r", false}, {"dvd+r-dl", false}, {"bd-r", false},  {"hddvd-r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.medium);
        // The text that must appear in the status after a burn without --finalize. Profile 0013h
        // is DVD-RW in restricted overwrite mode.
        const std::string open =
            c.overwritableAfterBurn ? "profile 0013h" : "disc status: appendable";
        {
            // The block ends this harness before the next one takes over the environment variable.
            RecorderHarness h(std::string("open-") + c.medium);
            ASSERT_TRUE(h.Insert(c.medium));
            auto burn = h.Cli("burn" + Contents(h.Source("one", kFirst)));
            ASSERT_EQ(burn.status, 0) << burn.output;
            EXPECT_NE(h.Cli("vdrive status").output.find(open), std::string::npos)
                << h.Cli("vdrive status").output;
            burn = h.Cli("burn --import-last" + Contents(h.Source("two", kSecond)));
            ASSERT_EQ(burn.status, 0) << burn.output;
            EXPECT_EQ(h.DiscFiles("s2"), Merge(kFirst, kSecond));
        }
        {
            RecorderHarness h(std::string("final-") + c.medium);
            ASSERT_TRUE(h.Insert(c.medium));
            auto burn = h.Cli("burn --finalize" + Contents(h.Source("one", kFirst)));
            ASSERT_EQ(burn.status, 0) << burn.output;
            const std::string status = h.Cli("vdrive status").output;
            EXPECT_NE(status.find("disc status: complete"), std::string::npos) << status;
            EXPECT_EQ(h.DiscFiles("s1"), kFirst);
            // No --import-last here: the question is only whether the medium still takes a write,
            // not which files it would list.
            burn = h.Cli("burn" + Contents(h.Source("two", kSecond)));
            if (c.overwritableAfterBurn) {
                EXPECT_EQ(burn.status, 0) << burn.output;
            } else {
                EXPECT_EQ(burn.status, 1) << burn.output;
                EXPECT_NE(burn.output.find("cannot be written (it is complete"), std::string::npos)
                    << burn.output;
            }
        }
    }
}

// A backup of a home folder keeps its hidden files; a dangling link is left out with a warning
// instead of stopping the burn; --exclude-hidden leaves the hidden ones out.
TEST(RecorderCli, BurnRecordsHiddenFilesAndLeavesOutDanglingLinks)
{
    RecorderHarness h("cli-hidden");
    ASSERT_TRUE(h.Insert("dvd+rw"));
    const Files files = {
        {"/home/.bashrc", "alias ll='ls -l'\n"},
        {"/home/.config/app/settings.ini", std::string(5000, 's')},
        {"/home/notes.txt", "visible"},
    };
    const auto source = h.Source("src", files);
    fs::create_symlink(source / "nowhere", source / "home/dangling");
    auto burn = h.Cli("burn" + Contents(source));
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_NE(burn.output.find("dangling: a symbolic link whose target cannot be reached"),
              std::string::npos)
        << burn.output;
    EXPECT_EQ(h.DiscFiles("all"), files);

    burn = h.Cli("burn --exclude-hidden" + Contents(source));
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_EQ(h.DiscFiles("visible"), (Files{{"/home/notes.txt", "visible"}}));
}

namespace {

// Ten folders below /name/deep: the lower ones stand beyond ISO 9660's eight levels.
const std::string kDeep = "/deep/l0/l1/l2/l3/l4/l5/l6/l7/l8/l9/leaf.txt";

// A Rock Ridge source: a private script, a relative and a dangling link, two hard links of one
// file, a deep tree.
std::filesystem::path PosixSource(const RecorderHarness& h, const std::string& name)
{
    const auto root = h.Source(name, {{"/" + name + "/run.sh", "#!/bin/sh\n"},
                                      {"/" + name + "/data.bin", std::string(9000, 'd')},
                                      {"/" + name + kDeep, "leaf"}});
    const auto folder = root / name;
    ::chmod((folder / "run.sh").c_str(), 0750);
    fs::create_symlink("run.sh", folder / "rel");
    fs::create_symlink("nowhere/at/all", folder / "dangling");
    fs::create_hard_link(folder / "data.bin", folder / "twin.bin");
    return root;
}

// xorriso's view of a disc image's newest session: path -> "mode target", and whether the two
// hard links of each source share their data.
struct PosixView
{
    std::map<std::string, std::string> entries;
    std::map<std::string, std::string> starts; // path -> first block of its data
};
PosixView ReadPosixView(const fs::path& iso)
{
    PosixView view;
    const auto listed = quillmere::test::RunCommand(
        "xorriso -indev " + Quote(iso.string()) + " -find / -exec lsdl -- 2>/dev/null");
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        const size_t quote = line.find(" '/");
        if (quote == std::string::npos)
            continue;
        const size_t end = line.find('\'', quote + 2);
        const size_t arrow = line.find(" -> '", end);
        view.entries[line.substr(quote + 2, end - quote - 2)] =
            line.substr(0, 10) +
            (arrow == std::string::npos ? "" : " " + line.substr(arrow + 5, line.size() - arrow - 6));
    }
    const auto lba = quillmere::test::RunCommand(
        "xorriso -indev " + Quote(iso.string()) + " -find / -type f -exec report_lba -- 2>/dev/null");
    std::istringstream blocks(lba.output);
    for (std::string line; std::getline(blocks, line);) {
        unsigned extent = 0, start = 0;
        const size_t quote = line.find(" '/");
        if (quote != std::string::npos &&
            std::sscanf(line.c_str(), "File data lba: %u , %u", &extent, &start) == 2)
            view.starts[line.substr(quote + 2, line.size() - quote - 3)] = std::to_string(start);
    }
    return view;
}

// What a source made by PosixSource shows on a disc below /name.
void ExpectPosix(const PosixView& view, const std::string& name)
{
    SCOPED_TRACE(name);
    const std::string at = "/" + name + "/";
    EXPECT_EQ(view.entries.count(at + "run.sh") ? view.entries.at(at + "run.sh") : "",
              "-rwxr-x---");
    EXPECT_EQ(view.entries.count(at + "rel") ? view.entries.at(at + "rel") : "",
              "lrwxrwxrwx run.sh");
    EXPECT_EQ(view.entries.count(at + "dangling") ? view.entries.at(at + "dangling") : "",
              "lrwxrwxrwx nowhere/at/all");
    EXPECT_EQ(view.entries.count("/" + name + kDeep), 1u) << "the deep tree at its place";
    ASSERT_EQ(view.starts.count(at + "data.bin"), 1u);
    EXPECT_EQ(view.starts.count(at + "twin.bin") ? view.starts.at(at + "twin.bin") : "",
              view.starts.at(at + "data.bin"));
}

} // namespace

TEST(RecorderCli, RockRidgeSessionsAppendBothWaysWithXorriso)
{
    // xorriso reads every disc of these tests; it is a dependency of the suite.
    const char* ours = " --rock-ridge --keep-links";

    // xorriso writes the first session (Rock Ridge, no Joliet); we append ours.
    {
        RecorderHarness h("cli-rr-after-xorriso");
        const auto peer = PosixSource(h, "peer");
        const auto first = h.Folder() / "peer.iso";
        ASSERT_EQ(quillmere::test::RunCommand("xorriso -hardlinks on -outdev " +
                                              Quote(first.string()) + " -map " +
                                              Quote((peer / "peer").string()) + " /peer")
                      .status,
                  0);
        ASSERT_TRUE(h.Insert("dvd+rw"));
        ASSERT_EQ(h.Cli("burn-image " + Quote(first.string())).status, 0);
        const auto mine = PosixSource(h, "mine");
        const auto burn = h.Cli(std::string("burn --import-last") + ours + Contents(mine));
        ASSERT_EQ(burn.status, 0) << burn.output;
        const PosixView view = ReadPosixView(h.Export());
        ExpectPosix(view, "peer");
        ExpectPosix(view, "mine");
    }
    // We write the first session; xorriso appends its own, and we append again after it.
    {
        RecorderHarness h("cli-xorriso-after-rr");
        ASSERT_TRUE(h.Insert("dvd+rw"));
        const auto mine = PosixSource(h, "mine");
        ASSERT_EQ(h.Cli(std::string("burn") + ours + Contents(mine)).status, 0);
        const auto disc = h.Export("grown.iso");
        const auto peer = PosixSource(h, "peer");
        ASSERT_EQ(quillmere::test::RunCommand("xorriso -hardlinks on -dev " + Quote(disc.string()) +
                                              " -map " + Quote((peer / "peer").string()) +
                                              " /peer")
                      .status,
                  0);
        PosixView view = ReadPosixView(disc);
        ExpectPosix(view, "mine");
        ExpectPosix(view, "peer");

        // The grown disc on a fresh medium, and a third session of ours on it.
        ASSERT_TRUE(h.Insert("dvd+rw"));
        ASSERT_EQ(h.Cli("burn-image " + Quote(disc.string())).status, 0);
        const auto more = PosixSource(h, "more");
        const auto burn = h.Cli(std::string("burn --import-last") + ours + Contents(more));
        ASSERT_EQ(burn.status, 0) << burn.output;
        view = ReadPosixView(h.Export());
        for (const char* name : {"mine", "peer", "more"})
            ExpectPosix(view, name);
    }
}

// A session the drive would not close is reported as open, and the next burn, which must close
// it first, names the drive's reason while the drive still refuses, then closes it once it can.
TEST(RecorderCli, AnUnclosableSessionIsRefusedWithTheDrivesReasonThenClosed)
{
    RecorderHarness h("cli-unclosable");
    ASSERT_TRUE(h.Insert("cd-r"));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(h.Cli("vdrive fault refuse:close").status, 0);
    auto burn = h.Cli("burn" + Contents(h.Source("one", kFirst)));
    EXPECT_EQ(burn.status, 1) << burn.output;
    EXPECT_NE(burn.output.find("the session could not be closed"), std::string::npos)
        << burn.output;
    burn = h.Cli("burn --import-last" + Contents(h.Source("two", kSecond)));
    EXPECT_EQ(burn.status, 1) << burn.output;
    EXPECT_NE(burn.output.find("could not close it (SESSION FIXATION ERROR)"), std::string::npos)
        << burn.output;
    ASSERT_EQ(h.Cli("vdrive fault clear").status, 0);
    burn = h.Cli("burn --import-last" + Contents(h.Source("two", kSecond)));
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_EQ(h.DiscFiles("s2"), Merge(kFirst, kSecond));
}

// An image that fails halfway over an overwritable disc leaves no tree that lists its files (or
// an older tree whose data it overwrote), so the next burn carries nothing broken.
TEST(RecorderCli, AFailedImageOverAnOverwritableDiscLeavesNoBrokenTree)
{
    for (const char* medium : {"dvd+rw", "dvd-ram", "bd-re"}) {
        SCOPED_TRACE(medium);
        RecorderHarness h(std::string("image-fail-") + medium);
        ASSERT_TRUE(h.Insert(medium));
        ASSERT_EQ(h.Cli("burn" + Contents(h.Source("one", kFirst))).status, 0);
        const auto iso = h.Folder() / "two.iso";
        const Files image = {{"/image/large.bin", std::string(1 << 20, 'i')}};
        ASSERT_EQ(h.Cli("image -o " + Quote(iso.string()) + Contents(h.Source("two", image)))
                      .status,
                  0);
        ASSERT_EQ(h.Cli("vdrive fault block:400").status, 0);
        auto burn = h.Cli("burn-image " + Quote(iso.string()));
        EXPECT_EQ(burn.status, 1) << burn.output;
        EXPECT_TRUE(h.DiscFiles("failed").empty());
        const Files next = {{"/next.txt", "after the failed image"}};
        burn = h.Cli("burn --import-last" + Contents(h.Source("three", next)));
        EXPECT_EQ(burn.status, 0) << burn.output;
        EXPECT_EQ(h.DiscFiles("next"), next);
    }
}

// Blu-ray and HD DVD media answer the disc information a CD does; an audio recording must still
// see that they are not CDs and leave their data alone.
TEST(RecorderCli, AudioRefusesBluRayAndHdDvdMedia)
{
    for (const char* medium : {"bd-r", "bd-re", "hddvd-r"}) {
        SCOPED_TRACE(medium);
        RecorderHarness h(std::string("audio-refused-") + medium);
        ASSERT_TRUE(h.Insert(medium));
        ASSERT_EQ(h.Cli("burn" + Contents(h.Source("one", kFirst))).status, 0);
        const auto path = h.Folder() / "track.wav";
        quillmere::test::WriteFile(path, CdWave(400, '\x11'));
        const auto audio = h.Cli("audio --tao " + Quote(path.string()));
        EXPECT_EQ(audio.status, 1) << audio.output;
        EXPECT_NE(audio.output.find("an audio CD needs a writable CD-R or CD-RW"),
                  std::string::npos)
            << audio.output;
        EXPECT_EQ(h.DiscFiles("after"), kFirst);
    }
}

// An audio recording the drive did not finish is never reported as recorded: a track it would
// not close (the next would run on inside it), a flush it refused (in disc-at-once that flush
// closes the session). A disc-at-once recording that failed at its first block leaves the disc
// blank for the next one.
TEST(RecorderCli, AudioReportsWhatTheDriveDidNotFinish)
{
    const struct
    {
        const char* rule;
        const char* mode;
        const char* message;
        bool nextRecords;
    } cases[] = {
        {"refuse:close", " --tao", "the track could not be closed", true},
        {"refuse:sync", " --tao", "the drive could not write its cache", true},
        {"refuse:sync", "", "the drive could not write its cache", false},
        {"write:1", "", "WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + c.mode);
        RecorderHarness h("audio-unfinished");
        ASSERT_TRUE(h.Insert("cd-r"));
        const auto track = h.Folder() / "track.wav";
        quillmere::test::WriteFile(track, CdWave(400, '\x22'));
        ASSERT_EQ(h.Cli(std::string("vdrive fault ") + c.rule).status, 0);
        auto audio = h.Cli(std::string("audio") + c.mode + " " + Quote(track.string()) + " " +
                           Quote(track.string()));
        EXPECT_EQ(audio.status, 1) << audio.output;
        EXPECT_NE(audio.output.find(c.message), std::string::npos) << audio.output;
        EXPECT_EQ(audio.output.find("audio CD recorded"), std::string::npos) << audio.output;
        if (c.nextRecords) {
            audio = h.Cli("audio --tao " + Quote(track.string()));
            EXPECT_EQ(audio.status, 0) << audio.output;
        }
    }
}

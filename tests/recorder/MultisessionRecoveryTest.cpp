// Multisession discs after what goes wrong in real life: sessions appended to a sequential
// DVD-RW, three sessions on a restricted-overwrite one, a write error, a late flush error, a
// refused close, a recording killed halfway, a second job on the same recorder. Every disc is
// read back with xorriso and every file compared with its source.

#include "RecorderHarness.h"

#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using quillmere::test::CommandResult;
using quillmere::test::Contents;
using quillmere::test::Merge;
using quillmere::test::Quote;
using quillmere::test::RecorderHarness;
using Files = std::map<std::string, std::string>;

namespace {

bool Has(const CommandResult& run, const std::string& text)
{
    return run.output.find(text) != std::string::npos;
}

const Files kFirst = {
    {"/readme.txt", "first session\n"},
    {"/docs/notes.txt", std::string(70000, 'n')},
    {"/updated.txt", "old contents"},
};
const Files kSecond = {
    {"/more/added.bin", std::string(100000, '\x42')},
    {"/updated.txt", "new contents, longer than before"},
};
const Files kThird = {
    {"/third.txt", std::string(5000, '3')},
    {"/docs/late.txt", "late"},
};

// A file big enough to be cut by a fault in the middle of its data (4 MiB of varied bytes, so
// that data read from the wrong place does not compare equal). Paced at 2000 kB/s, 12 MiB take
// a few seconds after the drive's 4 MiB buffer.
Files BigFile(size_t megabytes = 4)
{
    std::string data(megabytes << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + i / 2048) & 0xFF);
    return {{"/big.bin", data}};
}

// Names and sizes, for a message that does not print megabytes of file data.
std::string Describe(const Files& files)
{
    std::string text;
    for (const auto& [path, content] : files)
        text += "  " + path + " (" + std::to_string(content.size()) + " bytes)\n";
    return text;
}

#define EXPECT_FILES(actual, expected)                                                         \
    do {                                                                                       \
        const Files got = (actual);                                                            \
        const Files want = (expected);                                                         \
        EXPECT_TRUE(got == want) << "disc:\n" << Describe(got) << "expected:\n" << Describe(want); \
    } while (false)

// The state file line of the recorder ("prevent 1").
std::string StateLine(const RecorderHarness& h, const std::string& key)
{
    std::istringstream state(quillmere::test::ReadFile(h.Folder() / "vdrive" / "state"));
    std::string line;
    while (std::getline(state, line))
        if (line.starts_with(key + " "))
            return line;
    return "";
}

std::string Cli()
{
    return std::string(QUILLMERE_BINARY_DIR) + "/cli/quillmere-cli";
}

} // namespace

TEST(MultisessionRecovery, ASequentialDvdRwThatHoldsSessionsIsAppendedToNotFormatted)
{
    RecorderHarness h("seq-dvd-rw");
    ASSERT_TRUE(h.Insert("dvd-rw"));
    // The drive refuses both formats: the first session is written sequentially.
    ASSERT_EQ(h.Cli("vdrive fault refuse:format").status, 0);
    ASSERT_EQ(h.Cli("vdrive fault refuse:format").status, 0);
    auto burn = h.Cli("burn" + Contents(h.Source("one", kFirst)));
    ASSERT_EQ(burn.status, 0) << burn.output;
    ASSERT_TRUE(Has(h.Cli("vdrive status"), "profile 0014h")) << h.Cli("vdrive status").output;

    burn = h.Cli("burn --import-last --verify" + Contents(h.Source("two", kSecond)));
    ASSERT_EQ(burn.status, 0) << burn.output;
    const std::string status = h.Cli("vdrive status").output;
    EXPECT_NE(status.find("profile 0014h"), std::string::npos) << status;
    EXPECT_NE(status.find("sessions: 2"), std::string::npos) << status;
    EXPECT_FILES(h.DiscFiles("s2"), Merge(kFirst, kSecond));

    burn = h.Cli("burn --import-last --finalize" + Contents(h.Source("three", kThird)));
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_TRUE(Has(h.Cli("vdrive status"), "disc status: complete"));
    EXPECT_FILES(h.DiscFiles("s3"), Merge(Merge(kFirst, kSecond), kThird));
}

TEST(MultisessionRecovery, OverwritableMediaKeepEveryFileOverThreeSessions)
{
    for (const char* medium : {"dvd-rw-ro", "dvd-rw", "dvd+rw"}) {
        SCOPED_TRACE(medium);
        RecorderHarness h(std::string("three-") + medium);
        ASSERT_TRUE(h.Insert(medium));
        ASSERT_EQ(h.Cli("burn" + Contents(h.Source("one", kFirst))).status, 0);
        auto burn = h.Cli("burn --import-last" + Contents(h.Source("two", kSecond)));
        ASSERT_EQ(burn.status, 0) << burn.output;
        burn = h.Cli("burn --import-last" + Contents(h.Source("three", kThird)));
        ASSERT_EQ(burn.status, 0) << burn.output;
        EXPECT_FALSE(Has(burn, "outside the volume")) << burn.output;
        EXPECT_FILES(h.DiscFiles("s3"), Merge(Merge(kFirst, kSecond), kThird));
    }
}

TEST(MultisessionRecovery, AFailedSessionOnAnOverwritableMediumLeavesTheEarlierTree)
{
    // The write error hits the middle of the new session's data; the late flush error comes
    // after every block was accepted. Either way the disc keeps showing the first tree.
    for (const char* medium : {"dvd+rw", "bd-re", "dvd-ram", "dvd-rw-ro"}) {
        for (const char* fault : {"write:6", "refuse:sync"}) {
            SCOPED_TRACE(std::string(medium) + " " + fault);
            RecorderHarness h(std::string("failed-") + medium);
            ASSERT_TRUE(h.Insert(medium));
            ASSERT_EQ(h.Cli("burn" + Contents(h.Source("one", kFirst))).status, 0);
            ASSERT_EQ(h.Cli(std::string("vdrive fault ") + fault).status, 0);
            const auto second = h.Source("two", Merge(kSecond, BigFile()));
            const auto burn = h.Cli("burn --import-last" + Contents(second));
            EXPECT_EQ(burn.status, 1) << burn.output;
            EXPECT_TRUE(Has(burn, "Hardware Error 3072 (MEDIUM ERROR")) << burn.output;
            EXPECT_FILES(h.DiscFiles("after"), kFirst);
            // The next burn starts from the intact first tree.
            const auto again = h.Cli("burn --import-last" + Contents(h.Source("three", kThird)));
            ASSERT_EQ(again.status, 0) << again.output;
            EXPECT_FILES(h.DiscFiles("s3"), Merge(kFirst, kThird));
        }
    }
}

TEST(MultisessionRecovery, FilesAWriteErrorCutOffAreNotImportedIntoTheNextSession)
{
    // A DVD-R track is reserved at its full size and padded when closed early: only the last
    // recorded address tells its data from the padding.
    for (const char* medium : {"dvd+r", "cd-r", "bd-r", "dvd-r"}) {
        SCOPED_TRACE(medium);
        RecorderHarness h(std::string("cut-") + medium);
        ASSERT_TRUE(h.Insert(medium));
        ASSERT_EQ(h.Cli("burn" + Contents(h.Source("one", kFirst))).status, 0);
        ASSERT_EQ(h.Cli("vdrive fault write:8").status, 0);
        auto burn = h.Cli("burn --import-last" + Contents(h.Source("two", BigFile())));
        ASSERT_EQ(burn.status, 1) << burn.output;

        burn = h.Cli("burn --import-last --verify" + Contents(h.Source("three", kThird)));
        ASSERT_EQ(burn.status, 0) << burn.output;
        EXPECT_TRUE(Has(burn, "/big.bin: its data")) << burn.output;
        EXPECT_FILES(h.DiscFiles("s3"), Merge(kFirst, kThird));
    }
}

TEST(MultisessionRecovery, ARecordingKilledHalfwayIsClosedBeforeTheNextSession)
{
    RecorderHarness h("killed");
    ASSERT_TRUE(h.Insert("dvd+r"));
    ASSERT_EQ(h.Cli("burn" + Contents(h.Source("one", kFirst))).status, 0);
    // Paced, the 4 MiB take about two seconds: the process dies with its track open, as after
    // an eject or a crash.
    ASSERT_EQ(h.Cli("vdrive set pacing=2000").status, 0);
    const auto big = h.Source("two", BigFile(12));
    const auto killed = quillmere::test::RunCommand(
        "sh -c '" + Cli() + " burn --import-last " + (big / "big.bin").string() +
        " & pid=$!; sleep 2.5; kill -KILL $pid; wait $pid'");
    ASSERT_NE(killed.status, 0) << killed.output;
    ASSERT_TRUE(Has(h.Cli("vdrive status"), "last session incomplete"))
        << h.Cli("vdrive status").output;
    ASSERT_EQ(h.Cli("vdrive set pacing=off").status, 0);
    // The dead job's removal prevention does not keep the tray shut.
    EXPECT_EQ(h.Cli("eject").status, 0);
    EXPECT_EQ(h.Cli("load").status, 0);

    const auto burn = h.Cli("burn --import-last" + Contents(h.Source("three", kThird)));
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_TRUE(Has(burn, "left open by an interrupted recording")) << burn.output;
    EXPECT_FILES(h.DiscFiles("s3"), Merge(kFirst, kThird));
}

TEST(MultisessionRecovery, AFailedFlushOrCloseFailsTheJob)
{
    const struct
    {
        const char* medium;
        int refusedCloses;
        const char* sync;
        bool fails;
    } cases[] = {
        {"dvd+r", 0, "refuse:sync", true}, {"cd-r", 0, "refuse:sync", true},
        {"dvd-r", 0, "refuse:sync", true}, {"dvd+r", 1, "", false},
        {"dvd+r", 2, "", true},            {"cd-r", 2, "", true},
        {"bd-r", 2, "", false},            {"bd-r", 4, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.medium) + " closes refused " + std::to_string(c.refusedCloses) +
                     " " + c.sync);
        RecorderHarness h("close-faults");
        ASSERT_TRUE(h.Insert(c.medium));
        for (int i = 0; i < c.refusedCloses; ++i)
            ASSERT_EQ(h.Cli("vdrive fault refuse:close").status, 0);
        if (*c.sync)
            ASSERT_EQ(h.Cli(std::string("vdrive fault ") + c.sync).status, 0);
        const auto burn = h.Cli("burn" + Contents(h.Source("one", kFirst)));
        EXPECT_EQ(burn.status, c.fails ? 1 : 0) << burn.output;
        if (c.fails)
            EXPECT_TRUE(Has(burn, *c.sync ? "WRITE ERROR" : "SESSION FIXATION")) << burn.output;
    }
}

TEST(MultisessionRecovery, AJobHoldsTheRecorderAndKeepsItsTrayShut)
{
    RecorderHarness h("hold");
    ASSERT_TRUE(h.Insert("dvd+r"));
    ASSERT_EQ(h.Cli("vdrive set pacing=2000").status, 0);
    const auto big = h.Source("one", BigFile(12));
    std::thread first([&] {
        const auto burn = h.Cli("burn " + Quote((big / "big.bin").string()));
        EXPECT_EQ(burn.status, 0) << burn.output;
    });
    // Wait until the first job writes.
    for (int i = 0; i < 100 && StateLine(h, "prevent") != "prevent 1"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(StateLine(h, "prevent"), "prevent 1");
    for (const char* second : {"burn", "erase", "eject", "burn-image", "vdrive eject"}) {
        SCOPED_TRACE(second);
        const std::string arguments = std::string(second) == "burn" ? " " + Quote((big / "big.bin").string())
                                      : std::string(second) == "burn-image"
                                          ? " " + Quote((big / "big.bin").string())
                                          : "";
        const auto refused = h.Cli(second + arguments);
        EXPECT_EQ(refused.status, 1) << refused.output;
        EXPECT_TRUE(Has(refused, "is in use by another job")) << refused.output;
    }
    EXPECT_EQ(h.Cli("vdrive status").status, 0);
    first.join();
    EXPECT_EQ(StateLine(h, "prevent"), "prevent 0");
    EXPECT_FILES(h.DiscFiles(), BigFile(12));

    // Removal is allowed again after a failed job too.
    ASSERT_EQ(h.Cli("vdrive set pacing=off").status, 0);
    ASSERT_EQ(h.Cli("vdrive fault write:2").status, 0);
    EXPECT_EQ(h.Cli("burn" + Contents(h.Source("two", kSecond))).status, 1);
    EXPECT_EQ(StateLine(h, "prevent"), "prevent 0");
}

TEST(MultisessionRecovery, TheFirstErrorOfAJobIsReportedWithItsSenseText)
{
    RecorderHarness h("first-error");
    ASSERT_TRUE(h.Insert("cd-r"));
    // The close is polled while the drive reports 04/07: the last sense seen is not the cause.
    ASSERT_EQ(h.Cli("vdrive set progress-polls=1").status, 0);
    ASSERT_EQ(h.Cli("vdrive fault write:3=3/0C/00").status, 0);
    const auto burn = h.Cli("burn" + Contents(h.Source("one", kFirst)));
    EXPECT_EQ(burn.status, 1) << burn.output;
    EXPECT_TRUE(Has(burn, "Hardware Error 3072 (MEDIUM ERROR: WRITE ERROR)")) << burn.output;
    EXPECT_FALSE(Has(burn, "1031")) << burn.output;
}

TEST(MultisessionRecovery, ADriveBecomingReadyIsWaitedFor)
{
    for (const char* fault : {"not-ready:3s", "busy:3s"}) {
        SCOPED_TRACE(fault);
        RecorderHarness h("becoming-ready");
        ASSERT_TRUE(h.Insert("dvd+r"));
        ASSERT_EQ(h.Cli(std::string("vdrive fault ") + fault).status, 0);
        const auto burn = h.Cli("burn" + Contents(h.Source("one", kFirst)));
        ASSERT_EQ(burn.status, 0) << burn.output;
        EXPECT_FILES(h.DiscFiles(), kFirst);
    }
}

TEST(MultisessionRecovery, RefusedBeforeWriting)
{
    RecorderHarness h("refusals");
    ASSERT_TRUE(h.Insert("dvd+r"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(h.Cli("burn" + Contents(h.Source("s" + std::to_string(i), kFirst))).status, 0);
    const std::string before = h.Cli("vdrive status").output;
    const struct
    {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"burn --import-session 9" + Contents(h.Source("x", kSecond)), "there is no session 9"},
        {"burn --test" + Contents(h.Source("x", kSecond)), "has no test write"},
        {"burn-image " + Quote((h.Source("x", kSecond) / "updated.txt").string()),
         "is not blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = h.Cli(c.arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(Has(run, c.message)) << run.output;
        EXPECT_EQ(h.Cli("vdrive status").output, before);
    }

    RecorderHarness plus("test-dvd+rw");
    ASSERT_TRUE(plus.Insert("dvd+rw"));
    const auto test = plus.Cli("burn --test" + Contents(plus.Source("x", kSecond)));
    EXPECT_EQ(test.status, 1) << test.output;
    EXPECT_TRUE(Has(plus.Cli("vdrive status"), "not formatted"));
}

TEST(MultisessionRecovery, BurnImageChecksTheImageFirst)
{
    RecorderHarness h("image-checks");
    ASSERT_TRUE(h.Insert("dvd+r"));
    const auto empty = h.Folder() / "empty.iso";
    quillmere::test::WriteFile(empty, "");
    auto run = h.Cli("burn-image " + Quote(empty.string()));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run, "the image is empty")) << run.output;
    EXPECT_TRUE(Has(h.Cli("vdrive status"), "disc status: blank")) << h.Cli("vdrive status").output;

    // An image built by the tool, with 1000 bytes more: padded to a whole sector.
    const auto iso = h.Folder() / "odd.iso";
    ASSERT_EQ(h.Cli("image -o " + Quote(iso.string()) + Contents(h.Source("src", kFirst))).status,
              0);
    const std::string image = quillmere::test::ReadFile(iso) + std::string(1000, '\x5A');
    quillmere::test::WriteFile(iso, image);
    run = h.Cli("burn-image " + Quote(iso.string()));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run, "padded with zeros")) << run.output;
    const std::string disc = quillmere::test::ReadFile(h.Export());
    ASSERT_GE(disc.size(), image.size() + 1048);
    EXPECT_EQ(disc.substr(0, image.size()), image);
    EXPECT_EQ(disc.substr(image.size(), 1048), std::string(1048, '\0'));
    EXPECT_FILES(h.DiscFiles("after"), kFirst);
}

TEST(MultisessionRecovery, ADamagedStateFileIsNamed)
{
    RecorderHarness h("damaged-state");
    ASSERT_TRUE(h.Insert("dvd+r"));
    quillmere::test::WriteFile(h.Folder() / "vdrive" / "state", "garbage\n");
    const auto status = h.Cli("vdrive status");
    ASSERT_NE(status.status, 0);
    const auto burn = h.Cli("burn" + Contents(h.Source("one", kFirst)));
    EXPECT_EQ(burn.status, 1) << burn.output;
    EXPECT_FALSE(Has(burn, "there is no disc")) << burn.output;
    EXPECT_TRUE(Has(burn, "state")) << burn.output << "\nvdrive status said:\n" << status.output;
}

TEST(MultisessionRecovery, CtrlCDuringTheCloseKeepsTheCompleteSession)
{
    RecorderHarness h("interrupt-close");
    ASSERT_TRUE(h.Insert("cd-r"));
    // The close of a CD is polled every five seconds while the drive reports it in progress.
    ASSERT_EQ(h.Cli("vdrive set progress-polls=1").status, 0);
    const auto source = h.Source("one", kFirst);
    const auto run = quillmere::test::RunCommand("sh -c '" + Cli() + " burn" + Contents(source) +
                                                 " & pid=$!; sleep 2.5; kill -INT $pid; "
                                                 "wait $pid'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run, "it was closed and is complete")) << run.output;
    EXPECT_FILES(h.DiscFiles(), kFirst);
}

namespace {

// Points every directory record of `name` (in any of the trees: 8-bit or UCS-2 names) at
// `sector`, as a hostile or damaged disc would.
void PointRecordsAt(std::string& image, const std::string& name, uint32_t sector)
{
    std::string upper = name, wide;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (char c : name)
        wide += std::string(1, '\0') + c;
    for (const std::string& form : {name, upper, wide}) {
        for (size_t at = image.find(form); at != std::string::npos; at = image.find(form, at + 1)) {
            if (at < 33)
                continue;
            const size_t record = at - 33;
            if (uint8_t(image[record + 32]) < form.size() ||
                uint8_t(image[record]) < 33 + form.size())
                continue;
            for (int i = 0; i < 4; ++i) {
                image[record + 2 + i] = char(sector >> (8 * i));
                image[record + 9 - i] = char(sector >> (8 * i));
            }
        }
    }
}

} // namespace

TEST(MultisessionRecovery, FilesOutsideTheDiscAreNotImported)
{
    RecorderHarness h("hostile");
    ASSERT_TRUE(h.Insert("cd-r"));
    const auto iso = h.Folder() / "hostile.iso";
    const Files source = Merge(kFirst, {{"/hostile.bin", std::string(9000, 'h')}});
    ASSERT_EQ(h.Cli("image -o " + Quote(iso.string()) + Contents(h.Source("src", source))).status,
              0);
    std::string image = quillmere::test::ReadFile(iso);
    PointRecordsAt(image, "hostile.bin", 4294967040u);
    // The descriptors claim a volume that reaches that far, so only the disc itself bounds it.
    for (size_t sector = 16; image[sector * 2048] != char(255); ++sector)
        for (int i = 0; i < 4; ++i)
            image[sector * 2048 + 80 + i] = image[sector * 2048 + 87 - i] = char(0xFF);
    quillmere::test::WriteFile(iso, image);
    ASSERT_EQ(h.Cli("burn-image " + Quote(iso.string())).status, 0);

    const auto burn = h.Cli("burn --import-last" + Contents(h.Source("two", kSecond)));
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_TRUE(Has(burn, "/hostile.bin: its data (sector 4294967040")) << burn.output;
    EXPECT_FILES(h.DiscFiles("s2"), Merge(kFirst, kSecond));
}

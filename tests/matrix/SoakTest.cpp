// Hundreds of jobs through one recorder component, with faults mixed in: what a long session of
// the window program does. Threads, open descriptors and resident memory come back to where they
// were after the first cycle.

#include "recorder/ComponentHarness.h"
#include "recorder/RecorderHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillmere::test;

namespace {

size_t EntriesOf(const char* folder)
{
    std::error_code error;
    size_t count = 0;
    for (auto it = fs::directory_iterator(folder, error); it != fs::directory_iterator(); ++it)
        ++count;
    return count;
}

size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

struct Usage
{
    size_t threads = 0;
    size_t descriptors = 0;
    size_t resident = 0;
};

Usage Measure()
{
    return Usage{EntriesOf("/proc/self/task"), EntriesOf("/proc/self/fd"), ResidentBytes()};
}

} // namespace

TEST(Soak, ThreeHundredJobsInOneProcessLeaveNothingRunningOrOpen)
{
    RecorderHarness h("soak");
    ASSERT_TRUE(h.Insert("dvd+rw"));
    const auto root = h.Source("src", {{"/a.bin", std::string(300000, 'a')},
                                       {"/b.txt", "b"},
                                       {"/empty.dat", ""}});
    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    ASSERT_TRUE(OpenVirtualRecorder(burner));

    // Burn, verify, erase; every seventh job meets a fault, a transient one or one that fails it.
    const char* const faults[] = {"write:3", "busy:2", "not-ready:2", "medium-change",
                                  "read:40", "refuse:sync", "buffer-full:3"};
    Usage first;
    int failures = 0;
    for (int job = 0; job < 300; ++job) {
        if (job % 7 == 6)
            ASSERT_EQ(h.Cli(std::string("vdrive fault ") + faults[(job / 7) % 7]).status, 0);
        EndEvent end;
        burner.OnWriteDone = [&](TVrexBurnerPro*, uint8_t, bool failed) { end.Set(failed); };
        burner.OnVerifyDone = [&](TVrexBurnerPro*, uint8_t, int32_t file, bool bad) {
            if (file < 0)
                end.Set(bad);
        };
        burner.OnEraseDone = [&](TVrexBurnerPro*, uint8_t, bool failed) { end.Set(failed); };
        bool started = false;
        switch (job % 3) {
        case 0:
            Compile(burner, root);
            started = burner.WriteDisc();
            break;
        case 1:
            started = burner.VerifyDisc();
            break;
        default:
            started = burner.EraseDisc(1);
            break;
        }
        ASSERT_TRUE(started) << "job " << job << ": " << burner.GetErrorText();
        ASSERT_TRUE(end.RunUntilDone(sink)) << "job " << job << " never ended";
        burner.WaitForJob();
        failures += end.failed ? 1 : 0;
        h.Cli("vdrive fault clear");
        if (job == 2)
            first = Measure();
    }
    // Faults did fail jobs (a verification after a failed burn fails too), but not most of them.
    EXPECT_GT(failures, 0);
    EXPECT_LT(failures, 100);

    const Usage last = Measure();
    EXPECT_EQ(last.threads, first.threads) << "threads were left running";
    EXPECT_EQ(last.descriptors, first.descriptors) << "descriptors were left open";
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory in quarantine; its leak check covers that build.
    EXPECT_LT(last.resident, first.resident + (16u << 20))
        << "resident memory grew from " << first.resident << " to " << last.resident;
#endif
}

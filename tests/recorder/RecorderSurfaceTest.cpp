#include "TestFolder.h"
#include "recorder/DriveGuard.h"
#include "recorder/ProgressLine.h"
#include "recorder/RecorderEvents.h"
#include "recorder/RecorderProperties.h"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace quillmere::recorder;

TEST(RecorderSurface, CacheSizeAndBootImageRules)
{
    // Requests are held between 2 and 625 MiB: 1 is raised to 2, 10000 is cut to 625, and 32
    // passes unchanged.
    EXPECT_EQ(CacheBytesForMiB(1), 2 * kMiB);
    EXPECT_EQ(CacheMiBForBytes(CacheBytesForMiB(1)), 2u);
    EXPECT_EQ(CacheBytesForMiB(32), 32 * kMiB);
    EXPECT_EQ(CacheBytesForMiB(10000), 625 * kMiB);
    EXPECT_EQ(RecorderProperties{}.CacheSizeBytes, 32 * kMiB);
    // Accepted are one sector of 2048 bytes and the floppy sizes of 1200, 1440 and 2880 KiB.
    for (uint64_t size : {2048ull, 1228800ull, 1474560ull, 2949120ull})
        EXPECT_TRUE(IsAcceptedBootImageSize(size)) << size;
    // A multiple of the sector size is not enough, as 4096 shows, and one byte above a floppy size
    // is refused too.
    for (uint64_t size : {0ull, 1000ull, 4096ull, 1474561ull})
        EXPECT_FALSE(IsAcceptedBootImageSize(size)) << size;
}

TEST(RecorderSurface, EventsRunOnTheSinkThreadOrOnTheWorkerWithoutOne)
{
    QueuedEventSink sink;
    std::thread::id ranOn;
    std::thread worker([&] {
        DeliverEvent(&sink, RecorderEventKind::WriteDone,
                     [&] { ranOn = std::this_thread::get_id(); });
    });
    // After the join the event is in the queue, and ranOn is no longer shared with a running
    // thread.
    worker.join();
    EXPECT_EQ(sink.WaitAndRun(std::chrono::milliseconds(1000)), 1u);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    std::thread::id workerId;
    std::thread direct([&] {
        workerId = std::this_thread::get_id();
        DeliverEvent(nullptr, RecorderEventKind::EraseDone,
                     [&] { ranOn = std::this_thread::get_id(); });
    });
    direct.join();
    EXPECT_EQ(ranOn, workerId);
    // An event delivered without a sink ran at once on its worker and left nothing in the queue.
    EXPECT_EQ(sink.RunPending(), 0u);
}

TEST(RecorderSurface, ProgressLineShowsAmountsSpeedBuffersAndTimes)
{
    ProgressSnapshot p;
    p.elapsedSeconds = 70;
    p.doneSectors = 51200; // 100 MB
    p.totalSectors = 102400;
    p.speedKBps = 5540;
    p.oneXKBps = 1385;
    p.driveBufferSize = 1000;
    p.driveBufferUsed = 870;
    p.softwareBufferFill = 30;
    p.softwareBufferSize = 40;
    p.currentFile = "docs/a.txt";
    EXPECT_EQ(FormatProgressLine(p),
              " 50.0%  100.0 of 200.0 MB written  5540 KB/s (4.0 X)  drive buffer 87%  software "
              "buffer 75%  elapsed 00:01:10  remaining 00:01:10  docs/a.txt");
    p.speedMeasured = false;
    EXPECT_NE(FormatProgressLine(p).find("MB written  -- KB/s (-- X)  drive buffer"),
              std::string::npos);
    p.doneSectors = 0;
    EXPECT_EQ(RemainingSeconds(p), -1);
    EXPECT_EQ(FormatDuration(-1), "--:--:--");
    EXPECT_EQ(FormatDuration(3725), "01:02:05");
}

TEST(RecorderSurface, FindsTheMountPointsOfADevice)
{
    quillmere::test::TestFolder folder("mounts");
    const auto table = folder.Path() / "mounts";
    // The mount table writes a blank in a path as the octal escape \040, which has to be turned
    // back. The device is listed twice, and both mount points are expected in the order of the
    // table.
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                            "/dev/sr0 /media/user/MY\\040DISC iso9660 ro 0 0\n"
                            "/dev/sr1 /media/other udf ro 0 0\n"
                            "/dev/sr0 /mnt/again iso9660 ro 0 0\n";
    EXPECT_EQ(MountPointsOf("/dev/sr0", table.string()),
              (std::vector<std::string>{"/media/user/MY DISC", "/mnt/again"}));
    EXPECT_TRUE(MountPointsOf("/dev/sr9", table.string()).empty());
}

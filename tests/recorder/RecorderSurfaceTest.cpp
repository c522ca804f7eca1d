#include "recorder/EngineCodes.h"
#include "recorder/RecorderEvents.h"
#include "recorder/RecorderProperties.h"

#include <gtest/gtest.h>
#include <thread>

using namespace quillmere::recorder;

TEST(RecorderSurface, ErrorTextsNameTheFileOrTheSense)
{
    const struct
    {
        uint32_t code;
        const char* path;
        const char* reason;
        const char* text;
    } cases[] = {
        {0, "", "", "Unknown/No Error!"},
        {1, "", "", "Data not prepared "},
        {2, "/home/a/b.txt", "", "Error opening file \\/home/a/b.txt\\"},
        {2, "", "", "Error opening file"},
        {3, "/tmp/x.iso", "", "Error creating file \\/tmp/x.iso\\"},
        {4, "", "", "Aborted by user"},
        {0x0C00, "", "", "Hardware Error 3072"},
        {kErrorWritingFile, "/full/x.iso", "No space left on device",
         "Error writing file \\/full/x.iso\\: No space left on device"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngineErrorText(c.code, c.path, c.reason), c.text) << c.code;
}

TEST(RecorderSurface, CacheSizeAndBootImageRules)
{
    EXPECT_EQ(CacheBytesForMiB(1), 2 * kMiB);
    EXPECT_EQ(CacheMiBForBytes(CacheBytesForMiB(1)), 2u);
    EXPECT_EQ(CacheBytesForMiB(32), 32 * kMiB);
    EXPECT_EQ(CacheBytesForMiB(10000), 625 * kMiB);
    EXPECT_EQ(RecorderProperties{}.CacheSizeBytes, 32 * kMiB);
    for (uint64_t size : {2048ull, 1228800ull, 1474560ull, 2949120ull})
        EXPECT_TRUE(IsAcceptedBootImageSize(size)) << size;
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
    EXPECT_EQ(sink.RunPending(), 0u);
}

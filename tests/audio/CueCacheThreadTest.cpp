#include "audio/CueCacheThread.h"

#include "WaveFixture.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillmere::audio {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using testing::WriteFile;

struct Taken
{
    int length;
    TCueCacheThread::BlockInfo info;
    std::vector<uint8_t> data;
};

// Takes every block until the end; fails the test on a stall.
std::vector<Taken> TakeAll(TCueCacheThread& cache)
{
    std::vector<Taken> taken;
    std::vector<uint8_t> buffer(kBlockAreaBytes);
    // A time limit turns a stalled thread into a failed test instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
        TCueCacheThread::BlockInfo info;
        const int n = cache.TakeBlock(buffer.data(), info);
        if (n == TCueCacheThread::kEndOfData) {
            return taken;
        }
        // An empty queue is not the end: the thread may just be slower than the test, so wait and
        // ask again.
        if (n == TCueCacheThread::kNoBlockYet) {
            EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "read-ahead stalled";
            if (std::chrono::steady_clock::now() > deadline) {
                return taken;
            }
            std::this_thread::sleep_for(1ms);
            continue;
        }
        // Only the n bytes of this block are copied, as the buffer is reused for the next one.
        taken.push_back({n, info, std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
    }
}

TEST(CueCacheThread, CutsEachEntryIntoBlocksAndMarksOnlyTheLastOne)
{
    TempFolder folder;
    const std::string source = folder.File("span.raw");
    // The span starts at byte 100 and wants 1000 frames, but the file is 10 bytes short of that.
    std::vector<uint8_t> bytes(100 + 1000 * 2352 - 10);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The pattern repeats only every 256 bytes. A block of 27 * 2352 bytes moves 16 places on
        // in it, so swapped neighbouring blocks would not compare equal.
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    WriteFile(source, bytes);
    const int64_t dataEnd = static_cast<int64_t>(bytes.size());
    std::vector<TFilesQue> plan{
        {"", kFileCodeWave, ttAudio, 0, 150 * 2352, 0, 0},
        // 1000 frames from byte 100; the file ends 10 bytes early: those read as zeros
        {source, kEntryIndexSpan, ttAudio, 100, 1000 * 2352, 1, dataEnd},
    };
    const int64_t total = 1150 * 2352;
    TCueCacheThread cache(plan, 4194304, total);
    const std::vector<Taken> taken = TakeAll(cache);
    EXPECT_TRUE(cache.ErrorText().empty()) << cache.ErrorText();

    // Blocks hold up to 27 frames and never mix two entries: 150 = 5 * 27 + 15 gives 6 blocks,
    // 1000 = 37 * 27 + 1 gives 38.
    ASSERT_EQ(taken.size(), 6u + 38u);
    for (size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        const bool lastOfSilence = i == 5;
        const bool lastOfSpan = i == taken.size() - 1;
        const int frames = lastOfSilence ? 15 : (lastOfSpan ? 1 : 27);
        EXPECT_EQ(taken[i].length, frames * 2352);
        EXPECT_EQ(taken[i].info.trackEnd, lastOfSpan ? 1 : 0);
        // The entry type is set on the last block of an entry and is 0 on the others. The track
        // end mark also needs the plan's TrackEnd, so the silence ends without one.
        EXPECT_EQ(taken[i].info.entryType,
                  lastOfSpan ? kEntryIndexSpan : (lastOfSilence ? kFileCodeWave : 0));
    }
    std::vector<uint8_t> streamed;
    // Skips the 6 blocks of silence.
    for (size_t i = 6; i < taken.size(); ++i) {
        streamed.insert(streamed.end(), taken[i].data.begin(), taken[i].data.end());
    }
    std::vector<uint8_t> expected(bytes.begin() + 100, bytes.end());
    // Adds the 10 zero bytes that stand in for the missing end of the file.
    expected.resize(1000 * 2352, 0);
    EXPECT_TRUE(streamed == expected);
    EXPECT_EQ(cache.RemainingBytes(), 0);
    EXPECT_EQ(cache.CachedBytes(), 0);
}

TEST(CueCacheThread, FillsTheQueueToOneBelowItsCapacityAndWaits)
{
    std::vector<TFilesQue> plan{{"", kFileCodeWave, ttAudio, 0, 200 * kBlockBytes, 1, 0}};
    TCueCacheThread cache(plan, 4194304, 200 * kBlockBytes);
    EXPECT_EQ(cache.Capacity(), 63);
    // Ready is raised under the queue's lock when it is full, and the reader then waits.
    ASSERT_TRUE(cache.WaitUntilReady());
    EXPECT_EQ(cache.QueuedBlocks(), 62u);
    EXPECT_EQ(cache.CachedBytes(), 62 * kBlockBytes);
    EXPECT_EQ(cache.PriorityLevel(), TCueCacheThread::kIdle);
    EXPECT_EQ(TakeAll(cache).size(), 200u);
}

TEST(CueCacheThread, ReportsAMissingSourceAndAnAbort)
{
    TempFolder folder;
    const std::string gone = folder.File("gone.wav");
    {
        std::vector<TFilesQue> plan{{"", kFileCodeWave, ttAudio, 0, 10 * 2352, 0, 0},
                                    {gone, kEntryIndexSpan, ttAudio, 44, 10 * 2352, 1, 100000}};
        TCueCacheThread cache(plan, 4194304, 20 * 2352);
        TakeAll(cache);
        EXPECT_EQ(cache.ErrorText(),
                  "CAN'T OPEN FILE \"" + gone + "\" OR FILE IS IN USES BY OTHER SOFTWARE");
        EXPECT_TRUE(cache.Finished());
        EXPECT_EQ(cache.CurrentFileName(), gone);
    }
    {
        std::atomic<bool> abort{false};
        std::vector<TFilesQue> plan{{"", kFileCodeWave, ttAudio, 0, 500 * kBlockBytes, 1, 0}};
        TCueCacheThread cache(plan, 2097152, 500 * kBlockBytes, &abort);
        ASSERT_TRUE(cache.WaitUntilReady());
        abort = true; // the owner's flag, raised as the burner's abort does
        cache.Wake();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!cache.Finished() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(cache.Finished());
        EXPECT_EQ(cache.ErrorText(), "OPERATION ABORTED BY USER");
        cache.SetErrorText("WRITER ERROR []");
        EXPECT_EQ(cache.ErrorText(), "WRITER ERROR []") << "the writer's verdict wins";
    }
}

TEST(CueCacheThread, ASourceCutShortIsSaidToHaveBecomeShorter)
{
    TempFolder folder;
    const std::string cut = folder.File("cut.wav");
    WriteFile(cut, std::vector<uint8_t>(44 + 3 * 2352, 1)); // laid out with 10 frames
    std::vector<TFilesQue> plan{{cut, kEntryIndexSpan, ttAudio, 44, 10 * 2352, 1, 44 + 10 * 2352}};
    TCueCacheThread cache(plan, 4194304, 10 * 2352);
    TakeAll(cache);
    EXPECT_EQ(cache.ErrorText(), "FILE \"" + cut + "\" BECAME SHORTER WHILE RECORDING");
}

// Joined entries share frames: every block is whole frames, the bytes follow each other with
// nothing between, the run's last entry is padded to its frame, and a track end whose bytes all
// went on into the next entry's first frame still reaches the writer.
TEST(CueCacheThread, JoinedEntriesShareFramesAndKeepTheirTrackEnds)
{
    TempFolder folder;
    std::vector<std::vector<uint8_t>> sounds;
    std::vector<TFilesQue> plan;
    // 27 frames and 100 bytes (the last block holds only the 100), a short one, one to end on.
    for (const int64_t size : {27 * 2352 + 100, 3 * 2352 + 1000, 2 * 2352 + 8}) {
        std::vector<uint8_t> sound(static_cast<size_t>(size));
        for (size_t i = 0; i < sound.size(); ++i) {
            sound[i] = static_cast<uint8_t>(i * 13 + sounds.size() + 1);
        }
        const std::string path = folder.File("sound" + std::to_string(sounds.size()) + ".raw");
        WriteFile(path, sound);
        plan.push_back({path, kEntryIndexSpan, ttAudio, 0, size, 1, size, true});
        sounds.push_back(sound);
    }
    std::vector<uint8_t> expected;
    for (const auto& sound : sounds) {
        expected.insert(expected.end(), sound.begin(), sound.end());
    }
    const int64_t frames = (static_cast<int64_t>(expected.size()) + 2351) / 2352;
    plan.back().JoinsNext = false;
    plan.back().Size = frames * 2352 - (static_cast<int64_t>(expected.size()) - plan.back().Size);
    expected.resize(static_cast<size_t>(frames * 2352), 0);

    TCueCacheThread cache(plan, 4194304, frames * 2352);
    const std::vector<Taken> taken = TakeAll(cache);
    EXPECT_TRUE(cache.ErrorText().empty()) << cache.ErrorText();
    std::vector<uint8_t> joined;
    int trackEnds = 0;
    for (const Taken& block : taken) {
        EXPECT_EQ(block.length % 2352, 0) << "a block of whole frames";
        joined.insert(joined.end(), block.data.begin(), block.data.end());
        trackEnds += block.info.trackEnd;
    }
    EXPECT_TRUE(joined == expected);
    EXPECT_EQ(trackEnds, 3);
}

TEST(CueCacheThread, ASourceThatGivesNothingEndsTheWaitForTheStart)
{
    // A pipe nobody writes: the reader waits in its open.
    TempFolder folder;
    const std::string pipe = folder.File("silent.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::vector<TFilesQue> plan{{"", kFileCodeWave, ttAudio, 0, 10 * 2352, 0, 0},
                                {pipe, kEntryIndexSpan, ttAudio, 44, 200 * kBlockBytes, 1,
                                 44 + 200 * kBlockBytes}};
    TCueCacheThread cache(plan, 4194304, 10 * 2352 + 200 * kBlockBytes);
    EXPECT_FALSE(cache.WaitUntilReady(1s));
    EXPECT_EQ(cache.ErrorText(),
              "FILE \"" + pipe + "\" GAVE NO DATA FOR 1 S: THE RECORDING WAS NOT STARTED");
    // A writer that comes and goes lets the reader's open return; it then stops.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ::close(writer);
}

} // namespace
} // namespace quillmere::audio

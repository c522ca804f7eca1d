#include "TestSupport.h"
#include "image/CacheThread.h"
#include "image/CompilationTree.h"
#include "image/ImageFileWriter.h"
#include "image/ImageLayout.h"
#include "image/TextCodec.h"

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quillmere::image;
using quillmere::test::PatternBytes;
using quillmere::test::ReadFile;
using quillmere::test::TempFolder;
using quillmere::test::WriteFile;

namespace {

class ProducerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.clock = TEngineClock::Fixed(1700000000, TTimeZoneInfo{});
        ClearCompilation(state);
    }
    TFileEntry* AddFile(const std::string& name, const std::string& bytes)
    {
        WriteFile(folder.Path() / "src" / name, bytes);
        return InsertFile(state, u"\\", folder / ("src/" + name), u"", Utf8ToUtf16(name));
    }
    // Runs an image-file job to completion; returns whether it failed.
    bool RunJob(const std::string& output, bool* started = nullptr)
    {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        std::promise<bool> done;
        auto result = done.get_future();
        const bool ok =
            StartImageFileJob(state, fd, output, [&](bool failed) { done.set_value(failed); });
        if (started)
            *started = ok;
        if (!ok) // a refused start calls no handler
            return true;
        if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the job did not end within a minute";
            AbortJob(state);
            result.wait();
        }
        const bool failed = result.get();
        JoinJob(state);
        return failed;
    }

    // Members are destroyed in reverse order, so the state goes first and the folder with its
    // sources is removed after it.
    TempFolder folder;
    TEngineState state;
};

TEST_F(ProducerTest, StreamIsHeaderThenFileDataPaddedWithZeros)
{
    // Sizes around the sector and block edges.
    const size_t sizes[] = {1, 2047, 2048, 65536, 65537, 200000, 0, 3};
    std::vector<std::string> contents;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        // The index is the seed, so files differ in content and a swapped pair would be noticed.
        contents.push_back(PatternBytes(sizes[i], uint32_t(i)));
        ASSERT_NE(AddFile("f" + std::to_string(i), contents.back()), nullptr);
    }
    ASSERT_NE(PrepareImage(state), 0u);
    ASSERT_TRUE(BuildHeader(state).Ok());
    // Copied before the job runs, so the comparison does not depend on what the job leaves in
    // headerBuffer.
    const std::vector<uint8_t> header = state.headerBuffer;

    const std::string output = folder / "out.iso";
    EXPECT_FALSE(RunJob(output)) << EngineErrorText(state);
    const std::string image = ReadFile(output);
    ASSERT_EQ(image.size(), size_t(state.totalSectors) * 2048);
    // The image ends on a whole 64 KiB block, which is 32 sectors.
    EXPECT_EQ(image.size() % 65536, 0u);
    EXPECT_EQ(state.sectorsWritten, state.totalSectors);
    EXPECT_EQ(image.substr(0, header.size()), std::string(header.begin(), header.end()));

    size_t expectedEnd = header.size();
    for (size_t i = 0; i < contents.size(); ++i) {
        const TFileEntry& entry = *state.fileTable[i];
        // An empty file has no bytes to compare and must not move expectedEnd: the 3-byte file
        // after it is expected right where the 200000-byte file's sectors end.
        if (contents[i].empty())
            continue;
        // dataAddress counts sectors from dataAreaStart, not from the start of the image.
        const size_t at = size_t(state.dataAreaStart + entry.dataAddress) * 2048;
        EXPECT_EQ(at, expectedEnd) << i; // files follow each other sector by sector
        EXPECT_EQ(image.substr(at, contents[i].size()), contents[i]) << i;
        // Rounds up to whole sectors: 1 becomes 2048, 2048 stays, 65537 becomes 67584.
        const size_t padded = (contents[i].size() + 2047) / 2048 * 2048;
        EXPECT_EQ(image.substr(at + contents[i].size(), padded - contents[i].size()),
                  std::string(padded - contents[i].size(), '\0'));
        expectedEnd = at + padded;
    }
    EXPECT_EQ(image.substr(expectedEnd), std::string(image.size() - expectedEnd, '\0'));
    EXPECT_EQ(state.announcedFileSectors, state.fileDataSectors);
}

TEST_F(ProducerTest, ShrunkSourceIsPaddedWithZerosAndFailsTheJob)
{
    const std::string first = PatternBytes(10000, 1);
    const std::string second = PatternBytes(5000, 2);
    AddFile("shrinks", first);
    AddFile("after", second);
    ASSERT_NE(PrepareImage(state), 0u);
    // The layout has already reserved 10000 bytes, five sectors, for this file; now only 3000 are
    // left to read.
    WriteFile(folder.Path() / "src" / "shrinks", first.substr(0, 3000));

    const std::string output = folder / "out.iso";
    EXPECT_TRUE(RunJob(output));
    EXPECT_EQ(state.errorCode, kErrorReadingFile);
    const std::string text = EngineErrorText(state);
    EXPECT_NE(text.find("Error reading file \\" + (folder / "src/shrinks") + "\\"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("3000 of 10000"), std::string::npos) << text;

    // Every address stays valid: the next file is where the layout put it.
    const std::string image = ReadFile(output);
    const size_t at = size_t(state.dataAreaStart) * 2048;
    EXPECT_EQ(image.substr(at, 3000), first.substr(0, 3000));
    // The zeros cover the 7000 missing bytes and the usual 240 bytes up to the sector edge at
    // 10240.
    EXPECT_EQ(image.substr(at + 3000, 10240 - 3000), std::string(10240 - 3000, '\0'));
    EXPECT_EQ(image.substr(at + 10240, 5000), second);
}

TEST_F(ProducerTest, VanishedSourceEndsTheJobWithErrorTwo)
{
    AddFile("gone", "data");
    ASSERT_NE(PrepareImage(state), 0u);
    std::filesystem::remove(folder.Path() / "src" / "gone");
    // Starts as true so that the check below proves RunJob stored a false result.
    bool started = true;
    // RunJob returning at all shows that the callback ran with failed set although the start was
    // refused.
    EXPECT_TRUE(RunJob(folder / "out.iso", &started));
    EXPECT_FALSE(started);
    EXPECT_EQ(state.errorCode, kErrorOpeningFile);
    EXPECT_EQ(EngineErrorText(state),
              "Error opening file \\" + (folder / "src/gone") + "\\: No such file or directory");
}

// A file that grew after it was added keeps the size the layout gave it; the job says so, naming
// the file and both sizes.
TEST_F(ProducerTest, FileThatGrewIsRecordedAtItsOldSizeWithAWarning)
{
    const std::string first = PatternBytes(70000, 3);
    AddFile("grows", first);
    AddFile("next", "after");
    ASSERT_NE(PrepareImage(state), 0u);
    WriteFile(folder.Path() / "src/grows", first + PatternBytes(5000, 4));
    EXPECT_FALSE(RunJob(folder / "out.iso")) << EngineErrorText(state);
    const auto warnings = JobWarnings(state);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(folder / "src/grows"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("70000 of its 75000 bytes"), std::string::npos) << warnings[0];
    const std::string image = ReadFile(folder / "out.iso");
    const size_t at = size_t(state.dataAreaStart) * 2048;
    EXPECT_TRUE(image.substr(at, 70000) == first);
    EXPECT_EQ(image.substr(at + 70000, 2048 - 70000 % 2048), std::string(2048 - 70000 % 2048, '\0'));

    // The next job starts without the old warning.
    WriteFile(folder.Path() / "src/grows", first);
    EXPECT_FALSE(RunJob(folder / "again.iso"));
    EXPECT_TRUE(JobWarnings(state).empty());
}

// A large file is handed to the kernel in ranges; when it shrank after it was added the job fails
// naming it and what could be read, as with a file read through the queue.
TEST_F(ProducerTest, LargeFileThatShrankFailsTheJobNamingIt)
{
    const std::string bytes = PatternBytes(1000000, 5);
    AddFile("shrinks", bytes);
    ASSERT_NE(PrepareImage(state), 0u);
    WriteFile(folder.Path() / "src/shrinks", bytes.substr(0, 200000));
    EXPECT_TRUE(RunJob(folder / "out.iso"));
    EXPECT_EQ(state.errorCode, kErrorReadingFile);
    const std::string text = EngineErrorText(state);
    EXPECT_NE(text.find(folder / "src/shrinks"), std::string::npos) << text;
    EXPECT_NE(text.find("200000 of 1000000"), std::string::npos) << text;
}

// A source that cannot be opened is named by the layout, before anything is written.
TEST_F(ProducerTest, LayoutNamesASourceThatCannotBeOpened)
{
    AddFile("fine", "fine");
    AddFile("gone", "data");
    std::filesystem::remove(folder.Path() / "src/gone");
    EXPECT_EQ(PrepareImage(state), 0u);
    EXPECT_NE(state.layoutError.find(folder / "src/gone"), std::string::npos) << state.layoutError;
    EXPECT_NE(state.layoutError.find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(state.prepared);
}

// Many sources are tried by several threads; the one named is still the first in the table.
TEST_F(ProducerTest, LayoutNamesTheFirstOfManySourcesThatCannotBeOpened)
{
    for (int i = 0; i < 1200; ++i)
        AddFile("f" + std::to_string(i), "x");
    std::filesystem::remove(folder.Path() / "src/f700");
    std::filesystem::remove(folder.Path() / "src/f300");
    EXPECT_EQ(PrepareImage(state), 0u);
    EXPECT_NE(state.layoutError.find(folder / "src/f300 "), std::string::npos) << state.layoutError;
}

// A source gone between the layout and its turn is named by the producer, which opens the
// files ahead of itself.
TEST_F(ProducerTest, SourceGoneBeforeItsTurnEndsTheProducerNamingIt)
{
    AddFile("first", PatternBytes(100000, 1));
    AddFile("gone", "data");
    AddFile("last", "last");
    ASSERT_NE(PrepareImage(state), 0u);
    ASSERT_TRUE(BuildHeader(state).Ok());
    std::filesystem::remove(folder.Path() / "src/gone");
    state.abortFlag = false;
    state.errorCode = 0;
    TCacheThread producer(state);
    producer.Start();
    {
        std::unique_lock guard(state.lock);
        ASSERT_TRUE(state.queueChanged.wait_for(guard, std::chrono::seconds(30),
                                                [&] { return state.producerFinished.load(); }));
    }
    EXPECT_EQ(state.errorCode, kErrorOpeningFile);
    EXPECT_EQ(EngineErrorText(state),
              "Error opening file \\" + (folder / "src/gone") + "\\: No such file or directory");
}

TEST_F(ProducerTest, FullQueueRaisesReadyAndAbortEndsTheProducer)
{
    SetCacheSize(state, 1); // raised to 2 MiB: 32 blocks
    AddFile("big", PatternBytes(4 << 20, 7));
    ASSERT_NE(PrepareImage(state), 0u);
    ASSERT_TRUE(BuildHeader(state).Ok());
    state.abortFlag = false;
    state.errorCode = 0;
    {
        TCacheThread producer(state);
        EXPECT_EQ(state.capacity, 32);
        // The producer changes what these waits look at under the engine lock and notifies.
        const auto waitFor = [&](auto condition) {
            std::unique_lock guard(state.lock);
            return state.queueChanged.wait_for(guard, std::chrono::seconds(30), condition);
        };
        producer.Start();
        ASSERT_TRUE(waitFor([&] { return state.readyFlag.load(); }));
        EXPECT_EQ(state.queuedCount, 31); // capacity - 1 during the file phase
        EXPECT_EQ(state.priorityState, 0);

        // The writer's side: a block taken makes room for one more.
        EXPECT_EQ(TakeBlock(state), 65536);
        EXPECT_EQ(state.writingIndex, -1); // the first block is header
        ASSERT_TRUE(waitFor([&] { return state.queuedCount == 31; }));

        AbortJob(state);
        ASSERT_TRUE(waitFor([&] { return state.producerFinished.load(); }));
    }
    EXPECT_EQ(state.queuedCount, 0);
    EXPECT_EQ(state.errorCode, kErrorAborted);
    EXPECT_EQ(TakeBlock(state), 0);
}

TEST_F(ProducerTest, FullDiskFailsTheJob)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    AddFile("a", PatternBytes(100000, 3));
    ASSERT_NE(PrepareImage(state), 0u);
    // Linux lets /dev/full be opened for writing but fails each write with ENOSPC, so the job
    // starts normally and breaks only when data reaches the descriptor.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::promise<bool> done;
    auto result = done.get_future();
    ASSERT_TRUE(
        StartImageFileJob(state, fd, "/dev/full", [&](bool failed) { done.set_value(failed); }));
    EXPECT_TRUE(result.get());
    JoinJob(state);
    EXPECT_EQ(state.errorCode, kErrorWritingFile);
    EXPECT_NE(EngineErrorText(state).find("No space left on device"), std::string::npos);
}

} // namespace

namespace {

// Recording an existing image: its bytes in 64 KiB blocks, the last one as long as the rest.
TEST(ImageInputTest, ImageFileIsQueuedAsItIsWithTheLastSectorPadded)
{
    TempFolder folder;
    const std::string bytes = PatternBytes(3 * 65536 + 5000, 11);
    WriteFile(folder.Path() / "in.iso", bytes);
    TEngineState state;
    state.imageInputMode = true;
    state.imageFileHandle = ::open((folder / "in.iso").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(state.imageFileHandle, 0);
    state.totalSectors = uint32_t((bytes.size() + 2047) / 2048);
    state.abortFlag = false;
    std::string taken;
    std::vector<int32_t> counts;
    {
        TCacheThread producer(state);
        producer.Start();
        for (;;) {
            const int32_t count = TakeBlock(state);
            if (count == 0)
                break;
            if (count < 0) {
                WaitForBlock(state, std::chrono::milliseconds(10));
                continue;
            }
            counts.push_back(count);
            taken.append(reinterpret_cast<const char*>(state.writeBuffer.get()), size_t(count));
        }
    }
    ::close(state.imageFileHandle);
    // The last sector, cut short in the file, is padded with zeros: a drive takes whole sectors.
    EXPECT_EQ(counts, (std::vector<int32_t>{65536, 65536, 65536, 6144}));
    EXPECT_TRUE(taken == bytes + std::string(6144 - 5000, '\0'));
    EXPECT_EQ(state.errorCode, kErrorNone);
}

} // namespace

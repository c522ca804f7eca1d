#include "audio/conversion/ConversionJob.h"

#include "ConversionTestSupport.h"

#include <atomic>
#include <future>
#include <memory>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace quillmere::conversion {
namespace {

using namespace testing;

// Input arguments only: the caller adds codec options and the quoted output path, whose extension
// selects the format.
std::string Tone(int seconds)
{
    return "-f lavfi -i 'aevalsrc=0.4*sin(440*2*PI*t)|0.4*sin(550*2*PI*t):s=44100:d=" +
           std::to_string(seconds) + "'";
}

// A source to convert, one that cannot be decoded and a CD-format WAVE.
void MakeThreeSources(const TempDir& dir, std::vector<std::string>& sources)
{
    ASSERT_TRUE(Ffmpeg(Tone(1) + " " + Quote(dir / "one.ogg")));
    WriteBytes(dir / "broken.mp3", std::vector<uint8_t>(3000, 0x55));
    ASSERT_TRUE(Ffmpeg(Tone(1) + " -c:a pcm_s16le " + Quote(dir / "ready.wav")));
    sources = {(dir / "one.ogg").string(), (dir / "broken.mp3").string(),
               (dir / "ready.wav").string()};
}

TEST(ConversionJob, ReportsEverySourceInOrderOnItsWorkerThread)
{
    TempDir dir;
    std::vector<std::string> sources;
    ASSERT_NO_FATAL_FAILURE(MakeThreeSources(dir, sources));

    const AudioConverter converter;
    WavTempFolder folder(dir / "wav");
    std::mutex mutex;
    std::vector<std::string> ended;
    std::vector<std::thread::id> threads;
    JobEnd result;
    bool endsBeforeJob = false;
    ConversionJob job(
        converter, folder, sources,
        [&](const SourceEnd& end) {
            std::lock_guard lock(mutex);
            ended.push_back(end.source);
            threads.push_back(std::this_thread::get_id());
        },
        [&](const JobEnd& end) {
            std::lock_guard lock(mutex);
            endsBeforeJob = ended.size() == 3;
            result = end;
        });
    job.Start();
    job.Wait();

    EXPECT_TRUE(job.Finished());
    EXPECT_EQ(ended, sources);
    EXPECT_TRUE(endsBeforeJob);
    for (const auto& id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(result.failed, 1u);
    ASSERT_EQ(result.wavFiles.size(), 2u);
    EXPECT_EQ(result.wavFiles[0].parent_path(), dir / "wav");
    EXPECT_EQ(result.wavFiles[1], dir / "ready.wav") << "passed through as it is";
    EXPECT_FALSE(result.sources[1].status.GetError().message.empty());
}

// Normalising: every source is measured before the first is converted; one that cannot be
// decoded is reported once and left out of the album's loudness, so the others get the gain
// they would get without it; the CD-format WAVE is converted too, with that gain.
TEST(ConversionJob, NormalizingMeasuresFirstAndLeavesOutWhatCannotBeMeasured)
{
    TempDir dir;
    std::vector<std::string> sources;
    ASSERT_NO_FATAL_FAILURE(MakeThreeSources(dir, sources));
    const AudioConverter converter;
    const std::atomic<bool> keepGoing{false};
    const SourceGains alone = MeasureSourceGains(converter, {sources[0], sources[2]},
                                                 NormalizeMode::Album, keepGoing);
    ASSERT_FALSE(alone.aborted);
    ASSERT_TRUE(alone.gains[0] && alone.gains[1]);

    WavTempFolder folder(dir / "wav");
    std::vector<SourceEnd> ended;
    bool measuredFirst = true;
    JobEnd result;
    ConversionJob job(
        converter, folder, sources, [&](const SourceEnd& end) { ended.push_back(end); },
        [&](const JobEnd& end) { result = end; }, NormalizeMode::Album);
    job.OnProgress = [&](const ConversionProgress& progress) {
        if (progress.measuring && !ended.empty())
            measuredFirst = false;
    };
    job.Start();
    job.Wait();

    EXPECT_TRUE(measuredFirst);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_FALSE(ended[1].Converted());
    EXPECT_EQ(result.failed, 1u);
    ASSERT_EQ(result.wavFiles.size(), 2u);
    EXPECT_EQ(result.wavFiles[1].parent_path(), dir / "wav") << "converted for its gain";
    EXPECT_EQ(ended[0].gain, alone.gains[0]);
    EXPECT_EQ(ended[2].gain, alone.gains[1]);

    // Aborted while measuring: nothing is converted.
    std::atomic<bool> stop{true};
    EXPECT_TRUE(MeasureSourceGains(converter, sources, NormalizeMode::Track, stop).aborted);
}

TEST(ConversionJob, AbortDuringTheSecondOfThreeStopsTheJob)
{
    TempDir dir;
    std::vector<std::string> sources;
    for (const char* name : {"a.flac", "b.flac", "c.flac"}) {
        ASSERT_TRUE(Ffmpeg(Tone(3) + " " + Quote(dir / name)));
        sources.push_back((dir / name).string());
    }
    const AudioConverter converter;
    WavTempFolder folder(dir / "wav");
    std::vector<SourceEnd> ended;
    JobEnd result;
    ConversionJob job(
        converter, folder, sources, [&](const SourceEnd& end) { ended.push_back(end); },
        [&](const JobEnd& end) { result = end; });
    // Abort as soon as the second source has written its first buffer.
    job.OnProgress = [&job](const ConversionProgress& progress) {
        if (progress.sourceIndex.load() == 1 && progress.bytesWritten.load() > 0)
            job.RequestAbort();
    };
    job.Start();
    job.Wait();

    ASSERT_EQ(ended.size(), 2u);
    EXPECT_TRUE(ended[0].Converted());
    EXPECT_TRUE(ended[1].Aborted());
    EXPECT_TRUE(result.aborted);
    EXPECT_EQ(result.wavFiles, std::vector<std::filesystem::path>{ended[0].wavPath});
    EXPECT_LT(ended[1].dataBytes, ended[0].dataBytes);
    EXPECT_EQ(folder.CreatedFiles().size(), 2u) << "one complete, one partial";
}

TEST(ConversionJob, MayBeDestroyedFromItsJobDoneCall)
{
    TempDir dir;
    ASSERT_TRUE(Ffmpeg(Tone(1) + " -c:a pcm_s16le " + Quote(dir / "ready.wav")));
    const AudioConverter converter;
    WavTempFolder folder(dir / "wav");
    std::promise<size_t> done;
    std::unique_ptr<ConversionJob> job;
    job = std::make_unique<ConversionJob>(converter, folder,
                                          std::vector<std::string>{(dir / "ready.wav").string()},
                                          EndOfSource{}, [&](const JobEnd& end) {
                                              const size_t files = end.wavFiles.size();
                                              job.reset(); // what a window does with a done job
                                              done.set_value(files);
                                          });
    job->Start();
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(result.get(), 1u);
}

} // namespace
} // namespace quillmere::conversion

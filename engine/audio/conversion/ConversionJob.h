#pragma once
// Converts the sources of an audio job one after the other on a worker thread of its own, so
// that a window can show progress and stay responsive. The end of every source and then the
// end of the job are reported in order, on the worker thread; a window hands them over to its
// own thread. When the job normalises, every source is first decoded once to measure its
// loudness, and then converted with the gain its mode gives it.

#include "AudioConverter.h"
#include "Normalization.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quillmere::conversion {

struct JobEnd
{
    std::vector<SourceEnd> sources;              // one per source reached, in order
    std::vector<std::filesystem::path> wavFiles; // what to record: converted and passed through
    bool aborted = false;
    size_t failed = 0;
};

// The gains of an audio job's sources: each source is decoded once and measured, then the mode
// chooses the gains. A source that cannot be measured has its failure instead of a gain and is
// left out of the album's loudness, as if it had not been given.
struct SourceGains
{
    std::vector<std::optional<double>> gains;
    std::vector<Status> failures; // one per source; Ok where it was measured
    bool aborted = false;         // the abort flag was set meanwhile: nothing else counts
};

// onSource is called with each source's index before it is measured.
SourceGains MeasureSourceGains(const AudioConverter& converter,
                               const std::vector<std::string>& sources, NormalizeMode mode,
                               const std::atomic<bool>& abort,
                               const std::function<void(size_t index)>& onSource = {});

// Counters a window polls.
struct ConversionProgress
{
    std::atomic<size_t> sourceIndex{0}; // the source being measured or converted
    std::atomic<bool> measuring{false}; // the loudness of the sources is being measured
    std::atomic<size_t> sourceCount{0};
    std::atomic<uint64_t> bytesWritten{0};  // of the current source
    std::atomic<uint64_t> bytesExpected{0}; // of the current source, 0 when unknown
};

class ConversionJob
{
public:
    using JobDone = std::function<void(const JobEnd&)>;

    ConversionJob(const AudioConverter& converter, WavTempFolder& folder,
                  std::vector<std::string> sources, EndOfSource onEndOfSource, JobDone onJobDone,
                  NormalizeMode normalize = NormalizeMode::Off);
    // Aborts a running job and waits for it. Destroying the job from its own call-backs is
    // allowed only from the job-done call, which is the worker's last use of the object.
    ~ConversionJob();
    ConversionJob(const ConversionJob&) = delete;
    ConversionJob& operator=(const ConversionJob&) = delete;

    // Called on the worker whenever the counters change (set before Start).
    std::function<void(const ConversionProgress&)> OnProgress;

    void Start();
    // Takes effect at the next refill; the current source ends as aborted and no further
    // source is started.
    void RequestAbort() { m_abort.store(true); }
    bool AbortRequested() const { return m_abort.load(); }
    void Wait();
    // True once every source is done; the job-done call may still be running.
    bool Finished() const { return m_finished.load(); }
    const ConversionProgress& Progress() const { return m_progress; }

private:
    void Run();

    const AudioConverter& m_converter;
    WavTempFolder& m_folder;
    std::vector<std::string> m_sources;
    EndOfSource m_onEndOfSource;
    JobDone m_onJobDone;
    NormalizeMode m_normalize;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_finished{false};
    ConversionProgress m_progress;
    std::jthread m_thread;
};

} // namespace quillmere::conversion

#include "ConversionJob.h"

#include <future>

namespace quillmere::conversion {

SourceGains MeasureSourceGains(const AudioConverter& converter,
                               const std::vector<std::string>& sources, NormalizeMode mode,
                               const std::atomic<bool>& abort,
                               const std::function<void(size_t index)>& onSource)
{
    SourceGains result;
    result.gains.resize(sources.size());
    result.failures.resize(sources.size());
    std::vector<Loudness> measured;
    std::vector<size_t> measuredSources;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (onSource)
            onSource(i);
        auto loudness = converter.MeasureLoudness(sources[i], abort);
        if (abort.load() || (!loudness && loudness.GetError().kind == ErrorKind::Cancelled)) {
            result.aborted = true;
            return result;
        }
        if (!loudness) {
            result.failures[i] = loudness.GetError();
            continue;
        }
        measured.push_back(*loudness);
        measuredSources.push_back(i);
    }
    const auto chosen = NormalizationGains(mode, measured);
    for (size_t k = 0; k < measuredSources.size(); ++k)
        result.gains[measuredSources[k]] = chosen[k];
    return result;
}

ConversionJob::ConversionJob(const AudioConverter& converter, WavTempFolder& folder,
                             std::vector<std::string> sources, EndOfSource onEndOfSource,
                             JobDone onJobDone, NormalizeMode normalize)
    : m_converter(converter), m_folder(folder), m_sources(std::move(sources)),
      m_onEndOfSource(std::move(onEndOfSource)), m_onJobDone(std::move(onJobDone)),
      m_normalize(normalize)
{
    m_progress.sourceCount = m_sources.size();
}

ConversionJob::~ConversionJob()
{
    RequestAbort();
    // Destroyed from one of its own call-backs: the worker cannot wait for itself.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    Wait();
}

void ConversionJob::Start()
{
    if (m_thread.joinable())
        return;
    // Run waits until m_thread is stored: a job destroyed from its own call-back reads it.
    std::promise<void> stored;
    m_thread = std::jthread([this, ready = stored.get_future()] {
        ready.wait();
        Run();
    });
    stored.set_value();
}

void ConversionJob::Wait()
{
    // A call from the worker itself, out of a call-back, returns at once, because a thread that
    // joins itself would deadlock.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void ConversionJob::Run()
{
    JobEnd job;
    SourceGains measured;
    measured.gains.resize(m_sources.size());
    measured.failures.resize(m_sources.size());
    if (m_normalize != NormalizeMode::Off) {
        m_progress.measuring = true;
        measured = MeasureSourceGains(m_converter, m_sources, m_normalize, m_abort, [this](size_t i) {
            m_progress.sourceIndex = i;
            if (OnProgress)
                OnProgress(m_progress);
        });
        // Converting starts at the first source; a window never sees the last one converting.
        m_progress.sourceIndex = 0;
        m_progress.measuring = false;
        job.aborted = measured.aborted;
    }
    const auto& gains = measured.gains;
    const auto& failures = measured.failures;
    for (size_t i = 0; i < m_sources.size() && !job.aborted; ++i) {
        if (m_abort.load()) {
            job.aborted = true;
            break;
        }
        m_progress.sourceIndex = i;
        m_progress.bytesWritten = 0;
        m_progress.bytesExpected = 0;
        SourceEnd end;
        if (!failures[i]) {
            end.source = m_sources[i];
            end.status = failures[i];
            if (m_onEndOfSource)
                m_onEndOfSource(end);
        } else {
            end = m_converter.ConvertFile(m_sources[i], m_folder, m_abort, m_onEndOfSource,
                                          [this](uint64_t written, uint64_t expected) {
                                              m_progress.bytesWritten = written;
                                              m_progress.bytesExpected = expected;
                                              if (OnProgress)
                                                  OnProgress(m_progress);
                                          },
                                          gains[i]);
        }
        if (end.Aborted())
            job.aborted = true;
        else if (end.Converted())
            job.wavFiles.push_back(end.wavPath);
        else
            ++job.failed;
        job.sources.push_back(std::move(end));
        if (job.aborted)
            break;
    }
    m_progress.sourceIndex = job.sources.size();
    // The job-done call may destroy the job: everything of the object is settled before it, and
    // the call runs from a copy that does not live in the object.
    const JobDone done = std::move(m_onJobDone);
    m_finished = true;
    if (done)
        done(job);
}

} // namespace quillmere::conversion

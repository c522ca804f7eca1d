#include "ConversionJob.h"

#include <future>

namespace quillmere::conversion {

ConversionJob::ConversionJob(const AudioConverter& converter, WavTempFolder& folder,
                             std::vector<std::string> sources, EndOfSource onEndOfSource,
                             JobDone onJobDone)
    : m_converter(converter), m_folder(folder), m_sources(std::move(sources)),
      m_onEndOfSource(std::move(onEndOfSource)), m_onJobDone(std::move(onJobDone))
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
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void ConversionJob::Run()
{
    JobEnd job;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        if (m_abort.load()) {
            job.aborted = true;
            break;
        }
        m_progress.sourceIndex = i;
        m_progress.bytesWritten = 0;
        m_progress.bytesExpected = 0;
        SourceEnd end = m_converter.ConvertFile(m_sources[i], m_folder, m_abort, m_onEndOfSource,
                                                [this](uint64_t written, uint64_t expected) {
                                                    m_progress.bytesWritten = written;
                                                    m_progress.bytesExpected = expected;
                                                    if (OnProgress)
                                                        OnProgress(m_progress);
                                                });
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

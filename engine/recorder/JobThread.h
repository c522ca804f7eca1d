#pragma once
// The thread of one recorder job. The component keeps the object until the next job starts or
// the component goes, and joins it then; a handler that runs on the worker itself (no event
// sink) may start the next job, so the join is skipped for the calling thread. Every job class
// joins in its own destructor: the worker runs the job's members, which are gone by the time
// this base's destructor runs.

#include <functional>
#include <future>
#include <thread>

namespace quillmere::recorder {

class JobThread
{
public:
    JobThread() = default;
    virtual ~JobThread() { Join(); }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // The worker runs once m_thread is stored, so that the worker itself and every thread it
    // starts see the stored thread (IsCurrentThread, the join of an ended job).
    void Start(std::function<void()> run)
    {
        std::promise<void> stored;
        m_thread = std::thread([run = std::move(run), ready = stored.get_future()] {
            ready.wait();
            run();
        });
        stored.set_value();
    }
    bool IsCurrentThread() const { return m_thread.get_id() == std::this_thread::get_id(); }
    void Join()
    {
        if (!m_thread.joinable())
            return;
        if (IsCurrentThread())
            m_thread.detach();
        else
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace quillmere::recorder

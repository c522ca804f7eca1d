#include "recorder/RecorderEvents.h"

namespace quillmere::recorder {

void QueuedEventSink::Post(RecorderEventKind, std::function<void()> call)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    m_posted.notify_all();
}

size_t QueuedEventSink::RunPending()
{
    return WaitAndRun(std::chrono::milliseconds(0));
}

size_t QueuedEventSink::WaitAndRun(std::chrono::milliseconds timeout)
{
    std::deque<std::function<void()>> calls;
    {
        std::unique_lock lock(m_mutex);
        if (timeout.count() > 0)
            m_posted.wait_for(lock, timeout, [this] { return !m_calls.empty(); });
        calls.swap(m_calls);
    }
    // Run outside the lock: a handler may start the next job, whose worker posts again.
    for (auto& call : calls)
        call();
    return calls.size();
}

} // namespace quillmere::recorder

#pragma once
// Events of the data recorder and the sink that carries them to the caller's thread. A worker
// thread hands each event to the sink the component was given; the window program's sink queues
// the call to the GUI thread, the command line drains its own queue. Without a sink the handler
// runs on the worker thread itself.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace quillmere::recorder {

class TVrexBurnerPro;

using TWriteDoneEvent =
    std::function<void(TVrexBurnerPro* sender, uint8_t deviceId, bool writeFailed)>;
using TEraseDoneEvent =
    std::function<void(TVrexBurnerPro* sender, uint8_t deviceId, bool eraseFailed)>;
// FileId is the file-table index of one verified file, or -1 for the final event.
using TVerifyDoneEvent =
    std::function<void(TVrexBurnerPro* sender, uint8_t deviceId, int32_t fileId, bool failed)>;
using TSmartRefGenDoneEvent =
    std::function<void(TVrexBurnerPro* sender, bool failed, int32_t canSaveBytes)>;

// Which end event a posted call carries; the numbers are the component's message numbers, kept
// so that logs and the window program can name them.
enum class RecorderEventKind : uint16_t
{
    EraseDone = 1125,
    WriteDone = 1126,
    VerifyDone = 1127,
    SmartReferencesDone = 1128, // never raised: nothing generates smart references
};

class IEventSink
{
public:
    virtual ~IEventSink() = default;
    // Called on a worker thread; runs `call` later on the sink's own thread, in posting order.
    virtual void Post(RecorderEventKind kind, std::function<void()> call) = 0;
};

// Runs the call through the sink, or at once on this thread when there is none.
inline void DeliverEvent(IEventSink* sink, RecorderEventKind kind, std::function<void()> call)
{
    if (sink)
        sink->Post(kind, std::move(call));
    else
        call();
}

// A sink for programs without an event loop of their own (the command line, tests): calls queue
// up and run when the owning thread drains them.
class QueuedEventSink final : public IEventSink
{
public:
    void Post(RecorderEventKind kind, std::function<void()> call) override;

    // Runs every queued call; returns how many ran.
    size_t RunPending();
    // Waits up to `timeout` for a call, then runs all queued calls; returns how many ran.
    size_t WaitAndRun(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_calls;
};

} // namespace quillmere::recorder

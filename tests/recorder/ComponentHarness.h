#pragma once
// The recorder component in the test's own process on the virtual recorder's library, and the
// wait for a job's end event.

#include "drive/DriveLayerSetup.h"
#include "image/TextCodec.h"
#include "recorder/VrexBurnerPro.h"
#include "recorder/VirtualRecorderOpen.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillmere::test {

using quillmere::recorder::QueuedEventSink;
using quillmere::recorder::TVrexBurnerPro;

using quillmere::test::OpenVirtualRecorder;

// Waits for the end event of a job started on the burner.
struct EndEvent
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool failed = false;
    std::vector<std::pair<int32_t, bool>> files; // verification: per-file results
    std::thread::id thread;

    void Set(bool f)
    {
        std::lock_guard lock(mutex);
        failed = f;
        done = true;
        thread = std::this_thread::get_id();
        changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this] { return done; });
    }
    // Runs the sink's calls until the event came, at most a minute.
    bool RunUntilDone(QueuedEventSink& sink)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline)
            sink.WaitAndRun(std::chrono::milliseconds(100));
        return done;
    }
};

// The children of root as the compilation, laid out.
inline void Compile(TVrexBurnerPro& burner, const std::filesystem::path& root)
{
    burner.ClearCompilation();
    for (const auto& child : std::filesystem::directory_iterator(root)) {
        const auto name = quillmere::image::Utf8ToUtf16(child.path().filename().string());
        ASSERT_NE(burner.InsertFile(u"\\", child.path().string(), u"", name), nullptr);
    }
    ASSERT_GT(burner.PrepareImage(), 0u);
}

} // namespace quillmere::test

// Engine call-backs reach the GUI thread, always later than the call that posted them, in
// posting order; the job state tells a late event of an ended job from the running one.

#include "GuiTestSupport.h"
#include "JobState.h"
#include "QtEventSink.h"
#include "audio/CueBurner.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace quillmere;

TEST(QtEventSink, QueuesEveryCallToTheGuiThreadInOrder)
{
    QtEventSink sink;
    std::vector<int> order;
    std::vector<bool> onGuiThread;
    const auto record = [&](int n) {
        return [&, n] {
            order.push_back(n);
            onGuiThread.push_back(QThread::currentThread() == sink.thread());
        };
    };
    sink.Post(recorder::RecorderEventKind::WriteDone, record(1));
    EXPECT_TRUE(order.empty()); // never run inside the posting call, even on the GUI thread
    std::thread worker([&] {
        sink.Post(recorder::RecorderEventKind::VerifyDone, record(2));
        sink.Queue(record(3));
    });
    worker.join();
    sink.Queue([] { throw std::runtime_error("a failing handler"); });
    sink.Queue(record(4));
    ASSERT_TRUE(test::WaitUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(onGuiThread, (std::vector<bool>(4, true)));
}

TEST(QtEventSink, HandsTheAudioWriteDoneOver)
{
    QtEventSink sink;
    audio::TCueBurner burner;
    std::string received;
    bool onGuiThread = false;
    HandOverCueWriteDone(burner, sink, [&](const std::string& error) {
        received = error;
        onGuiThread = QThread::currentThread() == sink.thread();
    });
    std::thread writer([&] { burner.OnWriteDone("WRITER ERROR"); });
    writer.join();
    ASSERT_TRUE(test::WaitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, "WRITER ERROR");
    EXPECT_TRUE(onGuiThread);
}

TEST(JobState, OneJobAtATimeAndLateEventsAreRecognised)
{
    JobState job;
    int changes = 0;
    QObject::connect(&job, &JobState::busyChanged, [&](bool) { ++changes; });
    const JobState::Token first = job.Begin(JobKind::DataRecording);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(job.Busy());
    EXPECT_EQ(job.Begin(JobKind::Erase), 0u); // no second job
    job.Context().errorText = QStringLiteral("kept until the next job");
    job.ChangeKind(first, JobKind::Verification);
    EXPECT_EQ(job.Kind(), JobKind::Verification);
    EXPECT_TRUE(job.End(first));
    EXPECT_FALSE(job.End(first));

    const JobState::Token second = job.Begin(JobKind::Erase);
    EXPECT_NE(second, first);
    EXPECT_TRUE(job.Context().errorText.isEmpty());
    EXPECT_FALSE(job.IsCurrent(first)); // the first job's late event is ignored
    EXPECT_FALSE(job.End(first));
    EXPECT_TRUE(job.Busy());
    EXPECT_EQ(changes, 3);
}

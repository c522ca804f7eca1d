// The recorder component in this process on the virtual recorder's library: the failure paths
// of a job and the event delivery, which the command line cannot show from outside.

#include "ComponentHarness.h"
#include "RecorderHarness.h"
#include "drive/DriveLayerSetup.h"
#include "image/TextCodec.h"
#include "recorder/VrexBurnerPro.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using quillmere::recorder::QueuedEventSink;
using quillmere::recorder::TVrexBurnerPro;
using quillmere::test::Compile;
using quillmere::test::EndEvent;
using quillmere::test::OpenVirtualRecorder;
using quillmere::test::RecorderHarness;

namespace {

// Runs one verification to its end; the per-file results by file name.
std::map<std::string, bool> Verify(TVrexBurnerPro& burner, QueuedEventSink& sink, bool& failed)
{
    EndEvent end;
    burner.OnVerifyDone = [&](TVrexBurnerPro*, uint8_t, int32_t fileId, bool bad) {
        if (fileId < 0)
            end.Set(bad);
        else
            end.files.emplace_back(fileId, bad);
    };
    EXPECT_TRUE(burner.VerifyDisc());
    EXPECT_TRUE(end.RunUntilDone(sink));
    burner.WaitForJob();
    failed = end.failed;
    std::map<std::string, bool> byName;
    for (const auto& [index, bad] : end.files)
        byName[quillmere::image::Utf16ToUtf8(burner.FileName(index))] = bad;
    return byName;
}

// Waits (at most a minute) until the recorder has used the fault armed as `armed` in part: its
// line in the recorder's fault file changed.
bool WaitUntilTheFaultFires(const RecorderHarness& h, const std::string& armed)
{
    const auto faults = h.Folder() / "vdrive" / "faults";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (quillmere::test::ReadFile(faults) == armed + "\n") {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Loads a DVD+R and compiles one file of 300,000 bytes on the recorder in this process.
void CompileOneFile(const RecorderHarness& h, TVrexBurnerPro& burner)
{
    ASSERT_TRUE(h.Insert("dvd+r"));
    const auto root = h.Source("src", {{"/a.bin", std::string(300000, 'a')}});
    ASSERT_TRUE(OpenVirtualRecorder(burner));
    Compile(burner, root);
}

// Starts the write of 24 MiB through a 2 MiB queue onto a DVD+R that takes them in about ten
// seconds, and waits (at most a minute) until the reader has filled the queue and waits for room
// (file data leaves one block free).
void StartAPacedWriteAndFillTheQueue(const RecorderHarness& h, TVrexBurnerPro& burner)
{
    ASSERT_TRUE(h.Insert("dvd+r"));
    ASSERT_EQ(h.Cli("vdrive set pacing=2000").status, 0);
    const auto root = h.Source("src", {{"/big.bin", std::string(24 << 20, 'b')}});
    ASSERT_TRUE(OpenVirtualRecorder(burner));
    burner.SetCacheSize(2);
    Compile(burner, root);
    ASSERT_TRUE(burner.WriteDisc());
    auto& engine = burner.Engine();
    std::unique_lock lock(engine.lock);
    ASSERT_TRUE(engine.queueChanged.wait_for(lock, std::chrono::seconds(60), [&] {
        return engine.queuedCount >= engine.capacity - 1;
    }));
}

} // namespace

TEST(RecorderComponent, ASourceDeletedBeforeWritingFailsTheJobNamingIt)
{
    RecorderHarness h("component-missing");
    ASSERT_TRUE(h.Insert("cd-r"));
    const auto root = h.Source("src", {{"/a.txt", "a"}, {"/gone.txt", std::string(5000, 'g')}});
    TVrexBurnerPro burner; // no sink: the handler runs on the worker
    ASSERT_TRUE(OpenVirtualRecorder(burner));
    Compile(burner, root);
    fs::remove(root / "gone.txt");
    EndEvent end;
    burner.OnWriteDone = [&](TVrexBurnerPro*, uint8_t, bool failed) { end.Set(failed); };
    // The producer fails before its queue is ready, so the job does not start and no end event
    // comes.
    EXPECT_FALSE(burner.WriteDisc());
    burner.WaitForJob();
    EXPECT_FALSE(end.done);
    EXPECT_EQ(burner.Engine().errorCode, 2);
    const std::string text = burner.GetErrorText();
    EXPECT_NE(text.find("Error opening file \\" + (root / "gone.txt").string() + "\\"),
              std::string::npos)
        << text;
    EXPECT_EQ(burner.GetErrorText(), "Unknown/No Error!");
}

TEST(RecorderComponent, AbortWhileTheQueueIsFullEndsTheWriteAsAborted)
{
    RecorderHarness h("component-abort");
    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    EndEvent end;
    burner.OnWriteDone = [&](TVrexBurnerPro*, uint8_t, bool failed) { end.Set(failed); };
    ASSERT_NO_FATAL_FAILURE(StartAPacedWriteAndFillTheQueue(h, burner));
    EXPECT_LT(burner.SectorsWritten(), burner.TotalSectors() / 2);
    burner.Abort();
    ASSERT_TRUE(end.RunUntilDone(sink));
    burner.WaitForJob();
    EXPECT_TRUE(end.failed);
    EXPECT_EQ(end.thread, std::this_thread::get_id()); // delivered through the sink
    EXPECT_EQ(burner.GetErrorText(), "Aborted by user");
    EXPECT_EQ(burner.EngineStatus(), 0);
}

TEST(RecorderComponent, VerificationNamesAChangedFileAndGoesOnPastAMissingOne)
{
    RecorderHarness h("component-verify");
    ASSERT_TRUE(h.Insert("dvd-r"));
    const auto root = h.Source("src", {{"/same.txt", std::string(65536, 's')},
                                       {"/changed.txt", "before"},
                                       {"/missing.txt", "here at first"},
                                       {"/empty.txt", ""}});
    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    ASSERT_TRUE(OpenVirtualRecorder(burner));
    Compile(burner, root);
    EndEvent written;
    burner.OnWriteDone = [&](TVrexBurnerPro*, uint8_t, bool failed) { written.Set(failed); };
    ASSERT_TRUE(burner.WriteDisc());
    ASSERT_TRUE(written.RunUntilDone(sink));
    burner.WaitForJob();
    ASSERT_FALSE(written.failed) << burner.GetErrorText();

    quillmere::test::WriteFile(root / "changed.txt", "after!");
    fs::remove(root / "missing.txt");
    bool failed = false;
    const auto byName = Verify(burner, sink, failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(byName, (std::map<std::string, bool>{{"same.txt", false},
                                                   {"changed.txt", true},
                                                   {"missing.txt", true},
                                                   {"empty.txt", false}}));
    EXPECT_EQ(burner.EngineStatus(), 0);

    // A second verification reads the disc again but keeps the digests of the sources.
    quillmere::test::WriteFile(root / "same.txt", "changed after the first verification");
    EXPECT_FALSE(Verify(burner, sink, failed)["same.txt"]);
}

TEST(RecorderComponent, AnImageFileThatCannotBeWrittenFailsWithTheReason)
{
    RecorderHarness h("component-full");
    const auto root = h.Source("src", {{"/a.bin", std::string(200000, 'a')}});
    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    Compile(burner, root);
    EndEvent end;
    burner.OnWriteDone = [&](TVrexBurnerPro*, uint8_t, bool failed) { end.Set(failed); };
    // /dev/full takes the open and refuses every write with ENOSPC, like a full disk.
    ASSERT_TRUE(burner.SaveImageFile("/dev/full"));
    ASSERT_TRUE(end.RunUntilDone(sink));
    burner.WaitForJob();
    EXPECT_TRUE(end.failed);
    const std::string text = burner.GetErrorText();
    EXPECT_NE(text.find("/dev/full"), std::string::npos) << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;

    EXPECT_FALSE(burner.SaveImageFile((h.Folder() / "no such folder" / "x.iso").string()));
    EXPECT_NE(burner.GetErrorText().find("Error creating file"), std::string::npos);
}

// A refused start (false) is never followed by an end event, whichever way it was refused.
TEST(RecorderComponent, ARefusedStartSendsNoEndEvent)
{
    RecorderHarness h("component-refused");
    ASSERT_TRUE(h.Insert("dvd+r"));
    const auto root = h.Source("src", {{"/a.txt", "a"}, {"/b.txt", "b"}});
    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    ASSERT_TRUE(OpenVirtualRecorder(burner));
    int events = 0;
    burner.OnWriteDone = [&](TVrexBurnerPro*, uint8_t, bool) { ++events; };
    const std::string image = (h.Folder() / "out.iso").string();
    struct Case
    {
        const char* what;
        std::function<bool()> start;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"write without a layout", [&] { return burner.WriteDisc(); }, "Data not prepared"},
        {"image file without a layout", [&] { return burner.SaveImageFile(image); },
         "Data not prepared"},
        {"image file in a missing folder",
         [&] { return burner.SaveImageFile((h.Folder() / "none" / "x.iso").string()); },
         "Error creating file"},
        {"missing image to burn",
         [&] { return burner.BurnImageFile((h.Folder() / "none.iso").string()); },
         "Error opening file"},
        {"write of a source that went",
         [&] {
             Compile(burner, root);
             fs::remove(root / "b.txt");
             return burner.WriteDisc();
         },
         "Error opening file"},
        {"image file of a source that went",
         [&] {
             quillmere::test::WriteFile(root / "b.txt", "b");
             Compile(burner, root);
             fs::remove(root / "b.txt");
             return burner.SaveImageFile(image);
         },
         "Error opening file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        burner.ClearCompilation();
        EXPECT_FALSE(c.start());
        burner.WaitForJob();
        sink.RunPending();
        EXPECT_EQ(events, 0);
        EXPECT_NE(burner.GetErrorText().find(c.text), std::string::npos);
        EXPECT_EQ(burner.EngineStatus(), 0);
    }
}

// With no sink the end handler runs on the worker, and it may start the next job there: the
// worker is not joined from itself and the engine lock is free by then.
TEST(RecorderComponent, AnEndHandlerOnTheWorkerStartsTheNextJob)
{
    RecorderHarness h("component-chain");
    ASSERT_TRUE(h.Insert("dvd+r"));
    const auto root = h.Source("src", {{"/a.bin", std::string(300000, 'a')}, {"/b.txt", "b"}});
    TVrexBurnerPro burner; // no sink
    ASSERT_TRUE(OpenVirtualRecorder(burner));
    Compile(burner, root);
    const fs::path first = h.Folder() / "first.iso";
    const fs::path second = h.Folder() / "second.iso";
    EndEvent end;
    std::vector<bool> results;
    bool secondStarted = false;
    // disc, then image file, then image file again: both kinds of worker start a job.
    int step = 0;
    burner.OnWriteDone = [&](TVrexBurnerPro* sender, uint8_t, bool failed) {
        results.push_back(failed);
        ++step;
        if (step == 1)
            secondStarted = sender->SaveImageFile(first.string());
        else if (step == 2)
            secondStarted = sender->SaveImageFile(second.string()) && secondStarted;
        else
            end.Set(failed);
    };
    ASSERT_TRUE(burner.WriteDisc());
    ASSERT_TRUE(end.Wait());
    burner.WaitForJob();
    EXPECT_TRUE(secondStarted);
    EXPECT_EQ(results, (std::vector<bool>{false, false, false}));
    const uint64_t bytes = uint64_t(burner.TotalSectors()) * 2048;
    EXPECT_EQ(fs::file_size(first), bytes);
    EXPECT_EQ(fs::file_size(second), bytes);
    EXPECT_EQ(quillmere::test::ReadFile(first), quillmere::test::ReadFile(second));
}

namespace {

// Runs one write job to its end; false when it failed.
bool Write(TVrexBurnerPro& burner, QueuedEventSink& sink)
{
    EndEvent end;
    burner.OnWriteDone = [&](TVrexBurnerPro*, uint8_t, bool failed) { end.Set(failed); };
    if (!burner.WriteDisc())
        return false;
    if (!end.RunUntilDone(sink))
        return false;
    burner.WaitForJob();
    return !end.failed;
}

} // namespace

TEST(RecorderComponent, AnImportedFileNeverReplacesTheCompilationsNewerOne)
{
    // The window program's setting: "replace file" on.
    RecorderHarness h("component-replace");
    ASSERT_TRUE(h.Insert("dvd+r"));
    const auto first = h.Source("one", {{"/report.txt", "v1-old"}, {"/kept.txt", "kept"}});
    ASSERT_EQ(h.Cli("burn" + quillmere::test::Contents(first)).status, 0);

    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    ASSERT_TRUE(OpenVirtualRecorder(burner));
    burner.SetReplaceFile(true);
    burner.ClearCompilation();
    const auto second = h.Source("two", {{"/report.txt", "v2-new-version"}});
    ASSERT_NE(burner.InsertFile(u"\\", (second / "report.txt").string(), u"", u"report.txt"),
              nullptr);
    EXPECT_EQ(burner.ImportSession(0, "\\"), 1);
    ASSERT_GT(burner.PrepareImage(), 0u);
    ASSERT_TRUE(Write(burner, sink)) << burner.GetErrorText();
    EXPECT_EQ(h.DiscFiles(), (std::map<std::string, std::string>{{"/report.txt", "v2-new-version"},
                                                                 {"/kept.txt", "kept"}}));
}

TEST(RecorderComponent, VerificationWaitsForADriveThatIsBecomingReady)
{
    RecorderHarness h("component-verify-ready");
    ASSERT_TRUE(h.Insert("dvd+r"));
    const auto root = h.Source("src", {{"/a.bin", std::string(300000, 'a')}, {"/b.txt", "b"}});
    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    ASSERT_TRUE(OpenVirtualRecorder(burner));
    Compile(burner, root);
    ASSERT_TRUE(Write(burner, sink)) << burner.GetErrorText();
    // As after the reload that ends a write: not ready for a while.
    ASSERT_EQ(h.Cli("vdrive fault not-ready:1s").status, 0);
    bool failed = true;
    const auto byName = Verify(burner, sink, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(byName, (std::map<std::string, bool>{{"a.bin", false}, {"b.txt", false}}));
}

TEST(RecorderComponent, VerificationComparesEveryByteAcrossReadPiecesAndSkipsPastABadSector)
{
    // Sizes around the 64 KiB reads and the 1 MiB hand-overs between the reading and the
    // digesting threads, and enough small files for the readers to run ahead of the digests.
    RecorderHarness h("component-verify-pieces");
    ASSERT_TRUE(h.Insert("dvd+r"));
    std::map<std::string, std::string> files;
    std::mt19937 random(26);
    const auto bytes = [&](size_t size) {
        std::string text(size, '\0');
        for (char& c : text)
            c = char(random());
        return text;
    };
    const size_t sizes[] = {1 << 20, (1 << 20) + 1, (2 << 20) + 2047, 65535, 65537, 2049};
    for (size_t i = 0; i < std::size(sizes); ++i)
        files["/piece" + std::to_string(i) + ".bin"] = bytes(sizes[i]);
    for (int i = 0; i < 40; ++i)
        files["/note" + std::to_string(i) + ".txt"] = bytes(1 + random() % 5000);
    files["/unreadable.bin"] = bytes(3 << 20);
    const auto root = h.Source("src", files);
    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    ASSERT_TRUE(OpenVirtualRecorder(burner));
    Compile(burner, root);
    ASSERT_TRUE(Write(burner, sink)) << burner.GetErrorText();

    // One byte changed past the first hand-over, in the second half of a file; one sector in
    // the second hand-over of another file that the drive cannot read.
    std::string changed = files["/piece2.bin"];
    changed[changed.size() - 3] ^= 1;
    quillmere::test::WriteFile(root / "piece2.bin", changed);
    const auto& s = burner.Engine();
    uint32_t badSector = 0;
    for (const auto& entry : s.fileTable)
        if (entry->SourcePath() == (root / "unreadable.bin").string())
            badSector = entry->dataAddress + s.dataAreaStart + s.startAddress + 600;
    ASSERT_NE(badSector, 0u);
    ASSERT_EQ(h.Cli("vdrive fault read:" + std::to_string(badSector)).status, 0);

    bool failed = false;
    const auto byName = Verify(burner, sink, failed);
    EXPECT_TRUE(failed);
    ASSERT_EQ(byName.size(), files.size());
    for (const auto& [name, bad] : byName)
        EXPECT_EQ(bad, name == "piece2.bin" || name == "unreadable.bin") << name;
    EXPECT_EQ(burner.VerifiedSectors(), burner.VerifyTotalSectors());
}

TEST(RecorderComponent, AnAbortDuringVerificationGivesNoResultForTheFileBeingRead)
{
    RecorderHarness h("component-verify-abort");
    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    ASSERT_NO_FATAL_FAILURE(CompileOneFile(h, burner));
    ASSERT_TRUE(Write(burner, sink)) << burner.GetErrorText();
    // The read waits while the drive is not ready; the abort comes during the wait, once the
    // drive has answered NOT READY.
    ASSERT_EQ(h.Cli("vdrive fault not-ready:4000").status, 0);
    EndEvent end;
    burner.OnVerifyDone = [&](TVrexBurnerPro*, uint8_t, int32_t fileId, bool bad) {
        if (fileId < 0)
            end.Set(bad);
        else
            end.files.emplace_back(fileId, bad);
    };
    ASSERT_TRUE(burner.VerifyDisc());
    ASSERT_TRUE(WaitUntilTheFaultFires(h, "not-ready:4000"));
    burner.Abort();
    ASSERT_TRUE(end.RunUntilDone(sink));
    burner.WaitForJob();
    EXPECT_TRUE(end.files.empty());
    EXPECT_EQ(burner.GetErrorText(), "Aborted by user");
}

namespace {

// An empty session (one cluster of zeros, no file system) at the next writable address, sent
// straight to the drive: hundreds of them take a few seconds.
bool AppendEmptySession(quillmere::drive::TSCSIDevice& d)
{
    if (!d.ReadDiscInformation(64))
        return false;
    const uint16_t track = d.DiscInfo.LastTrackInLastSession();
    if (!d.ReadTrackInformation(track) || !d.TrackInfo.NextWritableValid())
        return false;
    std::vector<uint8_t> zeros(32 * 2048);
    return d.Write10(d.TrackInfo.NextWritableAddress, 32, uint32_t(zeros.size()), zeros) &&
           d.CloseTrackSessionRaw(false, 1, 0, uint8_t(track >> 8), uint8_t(track & 0xFF)) &&
           d.CloseTrackSessionRaw(false, 2, 0, 0, 0);
}

} // namespace

TEST(RecorderComponent, TheLastOfMoreThan255SessionsIsImported)
{
    RecorderHarness h("component-many-sessions");
    ASSERT_TRUE(h.Insert("bd-r"));
    const auto first = h.Source("one", {{"/first.txt", "session 1"}});
    ASSERT_EQ(h.Cli("burn" + quillmere::test::Contents(first)).status, 0);
    {
        TVrexBurnerPro raw;
        ASSERT_TRUE(OpenVirtualRecorder(raw));
        for (int i = 2; i < 300; ++i)
            ASSERT_TRUE(AppendEmptySession(raw.Device())) << "session " << i;
        EXPECT_EQ(raw.GetSessionCount(), 299);
    }
    const auto last = h.Source("last", {{"/last.txt", "session 300"}});
    const auto burn = h.Cli("burn --import-last" + quillmere::test::Contents(last));
    ASSERT_EQ(burn.status, 0) << burn.output;

    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    ASSERT_TRUE(OpenVirtualRecorder(burner));
    EXPECT_EQ(burner.GetSessionCount(), 300);
    burner.ClearCompilation();
    EXPECT_EQ(burner.ImportSession(0, "\\"), 300);
    std::set<std::u16string> names;
    for (int32_t i = 0; i < burner.FileCount(); ++i)
        names.insert(burner.FileName(i));
    EXPECT_EQ(names, (std::set<std::u16string>{u"first.txt", u"last.txt"}));
    EXPECT_EQ(h.DiscFiles(), (std::map<std::string, std::string>{{"/first.txt", "session 1"},
                                                                 {"/last.txt", "session 300"}}));
}

TEST(RecorderComponent, AnAbortEndsTheRetriesOfADriveThatStaysBusy)
{
    RecorderHarness h("component-busy-abort");
    QueuedEventSink sink;
    TVrexBurnerPro burner(&sink);
    ASSERT_NO_FATAL_FAILURE(CompileOneFile(h, burner));
    // Every write is answered "not ready, buffer full": the writer tries again and again.
    ASSERT_EQ(h.Cli("vdrive fault buffer-full:6000").status, 0);
    EndEvent end;
    burner.OnWriteDone = [&](TVrexBurnerPro*, uint8_t, bool failed) { end.Set(failed); };
    ASSERT_TRUE(burner.WriteDisc());
    ASSERT_TRUE(WaitUntilTheFaultFires(h, "buffer-full:6000"));
    burner.Abort();
    ASSERT_TRUE(end.RunUntilDone(sink));
    burner.WaitForJob();
    EXPECT_TRUE(end.failed);
    EXPECT_EQ(burner.GetErrorText(), "Aborted by user");
    // The writer stopped trying at the abort, long before its 5,000 tries were used up.
    const std::string left = quillmere::test::ReadFile(h.Folder() / "vdrive" / "faults");
    ASSERT_TRUE(left.starts_with("buffer-full:")) << left;
    EXPECT_GT(std::stol(left.substr(12)), 6000 - 5000) << left;
}

TEST(RecorderComponent, FreeingTheRecorderDuringAJobEndsTheJobFirst)
{
    RecorderHarness h("component-freed");
    QueuedEventSink sink;
    {
        TVrexBurnerPro burner(&sink);
        ASSERT_NO_FATAL_FAILURE(StartAPacedWriteAndFillTheQueue(h, burner));
        // The writer is in the middle of the data when the recorder goes.
    }
    // The job ended with the recorder: the drive is free for the next one.
    const auto status = h.Cli("vdrive status");
    EXPECT_EQ(status.status, 0) << status.output;
    const auto burn = h.Cli("burn" + quillmere::test::Contents(h.Source("two", {{"/b.txt", "b"}})));
    EXPECT_EQ(burn.status, 0) << burn.output;
}

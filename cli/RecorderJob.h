#pragma once
// What the recording commands (burn, burn-image, erase) share: Ctrl+C turned into Abort, the
// exclusive hold of a real drive with sleep inhibited, and the loop that shows progress while
// the recorder's job runs and its events arrive.

#include "CommandRegistry.h"
#include "DriveSelection.h"
#include "VirtualRecorderHold.h"
#include "drive/MediaType.h"
#include "drive/SenseText.h"
#include "image/TextCodec.h"
#include "recorder/DriveGuard.h"
#include "recorder/ProgressLine.h"
#include "recorder/VrexBurnerPro.h"
#include "vdrive/VirtualRecorder.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace quillmere::cli {

inline volatile std::sig_atomic_t g_recorderInterrupted = 0;

inline void InstallRecorderInterruptHandler()
{
    struct sigaction action
    {
    };
    action.sa_handler = [](int) { g_recorderInterrupted = 1; };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

inline void Tell(const char* command, const std::string& text)
{
    std::fprintf(stderr, "quillmere-cli %s: %s\n", command, text.c_str());
}

// The selected drive is the virtual recorder (reached through its library).
inline bool IsVirtualRecorder(const drive::TSCSIDevice& device)
{
    if (device.PassThroughMode || device.CurrentIndex < 0 ||
        size_t(device.CurrentIndex) >= device.Drives.size())
        return false;
    const drive::TDriveEntry& entry = device.Drives[size_t(device.CurrentIndex)];
    return entry.Vendor == vdrive::VirtualRecorder::kVendor &&
           entry.Product == vdrive::VirtualRecorder::kProduct;
}

// The drive is held exclusively while the job runs: a real drive by an exclusive open (after
// unmounting, with sleep inhibited), the virtual recorder by the lock on its folder. False with
// a message when it cannot be, for instance while another job holds it.
inline bool HoldRealDrive(recorder::TVrexBurnerPro& burner, const char* command,
                          const std::string& why, std::unique_ptr<recorder::DriveGuard>& hold)
{
    drive::TSCSIDevice& device = burner.Device();
    if (IsVirtualRecorder(device)) {
        auto guard = HoldVirtualRecorder();
        if (!guard) {
            Tell(command, guard.GetError().message);
            return false;
        }
        hold = std::move(guard.Value());
        return true;
    }
    if (!device.PassThroughMode || device.CurrentLetter.empty() || device.CurrentLetter == "?")
        return true;
    auto guard =
        recorder::DriveGuard::Acquire("/dev/" + device.CurrentLetter, why,
                                      [command](const std::string& text) { Tell(command, text); });
    if (!guard) {
        Tell(command, guard.GetError().message);
        return false;
    }
    hold = std::move(guard.Value());
    return true;
}

// Shows progress on stderr: one line redrawn in place on a terminal, a line every few seconds
// otherwise.
class ProgressPrinter
{
public:
    ProgressPrinter() : m_terminal(isatty(STDERR_FILENO) == 1) {}
    ~ProgressPrinter() { Finish(); }

    void Show(const std::string& line)
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_terminal) {
            std::fprintf(stderr, "\r%s\033[K", line.c_str());
            m_open = true;
        } else if (now - m_lastLine >= std::chrono::seconds(2)) {
            std::fprintf(stderr, "%s\n", line.c_str());
            m_lastLine = now;
        }
        std::fflush(stderr);
    }
    void Finish()
    {
        if (m_open)
            std::fprintf(stderr, "\n");
        m_open = false;
    }

private:
    bool m_terminal;
    bool m_open = false;
    std::chrono::steady_clock::time_point m_lastLine{};
};

// Runs the event loop of one job until `done` turns true: drains the sink, turns Ctrl+C into
// one Abort, and asks `snapshot` for the progress to show every third of a second. The
// recorder's measured speed is the one up to its previous sample: the job's first line has
// none yet.
inline void RunJobLoop(recorder::TVrexBurnerPro& burner, recorder::QueuedEventSink& sink,
                       const bool& done,
                       const std::function<recorder::ProgressSnapshot()>& snapshot, bool& aborted)
{
    ProgressPrinter printer;
    bool firstLine = true;
    while (!done) {
        sink.WaitAndRun(std::chrono::milliseconds(333));
        if (g_recorderInterrupted && !aborted) {
            aborted = true;
            printer.Finish();
            std::fprintf(stderr, "Aborting...\n");
            burner.Abort();
        }
        if (!done && snapshot) {
            recorder::ProgressSnapshot progress = snapshot();
            progress.speedMeasured = !std::exchange(firstLine, false);
            printer.Show(recorder::FormatProgressLine(progress));
        }
    }
    printer.Finish();
}

// Opens the drive the options name, holds it for the job (see HoldRealDrive), waits while it
// is becoming ready and checks that it holds a disc; false with a message.
inline bool OpenDriveWithDisc(recorder::TVrexBurnerPro& burner, const char* command,
                              const DriveOptions& options, const std::string& why,
                              std::unique_ptr<recorder::DriveGuard>& hold,
                              drive::TMediaType& medium)
{
    if (!OpenSelectedDrive(burner.Device(), options) ||
        !HoldRealDrive(burner, command, why, hold))
        return false;
    burner.WaitUntilReady();
    medium = burner.MediumType();
    if (medium != drive::MediaNone)
        return true;
    if (IsVirtualRecorder(burner.Device())) {
        // A damaged state file reads as "no medium" to a host: name the damage instead.
        auto opened = vdrive::VirtualRecorder::Open(vdrive::VirtualRecorder::DefaultFolder());
        if (!opened) {
            Tell(command, opened.GetError().message);
            return false;
        }
        if (auto state = (*opened)->Snapshot(); !state) {
            Tell(command, state.GetError().message);
            return false;
        }
    }
    const drive::TSCSIDevice& device = burner.Device();
    if (device.LastSense[12] != 0 && device.LastSense[12] != 0x3A) {
        Tell(command, "the drive cannot use the disc: " +
                          drive::SenseKeyText(device.LastSense.data()) + ", " +
                          drive::AscTextOrNumbers(device.LastSense[12], device.LastSense[13]));
        return false;
    }
    Tell(command, "there is no disc in the drive (or the drive cannot tell what it is)");
    return false;
}

// The drive's medium can take a recording; false with a message.
inline bool CheckWritable(recorder::TVrexBurnerPro& burner, const char* command,
                          drive::TMediaType medium)
{
    if (burner.IsDiscWritable())
        return true;
    Tell(command, std::string("the ") + drive::MediaTypeName(medium) +
                      " in the drive cannot be written (it is complete or not recordable)");
    return false;
}

// "not enough room" with both sizes, or true when the sectors fit (or overburning is allowed).
inline bool CheckRoom(recorder::TVrexBurnerPro& burner, const char* command, const char* what,
                      uint64_t sectors, bool overburn)
{
    const uint32_t free = burner.GetFreeBlocks();
    if (sectors <= free || overburn)
        return true;
    char text[240];
    std::snprintf(text, sizeof text,
                  "not enough room on the disc: the %s needs %llu sectors (%.1f MB), the disc has "
                  "%u free (%.1f MB); nothing was written",
                  what, static_cast<unsigned long long>(sectors), sectors * 2048.0 / 1048576, free,
                  free * 2048.0 / 1048576);
    Tell(command, text);
    return false;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Progress of a write job as the recorder reports it.
inline recorder::ProgressSnapshot WriteProgress(recorder::TVrexBurnerPro& burner,
                                                std::chrono::steady_clock::time_point start,
                                                drive::TMediaType medium, bool withFile)
{
    recorder::ProgressSnapshot p;
    p.elapsedSeconds = SecondsSince(start);
    p.doneSectors = burner.SectorsWritten();
    p.totalSectors = burner.TotalSectors();
    p.speedKBps = burner.MeasuredWriteSpeed();
    p.oneXKBps = drive::SpeedFactorKBps(medium);
    p.driveBufferSize = burner.BufferSize();
    p.driveBufferUsed = burner.BufferFill();
    p.softwareBufferFill = burner.CacheFill();
    p.softwareBufferSize = burner.CacheCapacity();
    if (withFile && burner.WritingFileIndex() >= 0)
        p.currentFile = image::Utf16ToUtf8(burner.FileName(burner.WritingFileIndex()));
    return p;
}

// Starts a write job with startJob (WriteDisc, BurnImageFile) and runs it to its end with
// progress on stderr; returns the exit status.
inline int RunWriteJob(recorder::TVrexBurnerPro& burner, recorder::QueuedEventSink& sink,
                       const char* command, drive::TMediaType medium, bool withFile, bool& aborted,
                       const std::function<bool()>& startJob)
{
    bool done = false;
    bool failed = false;
    // Set before the start: the worker takes its copy of the handler when it ends.
    burner.OnWriteDone = [&](recorder::TVrexBurnerPro*, uint8_t, bool writeFailed) {
        failed = writeFailed;
        done = true;
    };
    const auto start = std::chrono::steady_clock::now();
    if (!startJob()) {
        sink.RunPending();
        burner.OnWriteDone = nullptr;
        const bool wasAborted = burner.Engine().errorCode == image::kErrorAborted;
        Tell(command, "the write did not start: " + burner.GetErrorText());
        return wasAborted ? kExitAborted : kExitFailed;
    }
    RunJobLoop(
        burner, sink, done, [&] { return WriteProgress(burner, start, medium, withFile); },
        aborted);
    burner.WaitForJob();
    burner.OnWriteDone = nullptr;
    if (failed) {
        const bool wasAborted = burner.Engine().errorCode == image::kErrorAborted;
        Tell(command,
             std::string(wasAborted ? "aborted: " : "writing failed: ") + burner.GetErrorText());
        return wasAborted ? kExitAborted : kExitFailed;
    }
    std::fprintf(stderr, "Written: %u sectors in %s\n", burner.SectorsWritten(),
                 recorder::FormatDuration(SecondsSince(start)).c_str());
    return kExitOk;
}

// KB/s for a speed factor on the loaded medium; 0 (the drive's maximum) for no factor.
inline uint16_t SpeedKBpsFor(double factor, uint8_t mediumType)
{
    if (factor <= 0)
        return 0;
    const double kbps = std::round(factor * drive::SpeedFactorKBps(mediumType));
    return uint16_t(std::min(kbps, 65534.0));
}

} // namespace quillmere::cli

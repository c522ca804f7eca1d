// quillmere-cli burn: records files and folders on the disc in the drive the way the window
// program's Burn does: the compilation is built, an earlier session imported when asked, laid
// out, checked against the free space, written, and verified when asked.

#include "OptionHelp.h"
#include "RecorderJob.h"
#include "drive/OpenSession.h"
#include "image/CompilationTree.h"
#include "image/FolderWalk.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace quillmere::cli {
namespace {

// DVD+R, DVD+RW, DVD-RAM and BD have no test write (MMC-5: the Test Write bit is defined for
// CD and DVD-R/-RW only); a drive would record for real or refuse halfway.
bool HasTestWrite(drive::TMediaType medium)
{
    switch (medium) {
    case drive::MediaDvdPlusR:
    case drive::MediaDvdPlusRDl:
    case drive::MediaDvdPlusRw:
    case drive::MediaDvdRam:
    case drive::MediaBdRSequential:
    case drive::MediaBdRRandom:
    case drive::MediaBdRe:
        return false;
    default:
        return true;
    }
}

constexpr const char* kName = "burn";

struct BurnOptions
{
    DriveOptions drive;
    std::string volume; // empty: "Disc DDMMYY" of today
    bool joliet = true;
    bool iso9660v1999 = false;
    bool udf = false;
    bool excludeHidden = false;
    bool rockRidge = true; // as Linux peers do
    bool rationalRock = false;
    bool keepLinks = false;
    std::string boot;
    int importSession = -1; // -1 none, 0 the last
    bool finalize = false;
    bool test = false;
    // 0 means --speed was not given; the parser accepts nothing below 0.5, so the two cases cannot
    // be confused.
    double speed = 0;
    uint32_t cacheMegabytes = 32;
    bool verify = false;
    bool eject = false;
    bool overburn = false;
    std::vector<std::string> paths;
};

// Returns the exit status so that Parse can report a mistake and leave in one statement.
int Usage(const std::string& message)
{
    Tell(kName, message);
    return kExitUsage;
}

// strtod stops at the first character it cannot use, so "4x" leaves end on the x and is refused.
// Empty text needs its own test, because end then points at the terminator as well. "nan" fails
// the range comparisons.
bool ParseNumber(const std::string& text, double low, double high, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
}

int Parse(std::vector<std::string> arguments, BurnOptions& o)
{
    if (!ParseDriveOptions(arguments, o.drive))
        return kExitUsage;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size())
                return false;
            out = arguments[++i];
            return true;
        };
        std::string text;
        double number = 0;
        if (optionsEnded || a.empty() || a[0] != '-') {
            o.paths.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--volume") {
            if (!value(o.volume))
                return Usage("--volume needs a name");
        } else if (a == "--joliet" || a == "--no-joliet") {
            o.joliet = a == "--joliet";
        } else if (a == "--iso9660-1999" || a == "--no-iso9660-1999") {
            o.iso9660v1999 = a == "--iso9660-1999";
        } else if (a == "--udf" || a == "--no-udf") {
            o.udf = a == "--udf";
        } else if (a == "--exclude-hidden") {
            o.excludeHidden = true;
        } else if (a == "--rock-ridge" || a == "--no-rock-ridge") {
            o.rockRidge = a == "--rock-ridge";
        } else if (a == "--rational-rock") {
            o.rockRidge = true;
            o.rationalRock = true;
        } else if (a == "--keep-links") {
            o.keepLinks = true;
        } else if (a == "--boot") {
            if (!value(o.boot))
                return Usage("--boot needs an image file");
        } else if (a == "--import-last") {
            o.importSession = 0;
        } else if (a == "--import-session") {
            if (!value(text) || !ParseNumber(text, 1, 65535, number) || number != std::floor(number))
                return Usage("--import-session takes a session number from 1 to 65535");
            o.importSession = int(number);
        } else if (a == "--finalize") {
            o.finalize = true;
        } else if (a == "--test") {
            o.test = true;
        } else if (a == "--speed") {
            if (!value(text) || !ParseNumber(text, 0.5, 100, o.speed))
                return Usage("--speed takes a speed factor such as 4 or 2.4");
        } else if (a == "--cache-mb") {
            if (!value(text) || !ParseNumber(text, 2, 625, number) || number != std::floor(number))
                return Usage("--cache-mb takes a whole number of MiB from 2 to 625");
            o.cacheMegabytes = uint32_t(number);
        } else if (a == "--verify") {
            o.verify = true;
        } else if (a == "--eject") {
            o.eject = true;
        } else if (a == "--overburn") {
            o.overburn = true;
        } else {
            return Usage("unknown option " + a);
        }
    }
    if (o.paths.empty())
        return Usage("nothing to burn: give one or more files or folders");
    if (image::Utf8ToUtf16(o.volume).size() > 32)
        return Usage("the volume name holds at most 32 characters");
    return kExitOk;
}

int RunBurn(std::vector<std::string> arguments)
{
    BurnOptions o;
    if (const int status = Parse(std::move(arguments), o); status != kExitOk)
        return status;

    recorder::QueuedEventSink sink;
    recorder::TVrexBurnerPro burner(&sink);
    drive::TMediaType medium = drive::MediaNone;
    std::unique_ptr<recorder::DriveGuard> hold;
    if (!OpenDriveWithDisc(burner, kName, o.drive, "Writing a disc", hold, medium) ||
        !CheckWritable(burner, kName, medium))
        return kExitFailed;
    if (o.test && !HasTestWrite(medium)) {
        Tell(kName, std::string("a ") + drive::MediaTypeName(medium) +
                        " has no test write (CD and DVD-R/-RW media do); nothing was written");
        return kExitFailed;
    }
    std::string closing;
    if (!burner.CloseIncompleteSession(closing)) {
        Tell(kName, closing);
        return kExitFailed;
    }
    if (!closing.empty() && !burner.IsDiscWritable()) {
        // A session cut off before its end closes the disc when it is closed.
        Tell(kName,
             drive::OpenSessionOutcome{drive::OpenSessionOutcome::Result::Closed}.Note(false));
        return kExitFailed;
    }
    if (!closing.empty())
        Tell(kName, closing);

    burner.SetJolietFileSystem(o.joliet);
    burner.SetISO9660v1999FS(o.iso9660v1999);
    burner.SetUDFBridge(o.udf);
    burner.SetTestWrite(o.test);
    burner.SetFinalizeDisc(o.finalize);
    burner.SetCacheSize(o.cacheMegabytes);
    if (o.speed > 0)
        burner.SetSpeeds(0, SpeedKBpsFor(o.speed, medium));

    burner.ClearCompilation();
    burner.Engine().rockRidge = o.rockRidge;
    burner.Engine().rationalRock = o.rationalRock;
    image::TFolderWalk walk(burner.Engine(),
                            image::TFolderWalkOptions{o.excludeHidden, o.keepLinks && o.rockRidge},
                            [](const std::string& path, const std::string& text) {
                                Tell(kName, path + ": " + text);
                            });
    for (const auto& path : o.paths) {
        if (auto added = walk.Add(u"\\", path); !added) {
            Tell(kName, added.GetError().message);
            return kExitFailed;
        }
    }
    const size_t files = walk.FilesAdded();
    if (o.volume.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "Disc %d%m%y", &local);
        o.volume = text;
    }
    burner.SetVolumeID(o.volume);
    if (!o.boot.empty()) {
        burner.SetBootImage(o.boot);
        if (burner.BootImage() != o.boot) {
            Tell(kName, o.boot + ": not a boot image (a file of 2,048 bytes or a 1.2, 1.44 or "
                                 "2.88 MB floppy image)");
            return kExitFailed;
        }
    }
    if (o.importSession >= 0) {
        const uint16_t used = burner.ImportSession(uint16_t(o.importSession), "\\");
        for (const auto& anomaly : burner.LastImportAnomalies())
            Tell(kName, "import: " + anomaly);
        if (used == 0) {
            if (o.importSession > 0) {
                Tell(kName, "nothing was written");
                return kExitFailed;
            }
        } else {
            std::fprintf(stderr, "Imported session %u: %d entries in the compilation now\n",
                         used, burner.FileCount());
        }
    }

    const uint32_t total = burner.PrepareImage();
    if (total == 0) {
        Tell(kName, "the compilation cannot be laid out: " + burner.Engine().layoutError);
        return kExitFailed;
    }
    if (!CheckRoom(burner, kName, "compilation", total, o.overburn))
        return kExitFailed;

    InstallRecorderInterruptHandler();

    bool aborted = false;
    std::fprintf(stderr, "Writing %zu files, %u sectors (%.1f MB) to the %s%s\n", files, total,
                 total * 2048.0 / 1048576, drive::MediaTypeName(medium),
                 o.test ? " (test write: the laser stays off)" : "");
    int status =
        RunWriteJob(burner, sink, kName, medium, true, aborted, [&] { return burner.WriteDisc(); });
    for (const auto& warning : image::JobWarnings(burner.Engine()))
        Tell(kName, "warning: " + warning);
    if (status != kExitOk)
        return status;
    if (aborted && burner.AbortCameAfterData()) {
        // Ctrl+C came while the session was being closed: it is complete all the same.
        std::fprintf(stderr, "The session was already written when Ctrl+C came; it was closed and "
                             "is complete%s\n",
                     o.verify ? " (verification skipped)" : "");
        if (o.verify)
            status = kExitAborted;
    } else if (o.verify && !o.test) {
        bool verifyDone = false;
        bool verifyFailed = false;
        std::vector<int32_t> failedFiles;
        burner.OnVerifyDone = [&](recorder::TVrexBurnerPro*, uint8_t, int32_t fileId, bool bad) {
            if (fileId < 0) {
                verifyFailed = bad;
                verifyDone = true;
                return;
            }
            std::fprintf(stderr, "  %s %s\n", bad ? "FAILED" : "ok    ",
                         burner.FileSourcePath(fileId).c_str());
            if (bad)
                failedFiles.push_back(fileId);
        };
        std::fprintf(stderr, "Verifying\n");
        const auto verifyStart = std::chrono::steady_clock::now();
        burner.VerifyDisc();
        bool verifyAborted = aborted;
        RunJobLoop(
            burner, sink, verifyDone,
            [&] {
                recorder::ProgressSnapshot p;
                p.elapsedSeconds = SecondsSince(verifyStart);
                p.doneSectors = burner.VerifiedSectors();
                p.totalSectors = burner.VerifyTotalSectors();
                p.speedKBps = burner.MeasuredReadSpeed();
                p.oneXKBps = drive::SpeedFactorKBps(medium);
                p.showBuffers = false;
                p.doneWord = "verified";
                return p;
            },
            verifyAborted);
        burner.WaitForJob();
        if (verifyAborted) {
            Tell(kName, "verification aborted");
            status = kExitAborted;
        } else if (verifyFailed) {
            Tell(kName,
                 "verification failed for " + std::to_string(failedFiles.size()) + " file(s)");
            status = kExitFailed;
        } else {
            std::fprintf(stderr, "Verification passed: %.1f MB in %.3f s\n",
                         burner.VerifiedSectors() * 2048.0 / 1048576, SecondsSince(verifyStart));
        }
    }
    if (o.eject)
        burner.EjectMedium(false);
    // Look at the drive again, as the desktop would after a recording.
    burner.TestUnitReady();
    std::fprintf(stderr, "Disc now: %s, %u session(s)\n", drive::MediaTypeName(burner.MediumType()),
                 burner.GetSessionCount());
    return status;
}

const CommandRegistration kRegistration(
    kName,
    "[--drive N] [--volume NAME] [--joliet|--no-joliet] [--iso9660-1999|--no-iso9660-1999] "
    "[--udf|--no-udf] [--rock-ridge|--no-rock-ridge] [--rational-rock] [--keep-links] "
    "[--exclude-hidden] [--boot IMAGE] [--import-session K | --import-last] [--finalize] [--test] "
    "[--speed X] [--cache-mb N] [--verify] [--eject] [--overburn] PATH...",
    "record files and folders on the disc in the drive (a new session on an appendable disc)",
    RunBurn,
    "Every PATH goes to the root of the disc: a file as a file, a folder with everything below\n"
    "it. Hidden files (names beginning with \".\") are recorded; symbolic links are followed.\n" +
        std::string(kDriveOptionsHelp) + kTreeOptionsHelp +
        "  --import-last             keep the files of the disc's last session in the new one\n"
        "  --import-session K        keep the files of session K instead\n"
        "  --finalize                close the disc: no further session can be added\n"
        "  --test                    a test write (CD-R, CD-RW, DVD-R, DVD-RW): nothing is burnt\n"
        "  --speed X                 the write speed as a factor, 0.5 to 100 (default: maximum)\n"
        "  --cache-mb N              the read-ahead queue, 2 to 625 MiB (default 32)\n"
        "  --verify                  read every file back after writing and compare it\n"
        "  --eject                   open the tray at the end\n"
        "  --overburn                write even when the disc seems too small\n" +
        kWriteExitHelp);

} // namespace
} // namespace quillmere::cli

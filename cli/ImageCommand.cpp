// quillmere-cli image: builds an ISO 9660 image (with Joliet and ISO 9660:1999 names) of files
// and folders, the way the application's image flow does, and writes it beside OUT first so that
// a failed job leaves nothing under OUT.

#include "CommandRegistry.h"
#include "OptionHelp.h"
#include "image/CacheThread.h"
#include "image/CompilationTree.h"
#include "image/FolderWalk.h"
#include "image/ImageExtensions.h"
#include "image/ImageFileWriter.h"
#include "image/ImageLayout.h"
#include "image/ImageReservation.h"
#include "image/TextCodec.h"
#include "recorder/VrexBurnerPro.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillmere::cli {

namespace {

using namespace quillmere::image;

volatile std::sig_atomic_t g_interrupted = 0;
volatile std::sig_atomic_t g_jobStarted = 0;
// The temporary image while no job writes it: a stop signal removes it and ends the program.
std::atomic<const char*> g_unstartedOutput{nullptr};

void OnInterrupt(int)
{
    if (!g_jobStarted) {
        if (const char* path = g_unstartedOutput.load())
            ::unlink(path);
        static const char kText[] = "quillmere-cli image: stopped before the image was written\n";
        [[maybe_unused]] const ssize_t told = ::write(STDERR_FILENO, kText, sizeof kText - 1);
        ::_exit(kExitAborted);
    }
    g_interrupted = 1;
}

struct ImageOptions
{
    std::string output;
    std::string volume;
    bool volumeGiven = false;
    bool joliet = true;
    bool iso9660v1999 = true;
    bool udf = false;
    bool excludeHidden = false;
    bool rockRidge = true; // as Linux peers do
    bool rationalRock = false;
    bool keepLinks = false;
    std::string bootImage;
    uint32_t cacheMegabytes = 32;
    std::vector<std::string> paths;
};

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "quillmere-cli image: %s\n", message.c_str());
    std::fprintf(stderr, "usage: quillmere-cli image -o OUT.iso [--volume NAME] "
                         "[--joliet|--no-joliet] [--iso9660-1999|--no-iso9660-1999] "
                         "[--udf|--no-udf] [--rock-ridge|--no-rock-ridge] [--rational-rock] [--keep-links] "
                         "[--exclude-hidden] [--boot IMAGE] [--cache-mb N] PATH...\n");
    return kExitUsage;
}

bool ParseOptions(const std::vector<std::string>& arguments, ImageOptions& options,
                  std::string& error)
{
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.paths.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-o" || argument == "--output") {
            if (!value(options.output))
                return false;
        } else if (argument == "--volume") {
            if (!value(options.volume))
                return false;
            options.volumeGiven = true;
        } else if (argument == "--joliet") {
            options.joliet = true;
        } else if (argument == "--no-joliet") {
            options.joliet = false;
        } else if (argument == "--iso9660-1999") {
            options.iso9660v1999 = true;
        } else if (argument == "--no-iso9660-1999") {
            options.iso9660v1999 = false;
        } else if (argument == "--udf") {
            options.udf = true;
        } else if (argument == "--no-udf") {
            options.udf = false;
        } else if (argument == "--exclude-hidden") {
            options.excludeHidden = true;
        } else if (argument == "--rock-ridge" || argument == "--no-rock-ridge") {
            options.rockRidge = argument == "--rock-ridge";
        } else if (argument == "--rational-rock") {
            options.rockRidge = true;
            options.rationalRock = true;
        } else if (argument == "--keep-links") {
            options.keepLinks = true;
        } else if (argument == "--boot") {
            if (!value(options.bootImage))
                return false;
            if (options.bootImage.empty()) {
                error = "--boot needs the path of a boot image";
                return false;
            }
        } else if (argument == "--cache-mb") {
            std::string text;
            if (!value(text))
                return false;
            char* end = nullptr;
            const unsigned long megabytes = std::strtoul(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || megabytes < 2 || megabytes > 625) {
                error = "--cache-mb takes a whole number of MiB from 2 to 625";
                return false;
            }
            options.cacheMegabytes = uint32_t(megabytes);
        } else {
            error = "unknown option " + argument;
            return false;
        }
    }
    if (options.output.empty()) {
        error = "the output image is missing (-o OUT.iso)";
        return false;
    }
    if (options.paths.empty()) {
        error = "nothing to add: give one or more files or folders";
        return false;
    }
    if (Utf8ToUtf16(options.volume).size() > 32) {
        error = "the volume name holds at most 32 characters";
        return false;
    }
    return true;
}

// Day, month and two-digit year in local time: the 5th of March gives "Disc 0503" and then the
// year, 11 characters in all and well within the limit of 32.
std::string DefaultVolumeName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "Disc %d%m%y", &local);
    return text;
}

// Decimal megabytes of 1,000,000 bytes, whereas --cache-mb counts in MiB.
double Megabytes(uint64_t bytes)
{
    return double(bytes) / 1e6;
}

// The command ends the process once the image is written, and the system takes its memory back
// at once: the tree is left to it rather than freed entry by entry (a tenth of the run on a
// folder of 100,000 files). Builds with the address sanitizer free it, so that their leak check
// still covers the tree.
void LeaveTreeToExit(TEngineState& state)
{
#if !defined(__SANITIZE_ADDRESS__)
    // The entries live in the store's chunks; the file table only points into them.
    [[maybe_unused]] auto* entries = new decltype(state.entries)(std::move(state.entries));
    [[maybe_unused]] auto* files = new decltype(state.fileTable)(std::move(state.fileTable));
    [[maybe_unused]] auto* folders =
        new decltype(state.directoryTableA)(std::move(state.directoryTableA));
    state.directoryTableB.clear();
#else
    (void)state;
#endif
}

class TemporaryOutput
{
public:
    ~TemporaryOutput()
    {
        Close();
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int Create(const std::string& output, std::string& error)
    {
        const size_t slash = output.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
        struct stat info
        {
        };
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            error = "cannot create " + output + ": the folder " + folder + " does not exist";
            return -1;
        }
        if (::stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            error = "cannot create " + output + ": it is a folder";
            return -1;
        }
        std::string pattern =
            (slash == std::string::npos ? "" : folder) + "." + base + ".partXXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            error = "cannot create " + output + ": " + std::strerror(errno);
            return -1;
        }
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        m_path = pattern;
        m_fd = fd;
        return fd;
    }
    const std::string& Path() const { return m_path; }
    bool Commit(const std::string& output, std::string& error)
    {
        if (::rename(m_path.c_str(), output.c_str()) != 0) {
            error = "cannot move the image to " + output + ": " + std::strerror(errno);
            return false;
        }
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
    int m_fd = -1; // open until Close, for the room taken ahead and its end
};

// Ctrl+C, SIGTERM, a closed terminal (SIGHUP) and Ctrl+\\ (SIGQUIT) while the image is made:
// before the job starts they remove the temporary image and end the program at once; during
// the job they end it, and the temporary image is removed as for any failed job.
class StopSignals
{
public:
    explicit StopSignals(const std::string& temporary)
    {
        g_unstartedOutput = temporary.c_str();
        struct sigaction action
        {
        };
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &m_previous[i]);
    }
    ~StopSignals()
    {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &m_previous[i], nullptr);
        g_unstartedOutput = nullptr;
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // From here the job's wait asks g_interrupted.
    void JobStarts()
    {
        g_jobStarted = 1;
        g_unstartedOutput = nullptr;
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction m_previous[std::size(kSignals)]{};
};

int RunImage(const std::vector<std::string>& arguments)
{
    ImageOptions options;
    std::string error;
    if (!ParseOptions(arguments, options, error))
        return UsageError(error);

    // The recorder component writes the image, as the window program's image flow does; it
    // carries the UDF bridge and El Torito writers.
    recorder::TVrexBurnerPro burner;
    TEngineState& state = burner.Engine();
    ClearCompilation(state);
    state.joliet = options.joliet;
    state.iso9660v1999 = options.iso9660v1999;
    state.udfBridge = options.udf;
    state.rockRidge = options.rockRidge;
    state.rationalRock = options.rationalRock;
    if (auto boot = SetBootImage(state, options.bootImage); !boot) {
        std::fprintf(stderr, "quillmere-cli image: %s\n", boot.GetError().message.c_str());
        return kExitFailed;
    }
    SetCacheSize(state, options.cacheMegabytes);
    SetVolumeId(state, Utf8ToUtf16(options.volumeGiven ? options.volume : DefaultVolumeName()));

    TemporaryOutput temporary;
    const int fd = temporary.Create(options.output, error);
    if (fd < 0) {
        std::fprintf(stderr, "quillmere-cli image: %s\n", error.c_str());
        return kExitFailed;
    }
    StopSignals stopSignals(temporary.Path());
    // The file's first part is given its room while the tree is walked and laid out.
    TImageReservation reservation;
    reservation.Start(state, fd);
    TFolderWalk walk(state, TFolderWalkOptions{options.excludeHidden, options.keepLinks && options.rockRidge},
                     [](const std::string& path, const std::string& text) {
                         std::fprintf(stderr, "quillmere-cli image: %s: %s\n", path.c_str(),
                                      text.c_str());
                     });
    for (const auto& path : options.paths) {
        if (auto added = walk.Add(u"\\", path); !added) {
            std::fprintf(stderr, "quillmere-cli image: %s\n", added.GetError().message.c_str());
            return kExitFailed;
        }
    }

    reservation.WalkEnded();
    const auto started = std::chrono::steady_clock::now();
    const bool laidOut = PrepareImage(state) != 0;
    if (!laidOut) {
        std::fprintf(stderr, "quillmere-cli image: the compilation cannot be laid out: %s\n",
                     state.layoutError.c_str());
        return kExitFailed;
    }


    // The component opens the file itself; fd stays open for the reservation and its end.
    std::promise<bool> done;
    auto finished = done.get_future();
    burner.OnWriteDone = [&done](recorder::TVrexBurnerPro*, uint8_t, bool writeFailed) {
        done.set_value(writeFailed);
    };
    stopSignals.JobStarts();
    const bool startedJob = burner.SaveImageFile(temporary.Path());
    const bool terminal = ::isatty(STDERR_FILENO);
    bool failed = true;
    if (startedJob) {
        while (finished.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready) {
            if (g_interrupted)
                AbortJob(state);
            if (!terminal)
                continue;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const uint64_t bytes = uint64_t(state.sectorsWritten) * kSectorSize;
            const int32_t reading = state.readingIndex;
            std::string current;
            if (reading >= 0 && size_t(reading) < state.fileTable.size())
                current = state.fileTable[size_t(reading)]->SourcePath();
            if (current.size() > 40) {
                // Cut at the start of a UTF-8 character, never inside one.
                size_t cut = current.size() - 37;
                while (cut < current.size() && (uint8_t(current[cut]) & 0xC0) == 0x80)
                    ++cut;
                current = "..." + current.substr(cut);
            }
            std::fprintf(stderr, "\r%3u%%  %9.1f MB  %7.1f MB/s  %-40s",
                         unsigned(uint64_t(state.sectorsWritten) * 100 / state.totalSectors),
                         Megabytes(bytes), seconds > 0 ? Megabytes(bytes) / seconds : 0.0,
                         current.c_str());
        }
        failed = finished.get();
        if (terminal)
            std::fprintf(stderr, "\r%*s\r", 76, "");
    }
    burner.WaitForJob();
    reservation.Finish();
    // Room taken past the image's end goes back (a failed image goes as a whole). The image is
    // whole without it; the user learns that the room stays taken.
    if (!failed && ::ftruncate(fd, off_t(uint64_t(state.totalSectors) * kSectorSize)) != 0)
        std::fprintf(stderr,
                     "quillmere-cli image: warning: %s: the room taken ahead past the image's "
                     "end stays taken: %s\n",
                     options.output.c_str(), std::strerror(errno));
    temporary.Close();
    for (const auto& warning : JobWarnings(state))
        std::fprintf(stderr, "quillmere-cli image: warning: %s\n", warning.c_str());

    if (failed) {
        // The text names the file written; the user knows it by the name asked for.
        std::string text = EngineErrorText(state);
        for (size_t at = text.find(temporary.Path()); at != std::string::npos;
             at = text.find(temporary.Path(), at + options.output.size()))
            text.replace(at, temporary.Path().size(), options.output);
        std::fprintf(stderr, "quillmere-cli image: %s not written: %s\n", options.output.c_str(),
                     text.c_str());
        return state.errorCode == kErrorAborted ? kExitAborted : kExitFailed;
    }
    if (!temporary.Commit(options.output, error)) {
        std::fprintf(stderr, "quillmere-cli image: %s\n", error.c_str());
        return kExitFailed;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const uint64_t bytes = uint64_t(state.totalSectors) * kSectorSize;
    std::fprintf(stderr,
                 "quillmere-cli image: wrote %s: %u sectors (%.1f MB), %zu files, %zu folders, "
                 "%.2f s, %.1f MB/s\n",
                 options.output.c_str(), state.totalSectors, Megabytes(bytes), walk.FilesAdded(),
                 walk.FoldersAdded(), seconds, seconds > 0 ? Megabytes(bytes) / seconds : 0.0);
    LeaveTreeToExit(state);
    return kExitOk;
}

const CommandRegistration registration(
    "image",
    "-o OUT.iso [--volume NAME] [--joliet|--no-joliet] [--iso9660-1999|--no-iso9660-1999] "
    "[--udf|--no-udf] [--rock-ridge|--no-rock-ridge] [--rational-rock] [--keep-links] "
    "[--exclude-hidden] [--boot IMAGE] [--cache-mb N] PATH...",
    "build an ISO 9660 image (Joliet and ISO 9660:1999 names, optionally a UDF bridge and a "
    "boot image) of files and folders",
    RunImage,
    "Every PATH goes to the root of the disc: a file as a file, a folder with everything below\n"
    "it. Hidden files (names beginning with \".\") are recorded; symbolic links are followed.\n"
    "  -o, --output OUT.iso      the image to write (written beside it, renamed when complete)\n" +
        std::string(kTreeOptionsHelp) +
        "  --cache-mb N              the read-ahead queue, 2 to 625 MiB (default 32)\n" +
        kWriteExitHelp);

} // namespace

} // namespace quillmere::cli

// quillmere-cli audio [--drive N] [--tao] [--pause-ms N] [--finalize] [--test] [--speed X]
//                     [--cache-mb N] [--opc] [--title T] [--performer P] [--no-cd-text] FILE...
// Records an audio CD, one track per file in the given order, disc-at-once unless --tao.

#include "CommandRegistry.h"
#include "audio/CueBurner.h"
#include "audio/WaveFile.h"
#include "audio/conversion/AudioConverter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace quillmere::cli {

namespace {

using namespace std::chrono_literals;
using audio::TCueBurner;

// Set by the signal handler and not cleared again. The conversion, the progress loop and the
// choice of exit code all look at it.
std::atomic<bool> g_interrupted{false};

// Only stores the flag, because little else is allowed inside a signal handler. The actual
// stopping happens in the code that polls the flag.
extern "C" void OnAudioInterrupt(int)
{
    g_interrupted.store(true);
}

// The member values are the defaults for options that are not given. A drive of -1 makes
// SelectDrive search for a recorder, and the pause of 2000 ms comes to 150 frames.
struct AudioOptions
{
    int drive = -1;
    bool trackAtOnce = false;
    long pauseMs = 2000;
    bool finalize = false;
    bool test = false;
    double speed = 0; // 0: the drive's maximum
    long cacheMb = 4;
    bool opc = false;
    bool cdText = true;
    bool internalFirst = true;
    std::string aspiLibrary;
    std::string title;
    std::string performer;
    std::vector<std::string> files;
};

// The format goes to fprintf with two strings, so it may hold at most two %s and no other
// conversion. File names and foreign messages must be passed as arguments, never as the format, or
// a percent sign in them would be interpreted.
void Fail(const char* format, const std::string& a = "", const std::string& b = "")
{
    std::fprintf(stderr, "quillmere-cli audio: ");
    std::fprintf(stderr, format, a.c_str(), b.c_str());
    std::fprintf(stderr, "\n");
}

// Accepts the text only if strtod consumes all of it, so "4x" fails. Empty text needs its own
// test: strtod would stop at the terminator there and look successful. The value is overwritten
// even when the result is false.
bool ParseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

// Walks the arguments once from left to right, so a repeated option takes its last value. On an
// error the message has already been printed when nullopt is returned; the caller adds only the
// usage line.
std::optional<AudioOptions> Parse(const std::vector<std::string>& arguments)
{
    AudioOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Reads the argument after the option, checks it against the inclusive range and moves the
        // index past it, so that the loop does not take the number for a file name.
        auto value = [&](double low, double high, double& out) {
            if (i + 1 >= arguments.size() || !ParseNumber(arguments[i + 1], out) || out < low ||
                out > high) {
                Fail("%s needs a number from %s", a,
                     std::to_string(static_cast<long>(low)) + " to " +
                         std::to_string(static_cast<long>(high)));
                return false;
            }
            ++i;
            return true;
        };
        // Takes the next argument whatever it looks like: after --title even a text starting with
        // a dash becomes the title.
        auto text = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                Fail("%s needs a value", a);
                return false;
            }
            out = arguments[++i];
            return true;
        };
        double number = 0;
        if (a == "--drive") {
            if (!value(0, 99, number)) {
                return std::nullopt;
            }
            // The fraction is cut off, so 1.9 selects drive 1.
            options.drive = static_cast<int>(number);
        } else if (a == "--tao") {
            options.trackAtOnce = true;
        } else if (a == "--pause-ms") {
            if (!value(0, 600000, number)) {
                return std::nullopt;
            }
            options.pauseMs = static_cast<long>(number);
        } else if (a == "--finalize") {
            options.finalize = true;
        } else if (a == "--test") {
            options.test = true;
        } else if (a == "--speed") {
            if (!value(0, 100, number)) {
                return std::nullopt;
            }
            options.speed = number;
        } else if (a == "--cache-mb") {
            if (!value(2, 1024, number)) {
                return std::nullopt;
            }
            options.cacheMb = static_cast<long>(number);
        } else if (a == "--opc") {
            options.opc = true;
        } else if (a == "--no-cd-text") {
            options.cdText = false;
        } else if (a == "--external-first") {
            options.internalFirst = false;
        } else if (a == "--aspi-library") {
            if (!text(options.aspiLibrary)) {
                return std::nullopt;
            }
        } else if (a == "--title") {
            if (!text(options.title)) {
                return std::nullopt;
            }
        } else if (a == "--performer") {
            if (!text(options.performer)) {
                return std::nullopt;
            }
        } else if (a == "--") {
            // Everything after the double dash is a file, which allows names that begin with a
            // dash.
            options.files.insert(options.files.end(), arguments.begin() + long(i) + 1,
                                 arguments.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            Fail("unknown option %s", a);
            return std::nullopt;
        } else {
            // A lone dash also ends up here, because the option test asks for more than one
            // character.
            options.files.push_back(a);
        }
    }
    if (options.files.empty()) {
        Fail("no audio files given");
        return std::nullopt;
    }
    return options;
}

// A temporary folder for converted files, removed with everything we wrote into it.
class ConversionFolder
{
public:
    // mkdtemp writes the final name into the pattern. A failure is not reported here but leaves
    // the folder empty, so a disc made only of ready WAVE files can still be recorded;
    // PrepareSources complains once a conversion needs the folder.
    ConversionFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillmere-audio-cd-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_folder.emplace(pattern);
            m_path = pattern;
        }
    }
    // The created files must go first, since remove does not delete a folder with content. The
    // error code overload keeps the destructor from throwing.
    ~ConversionFolder()
    {
        if (m_folder) {
            m_folder->DeleteCreatedFiles();
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored); // only when empty
        }
    }
    // Null when the folder could not be created. The object stays owned by this class.
    conversion::WavTempFolder* Folder() { return m_folder ? &*m_folder : nullptr; }

private:
    std::optional<conversion::WavTempFolder> m_folder;
    std::filesystem::path m_path;
};

// The WAVE files to record: CD-format WAVE files as they are, other audio files converted.
bool PrepareSources(const AudioOptions& options, ConversionFolder& temp,
                    std::vector<std::string>& waves)
{
    // Adds one path per input file in the given order, which later becomes the track order. The
    // first file that cannot be used ends the whole preparation.
    const conversion::AudioConverter converter;
    for (const std::string& file : options.files) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            Fail("%s: no such file", file);
            return false;
        }
        auto wave = audio::InspectWaveFile(file);
        if (wave) {
            waves.push_back(file);
            continue;
        }
        // Any audio file the converter knows, a WAVE of another rate, size or channel count
        // included, is converted; other files are refused with the reason they are not CD audio.
        if (!conversion::HasAudioFileExtension(file)) {
            const std::string& why = wave.GetError().message;
            // The choice of hint depends on the wording of the messages from InspectWaveFile. If
            // those two phrases change there, a file that is no WAVE at all would get the advice
            // to convert it.
            const bool riff = why.find("no RIFF/WAVE signature") == std::string::npos &&
                              why.find("shorter than a RIFF header") == std::string::npos;
            if (riff)
                Fail("%s (convert it first with \"quillmere-cli convert\")", why);
            else
                Fail("%s: not an audio file (see \"quillmere-cli convert\" for the formats)", file);
            return false;
        }
        if (temp.Folder() == nullptr) {
            Fail("cannot create a temporary folder for converting %s", file);
            return false;
        }
        std::fprintf(stderr, "converting %s\n", file.c_str());
        const conversion::SourceEnd end =
            converter.ConvertFile(file, *temp.Folder(), g_interrupted);
        // Tested before Converted, so that a stop by the user is not reported as a failed
        // conversion.
        if (end.Aborted()) {
            Fail("%s", "OPERATION ABORTED BY USER");
            return false;
        }
        if (!end.Converted()) {
            Fail("%s: %s", file, end.status.GetError().message);
            return false;
        }
        waves.push_back(end.wavPath.string());
    }
    return true;
}

// One second of CD audio is 44100 samples of 2 channels with 2 bytes, or 176400 bytes. 44,100,000
// bytes are 250 seconds and give 4:10; a partial second is dropped.
std::string Minutes(int64_t bytes)
{
    const int64_t seconds = bytes / 176400;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// Frames from the last possible lead-out of READ DISC INFORMATION (bytes 21-23, MSF) minus the
// next writable address: what the disc can still take. -1 when the drive does not say.
int64_t FreeFrames(TCueBurner& burner)
{
    if (!burner.ReadDiscInfo()) {
        return -1;
    }
    const auto& info = burner.DiscInformation();
    // Minutes, seconds and frames become a block address at 75 frames a second, less the 150
    // frames that lie before address 0. 79:59:74 gives 359999 - 150 = 359849.
    const int64_t leadOut = (info[21] * 60 + info[22]) * 75 + info[23] - 150;
    alignas(16) std::array<uint8_t, 40> track{};
    int64_t next = 0;
    // Bit 0 of byte 7 says whether the next writable address is valid. Without it, or when the
    // command fails, next stays 0 and the disc counts as unused.
    if (burner.ReadTrackInformation(0xFF, track.data(), 0x28) && (track[7] & 0x01)) {
        // The address is big-endian. The top byte is widened first, because shifting a value of
        // 128 or more by 24 would overflow an int.
        next = (int64_t(track[12]) << 24) | (track[13] << 16) | (track[14] << 8) | track[15];
    }
    return info[21] == 0 && info[22] == 0 && info[23] == 0 ? -1 : leadOut - next;
}

// Leaves the chosen drive selected in the burner, which the later calls rely on. A drive given by
// index is not tested for CD-R recording here; without an index the first one with that capability
// is taken.
bool SelectDrive(TCueBurner& burner, int index)
{
    const auto& devices = burner.DeviceList();
    if (devices.empty()) {
        Fail("no CD or DVD drive found (%s)",
             burner.ASPIInitialized() ? burner.AspiName() : "no ASPI layer");
        return false;
    }
    if (index >= 0) {
        if (index >= static_cast<int>(devices.size())) {
            Fail("there is no drive %s; the drives are:", std::to_string(index));
            for (size_t i = 0; i < devices.size(); ++i) {
                std::fprintf(stderr, "  %zu  %s\n", i, devices[i].c_str());
            }
            return false;
        }
        burner.SelectDevice(devices[index]);
        return burner.DeviceType() != audio::kNoDeviceType;
    }
    for (const std::string& device : devices) {
        burner.SelectDevice(device);
        if (burner.Capabilities() & audio::capability::kWriteCdR) {
            return true;
        }
    }
    Fail("no drive that records CD-R was found");
    return false;
}

// Runs everything that can fail without touching the disc first: arguments, conversion, drive,
// medium, layout and room. Only BurnCD starts the recording, after which the function polls until
// the result arrives. A bad command line, an interruption and other failures each have their own
// exit code.
int RunAudio(const std::vector<std::string>& arguments)
{
    const std::optional<AudioOptions> parsed = Parse(arguments);
    if (!parsed) {
        std::fprintf(stderr, "usage: quillmere-cli audio %s\n",
                     "[--drive N] [--tao] [--pause-ms N] [--finalize] [--test] [--speed X] "
                     "[--cache-mb N] [--opc] [--title T] [--performer P] FILE...");
        return kExitUsage;
    }
    const AudioOptions& options = *parsed;
    // Track numbers on a CD end at 99.
    if (options.files.size() > 99) {
        Fail("an audio CD holds at most 99 tracks, %s files were given",
             std::to_string(options.files.size()));
        return kExitFailed;
    }
    // Installed before the conversion, so that an interrupt there returns through the destructors
    // and the temporary folder is removed instead of being left behind by a killed process.
    std::signal(SIGINT, OnAudioInterrupt);
    std::signal(SIGTERM, OnAudioInterrupt);

    // Declared before the burner and so destroyed after it: the converted files must exist until
    // the recording is over.
    ConversionFolder temp;
    std::vector<std::string> waves;
    if (!PrepareSources(options, temp, waves)) {
        return g_interrupted ? kExitAborted : kExitFailed;
    }

    TCueBurner burner;
    burner.OnDebugMessage = [](const std::string& message, uint8_t) {
        std::fprintf(stderr, "%s\n", message.c_str());
    };
    burner.OnCueTrace = {};
    if (!burner.InitializeASPI(options.internalFirst, options.aspiLibrary)) {
        Fail("no ASPI layer could be loaded (neither the built-in one nor %s)",
             options.aspiLibrary.empty() ? std::string("the default library")
                                         : options.aspiLibrary);
        return kExitFailed;
    }
    if (!SelectDrive(burner, options.drive)) {
        return kExitFailed;
    }
    std::fprintf(stderr, "drive: %s\n", burner.DeviceName().c_str());

    const uint8_t medium = burner.GetDiscType();
    if (medium != audio::dtCdR && medium != audio::dtCdRw) {
        Fail("the medium is %s; an audio CD needs a writable CD-R or CD-RW",
             medium == audio::dtUnknown ? std::string("missing or unknown")
                                        : std::string(audio::DiscTypeName(medium)));
        return kExitFailed;
    }
    if (!burner.IsDiscWritable()) {
        // An erasable disc only changes the message; the command does not erase it by itself.
        const bool erasable = burner.IsDiscErasable();
        Fail("the %s is not writable (it is closed)%s", audio::DiscTypeName(medium),
             erasable ? "; it is erasable: erase it first" : "; it is not erasable");
        return kExitFailed;
    }

    burner.WriteMethod =
        options.trackAtOnce ? audio::TWriteMethod::wmTAO : audio::TWriteMethod::wmDAO;
    burner.FinalizeDisc = options.finalize;
    burner.TestWrite = options.test;
    burner.PerformOPC = options.opc;
    burner.WriteCdText = options.cdText;
    burner.CDTitle = options.title;
    burner.CDPerformer = options.performer;
    burner.SetCacheSize(int64_t(options.cacheMb) * 1048576);
    if (options.speed > 0) {
        // Single speed is 176.4 kB/s, and adding 0.5 rounds to the nearest whole number: 8 gives
        // 1411 and 52 gives 9173. The upper limit of 100 gives 17640, which fits 16 bits. With
        // speed 0 the call is skipped.
        burner.SetWriteSpeed(static_cast<uint16_t>(options.speed * 176.4 + 0.5));
    }

    burner.ClearTracks();
    // Multiplied before dividing, as 500 / 1000 would already be 0. 2000 ms give 150 frames and
    // 500 ms give 37.
    const auto pauseFrames = static_cast<uint32_t>(options.pauseMs * 75 / 1000);
    for (const std::string& wave : waves) {
        // Each file is added ahead of its track, index and pregap, the order in which a cue sheet
        // lists them.
        if (!burner.AddFile(wave, audio::kFileCodeWave)) {
            Fail("%s", burner.Layout().LastAddFileError());
            return kExitFailed;
        }
        burner.AddTrack(audio::ttAudio);
        burner.AddIndex(0, 0, 0);
        burner.SetPregap(pauseFrames);
    }
    // Room on the disc: the lead-out must fit before the last possible lead-out.
    burner.BuildCueSheet();
    const int64_t freeFrames = FreeFrames(burner);
    const int64_t tracks = static_cast<int64_t>(waves.size());
    // Both cases count in frames of 2352 bytes. For 10 tracks with 705,600,000 bytes, which are
    // 300000 frames, track-at-once adds 150 for each track after the first and needs 301350, while
    // disc-at-once needs 299850.
    const int64_t neededFrames = options.trackAtOnce
                                     ? burner.Layout().TotalBytes() / 2352 + (tracks - 1) * 150
                                     : burner.Layout().TotalBytes() / 2352 - 150;
    // A negative value means the drive gave no answer, and the check is skipped. An exact fit is
    // accepted.
    if (freeFrames >= 0 && neededFrames > freeFrames) {
        Fail("too little room: the tracks need %s, the disc has %s free",
             Minutes(neededFrames * 2352), Minutes(freeFrames * 2352));
        return kExitFailed;
    }

    std::mutex mutex;
    std::condition_variable done;
    // No value means still running, an empty string means success, and any other text is the
    // error. The mutex guards it between the callback and the loop below.
    std::optional<std::string> outcome;
    // Set before BurnCD, so that even an immediate end is not missed.
    burner.OnWriteDone = [&](const std::string& error) {
        std::lock_guard lock(mutex);
        outcome = error;
        done.notify_all();
    };
    std::fprintf(stderr, "recording %zu tracks, %s, %s%s\n", waves.size(),
                 Minutes(burner.Layout().TotalBytes()).c_str(),
                 options.trackAtOnce ? "track-at-once" : "disc-at-once",
                 options.test ? " (test write)" : "");
    if (!burner.BurnCD()) {
        std::lock_guard lock(mutex);
        // Prefers the text from the callback, then the burner's own error, then a general
        // sentence, so the message is not blank.
        const std::string reason =
            outcome ? *outcome
                    : (burner.ErrorText().empty() ? "the recording could not start"
                                                  : burner.ErrorText());
        Fail("%s", reason);
        return reason == audio::kTextAborted ? kExitAborted : kExitFailed;
    }

    const bool terminal = ::isatty(STDERR_FILENO);
    const auto started = std::chrono::steady_clock::now();
    // Set back by more than the 5 second limit, so that redirected output gets its first progress
    // line without delay.
    auto lastLine = started - 10s;
    bool abortSent = false;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // The predicate covers an end that came before the wait as well as spurious wakeups.
            // The lock is held only in this block, so printing progress does not hold up the
            // callback.
            if (done.wait_for(lock, 250ms, [&] { return outcome.has_value(); })) {
                break;
            }
        }
        // The abort is requested once, and the loop goes on until the callback delivers the
        // outcome.
        if (g_interrupted && !abortSent) {
            burner.AbortWrite();
            abortSent = true;
        }
        const auto now = std::chrono::steady_clock::now();
        // A terminal line is redrawn about every 250 ms; a log file or pipe gets a new line at
        // most every 5 seconds.
        if (!terminal && now - lastLine < 5s) {
            continue;
        }
        lastLine = now;
        const int64_t total = burner.TotalBytes();
        // Capped at the total, so the percentage does not pass 100.
        const int64_t written = std::min(burner.WrittenBytes(), total);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(now - started).count();
        const uint32_t size = burner.DeviceBufferSize();
        // Turns free space into fill: 500,000 free of 2,000,000 gives 75. Size 0 would divide by
        // zero, and the 64-bit product is needed because a 64 MB buffer times 100 exceeds 32 bits.
        const int driveFill =
            size == 0 ? 0
                      : static_cast<int>(100 - int64_t(burner.DeviceFreeBufferSize()) * 100 / size);
        std::fprintf(stderr,
                     "%s%6.1f of %.1f MB  %3d%%  %02lld:%02lld  track %d/%zu  drive buffer %3d%%  "
                     "software buffer %3d%%%s",
                     terminal ? "\r" : "", written / 1048576.0, total / 1048576.0,
                     total > 0 ? static_cast<int>(written * 100 / total) : 0,
                     static_cast<long long>(elapsed / 60), static_cast<long long>(elapsed % 60),
                     burner.CurrentTrack(), waves.size(), driveFill, burner.GetCacheFill(),
                     terminal ? "" : "\n");
        std::fflush(stderr);
    }
    // Comes before outcome is read without the mutex and before the locals that the callback
    // refers to go out of scope.
    burner.WaitForRecording();
    if (terminal) {
        std::fprintf(stderr, "\n");
    }
    if (!outcome->empty()) {
        Fail("%s", *outcome);
        return *outcome == audio::kTextAborted ? kExitAborted : kExitFailed;
    }
    // The result goes to standard output, while progress and errors use standard error, so scripts
    // can separate them. A test write also counts as success.
    std::printf("audio CD recorded: %zu tracks, %s%s\n", waves.size(),
                Minutes(burner.TotalBytes()).c_str(),
                options.test ? " (test write, nothing burnt)" : "");
    return kExitOk;
}

// A namespace-scope object, set up during static initialization, that ties the command name to
// RunAudio. No other code here calls that function.
const CommandRegistration registration(
    "audio",
    "[--drive N] [--tao] [--pause-ms N] [--finalize] [--test] [--speed X] [--cache-mb N] "
    "[--opc] [--title T] [--performer P] [--no-cd-text] FILE...",
    "record an audio CD, one track per file (CD-format WAVE, or any audio file, converted "
    "first), disc-at-once unless --tao",
    RunAudio);

} // namespace

} // namespace quillmere::cli

// quillmere-cli audio [--drive N] [--tao] [--pause-ms N] [--finalize] [--test] [--speed X]
//                     [--cache-mb N] [--opc] [--title T] [--performer P] [--catalog N]
//                     [--no-cd-text] [--normalize album|track|off] FILE... | SHEET.cue
// Records an audio CD, one track per file in the given order, disc-at-once unless --tao, or
// the disc a CUE sheet describes, disc-at-once. Tracks with no pause between them are gapless.
// Sources may be brought to one loudness while they are converted.

#include "AudioScratchFolder.h"
#include "CommandRegistry.h"
#include "OptionHelp.h"
#include "VirtualRecorderHold.h"
#include "audio/CueBurner.h"
#include "audio/CueSheetFile.h"
#include "audio/CueSheetTracks.h"
#include "audio/DiscRoom.h"
#include "audio/WaveFile.h"
#include "audio/conversion/AudioConverter.h"
#include "audio/conversion/AudioTags.h"
#include "audio/conversion/CdTrackPath.h"
#include "audio/conversion/ConversionJob.h"
#include "audio/conversion/Normalization.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace quillmere::cli {

namespace {

using namespace std::chrono_literals;
using audio::TCueBurner;
using audio::FreeFrames;
using audio::TracksOnDisc;

// Set by the signal handler and not cleared again. The conversion, the progress loop and the
// choice of exit code all look at it.
std::atomic<bool> g_interrupted{false};

// Only stores the flag, because little else is allowed inside a signal handler. The actual
// stopping happens in the code that polls the flag.
extern "C" void OnAudioInterrupt(int)
{
    g_interrupted.store(true);
}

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
    std::string catalog;
    bool pauseGiven = false;
    bool discImage = false; // the CUE sheet is a disc image of BINARY files (burn-image)
    conversion::NormalizeMode normalize = conversion::NormalizeMode::Off;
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

std::optional<AudioOptions> Parse(const std::vector<std::string>& arguments)
{
    AudioOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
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
            options.drive = static_cast<int>(number);
        } else if (a == "--tao") {
            options.trackAtOnce = true;
        } else if (a == "--pause-ms") {
            if (!value(0, 600000, number)) {
                return std::nullopt;
            }
            options.pauseMs = static_cast<long>(number);
            options.pauseGiven = true;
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
        } else if (a == "--disc-image") {
            options.discImage = true;
        } else if (a == "--no-cd-text") {
            options.cdText = false;
        } else if (a == "--normalize") {
            const auto mode = i + 1 < arguments.size()
                                  ? conversion::ParseNormalizeMode(arguments[i + 1])
                                  : std::nullopt;
            if (!mode) {
                Fail("--normalize needs album, track or off");
                return std::nullopt;
            }
            options.normalize = *mode;
            ++i;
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
        } else if (a == "--catalog") {
            if (!text(options.catalog)) {
                return std::nullopt;
            }
            if (!audio::IsCatalogNumber(options.catalog)) {
                Fail("--catalog needs the disc's catalog number (EAN/UPC), 13 digits");
                return std::nullopt;
            }
        } else if (a == "--") {
            options.files.insert(options.files.end(), arguments.begin() + long(i) + 1,
                                 arguments.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            Fail("unknown option %s", a);
            return std::nullopt;
        } else {
            options.files.push_back(a);
        }
    }
    if (options.files.empty()) {
        Fail("no audio files given");
        return std::nullopt;
    }
    return options;
}

// A message about file: engine messages name the file themselves, others get it in front.
std::string Named(const std::string& file, const std::string& message)
{
    return message.rfind(file, 0) == 0 ? message : file + ": " + message;
}

// One source as the command takes it: recorded as it is (a CD-format WAVE) or converted first.
struct Source
{
    std::string given; // as named on the command line
    bool convert = false;
    std::string wave; // what is recorded
};

// Looks at every source before the drive is asked anything: each must be there, be audio, and
// hold sound. Nothing is converted yet.
bool CheckSources(const std::vector<std::string>& files, std::vector<Source>& sources)
{
    for (const std::string& file : files) {
        Source source{file, false, file};
        if (conversion::HasCdTrackExtension(file)) {
            source.convert = true; // a track of an audio CD: read and converted
            sources.push_back(source);
            continue;
        }
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            Fail("%s: no such file", file);
            return false;
        }
        auto wave = audio::InspectWaveFile(file);
        if (wave) {
            if (wave->dataBytes == 0) {
                Fail("%s: holds no sound (its data chunk is empty); an audio CD track needs at "
                     "least one sample",
                     file);
                return false;
            }
            sources.push_back(source);
            continue;
        }
        // Any audio file the converter knows, a WAVE of another rate, size or channel count
        // included, is converted; other files are refused with the reason they are not CD audio.
        if (!conversion::IsAudioSource(file)) {
            const std::string& why = wave.GetError().message;
            const bool riff = why.find("no RIFF/WAVE signature") == std::string::npos &&
                              why.find("shorter than a RIFF header") == std::string::npos;
            if (riff)
                Fail("%s (convert it first with \"quillmere-cli convert\")", why);
            else
                Fail("%s: not an audio file (see \"quillmere-cli convert\" for the formats)", file);
            return false;
        }
        source.convert = true;
        sources.push_back(source);
    }
    return true;
}

// The BINARY files of a disc image: there, and whole 2352-byte sectors.
bool CheckImageFiles(const std::vector<std::string>& files, std::vector<Source>& sources)
{
    for (const std::string& file : files) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        if (error || !std::filesystem::is_regular_file(file, error)) {
            Fail("%s: no such file", file);
            return false;
        }
        if (size == 0 || size % 2352 != 0) {
            Fail("%s: %s bytes are not whole sectors of 2352 bytes", file, std::to_string(size));
            return false;
        }
        sources.push_back({file, false, file});
    }
    return true;
}

// The gain of every source, measured before anything is converted; nothing when one cannot be
// decoded (reported) or the run is interrupted.
std::optional<std::vector<std::optional<double>>>
MeasureGains(const conversion::AudioConverter& converter, const std::vector<Source>& sources,
             conversion::NormalizeMode normalize)
{
    std::vector<std::string> given;
    for (const Source& source : sources) {
        given.push_back(source.given);
    }
    const conversion::SourceGains measured = conversion::MeasureSourceGains(
        converter, given, normalize, g_interrupted, [&given](size_t i) {
            std::fprintf(stderr, "measuring the loudness of %s\n", given[i].c_str());
        });
    if (measured.aborted) {
        Fail("%s", audio::kTextAborted);
        return std::nullopt;
    }
    for (size_t i = 0; i < given.size(); ++i) {
        if (!measured.failures[i]) {
            Fail("%s", Named(given[i], measured.failures[i].GetError().message));
            return std::nullopt;
        }
    }
    return measured.gains;
}

// Converts the sources that need it into the temporary folder; when normalising, every source,
// with the gain its loudness asks for.
bool ConvertSources(AudioScratchFolder& temp, std::vector<Source>& sources,
                    conversion::NormalizeMode normalize)
{
    const conversion::AudioConverter converter;
    std::vector<std::optional<double>> gains(sources.size());
    if (normalize != conversion::NormalizeMode::Off) {
        auto measured = MeasureGains(converter, sources, normalize);
        if (!measured) {
            return false;
        }
        gains = std::move(*measured);
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        Source& source = sources[i];
        if (!source.convert && !gains[i]) {
            continue;
        }
        if (temp.Folder() == nullptr) {
            Fail("cannot create a temporary folder for converting %s", source.given);
            return false;
        }
        if (gains[i]) {
            std::fprintf(stderr, "converting %s (gain %+.1f dB)\n", source.given.c_str(),
                         20.0 * std::log10(*gains[i]));
        } else {
            std::fprintf(stderr, "converting %s\n", source.given.c_str());
        }
        const conversion::SourceEnd end =
            converter.ConvertFile(source.given, *temp.Folder(), g_interrupted, {}, {}, gains[i]);
        if (end.Aborted()) {
            Fail("%s", audio::kTextAborted);
            return false;
        }
        if (!end.Converted()) {
            Fail("%s", Named(source.given, end.status.GetError().message));
            return false;
        }
        if (!end.warning.empty()) {
            std::fprintf(stderr, "quillmere-cli audio: warning: %s\n", end.warning.c_str());
        }
        source.wave = end.wavPath.string();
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

// Reads the one CUE sheet among the arguments; it describes the whole disc, disc-at-once.
bool ReadSheet(AudioOptions& options, std::optional<audio::CueSheet>& sheet)
{
    if (options.files.size() != 1) {
        Fail("a CUE sheet describes the whole disc: give it alone, without other files");
        return false;
    }
    if (options.trackAtOnce) {
        Fail("a CUE sheet is recorded disc-at-once; leave out --tao");
        return false;
    }
    if (options.pauseGiven) {
        Fail("the pauses of a CUE sheet are its own (PREGAP, INDEX 00); leave out --pause-ms");
        return false;
    }
    if (options.discImage && options.normalize != conversion::NormalizeMode::Off) {
        Fail("a disc image is recorded sector for sector; leave out --normalize");
        return false;
    }
    auto read = audio::ReadCueSheet(options.files.front());
    if (!read) {
        Fail("%s", read.GetError().message);
        return false;
    }
    const std::string& name = options.files.front();
    for (const audio::CueSheetSource& file : read->files) {
        const bool binary = file.type == "BINARY";
        if (binary != options.discImage) {
            Fail(options.discImage ? "%s: %s is not a BINARY file of 2352-byte sectors; a disc "
                                     "image names only those"
                                   : "%s: %s is a BINARY disc image; record it with "
                                     "\"quillmere-cli burn-image\"",
                 name, file.path.string());
            return false;
        }
        for (const audio::CueSheetTrack& track : file.tracks) {
            const bool recordable = track.IsAudio() ||
                                    (options.discImage && audio::RecordableTrackType(track.type));
            if (!recordable) {
                Fail(options.discImage
                         ? "%s: track %s cannot be recorded; a disc image holds AUDIO, "
                           "MODE1/2352 and MODE2/2352 tracks"
                         : "%s: track %s is a data track; record a disc image with data tracks "
                           "with \"quillmere-cli burn-image\"",
                     name + ": line " + std::to_string(track.line),
                     std::to_string(track.number) + " (" + track.type + ")");
                return false;
            }
        }
    }
    sheet = std::move(*read);
    if (options.title.empty()) {
        options.title = sheet->title;
    }
    if (options.performer.empty()) {
        options.performer = sheet->performer;
    }
    if (options.catalog.empty()) {
        options.catalog = sheet->catalog;
    }
    return true;
}

// Adds the source's WAVE to the layout, or says why it cannot be.
bool AddSource(TCueBurner& burner, const Source& source)
{
    if (!burner.AddFile(source.wave, audio::kFileCodeWave)) {
        const std::string& why = burner.Layout().LastAddFileError();
        // A converted file is named by its source, not by its temporary name.
        const bool ownName = why.rfind(source.wave + ": ", 0) == 0;
        Fail("%s", source.convert && ownName ? source.given + why.substr(source.wave.size())
                                             : why);
        return false;
    }
    const audio::TFiles& added = burner.Layout().Files().back();
    if (added.PaddedFrames > 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f",
                      double(added.DataEnd - added.DataOffset) / 176400.0);
        std::fprintf(stderr,
                     "quillmere-cli audio: %s plays %s s, less than the 4 s a CD track needs: "
                     "padded with silence to 4 s\n",
                     source.given.c_str(), seconds);
    }
    return true;
}

// One track per source, its CD-Text from the source's tags; the disc's title and performer
// from the album and a performer all tracks share, unless given.
bool LayOutFiles(TCueBurner& burner, const AudioOptions& options,
                 const std::vector<Source>& sources)
{
    const auto pauseFrames = static_cast<uint32_t>(options.pauseMs * 75 / 1000);
    std::string album;
    std::optional<std::string> sharedArtist;
    for (const Source& source : sources) {
        if (!AddSource(burner, source)) {
            return false;
        }
        burner.AddTrack(audio::ttAudio);
        burner.AddIndex(0, 0, 0);
        burner.SetPregap(pauseFrames);
        conversion::AudioTags tags;
        if (source.convert && !conversion::HasCdTrackExtension(source.given)) {
            if (auto read = conversion::ReadAudioTags(source.given)) {
                tags = *read;
            }
        }
        burner.SetTrackText(tags.title, tags.artist, tags.composer);
        if (!tags.isrc.empty() && !burner.SetIsrc(tags.isrc)) {
            std::fprintf(stderr,
                         "quillmere-cli audio: warning: the ISRC tag \"%s\" of %s is not an ISRC "
                         "(CCOOOYYNNNNN); its track gets none\n",
                         tags.isrc.c_str(), source.given.c_str());
        }
        if (album.empty()) {
            album = tags.album;
        }
        if (!sharedArtist) {
            sharedArtist = tags.artist;
        } else if (*sharedArtist != tags.artist) {
            sharedArtist = std::string();
        }
    }
    if (burner.CDTitle.empty()) {
        burner.CDTitle = album;
    }
    if (burner.CDPerformer.empty() && sharedArtist) {
        burner.CDPerformer = *sharedArtist;
    }
    return true;
}

// The tracks, pauses, index points, ISRCs, flags and CD-Text of the sheet.
bool LayOutSheet(TCueBurner& burner, const audio::CueSheet& sheet,
                 const std::vector<Source>& sources)
{
    burner.CDSongWriter = sheet.songwriter;
    const bool image = sheet.files.front().type == "BINARY";
    burner.SetRawSectors(image);
    for (size_t f = 0; f < sheet.files.size(); ++f) {
        if (image ? !burner.AddFile(sources[f].wave, audio::kFileCodeRawImage)
                  : !AddSource(burner, sources[f])) {
            if (image) {
                Fail("%s", burner.Layout().LastAddFileError());
            }
            return false;
        }
        const std::string error = audio::AddCueSheetTracks(burner, sheet.files[f], sources[f].given);
        if (!error.empty()) {
            Fail("%s", error);
            return false;
        }
    }
    return true;
}

// CD-Text holds ISO 8859-1 (and MS-JIS for Japanese); characters outside them are written as
// "?", which the user is told about. A track-at-once recording writes none at all: the user is
// told that, and what keeps it.
void WarnAboutCdText(TCueBurner& burner)
{
    if (burner.CdTextLostInTrackAtOnce()) {
        std::fprintf(stderr, "quillmere-cli audio: warning: %s\n",
                     burner.SupportsCdTextInSessionAtOnce()
                         ? "CD-Text needs disc-at-once; this track-at-once recording writes none "
                           "(record on a blank disc without --tao to keep it, or give "
                           "--no-cd-text)"
                         : "CD-Text needs disc-at-once with CD-Text, which this drive cannot "
                           "record; the disc gets none");
        return;
    }
    if (!burner.WriteCdText) {
        return;
    }
    for (const std::string& text : burner.CdTextNotEncodable()) {
        std::fprintf(stderr,
                     "quillmere-cli audio: warning: the CD-Text \"%s\" has characters that "
                     "CD-Text cannot hold; they are written as \"?\"\n",
                     text.c_str());
    }
}

int RunAudio(const std::vector<std::string>& arguments)
{
    const std::optional<AudioOptions> parsed = Parse(arguments);
    if (!parsed) {
        std::fprintf(stderr, "usage: quillmere-cli audio %s\n",
                     "[--drive N] [--tao] [--pause-ms N] [--finalize] [--test] [--speed X] "
                     "[--cache-mb N] [--opc] [--title T] [--performer P] [--catalog N] "
                     "[--normalize album|track|off] FILE... | SHEET.cue");
        return kExitUsage;
    }
    AudioOptions options = *parsed;
    std::optional<audio::CueSheet> sheet;
    std::vector<std::string> files = options.files;
    if (std::any_of(files.begin(), files.end(), audio::HasCueSheetExtension)) {
        if (!ReadSheet(options, sheet)) {
            return kExitFailed;
        }
        files.clear();
        for (const audio::CueSheetSource& file : sheet->files) {
            files.push_back(file.path.string());
        }
    }
    const size_t trackCount = sheet ? sheet->TrackCount() : files.size();
    if (options.files.size() > 99) {
        Fail("an audio CD holds at most 99 tracks, %s files were given",
             std::to_string(options.files.size()));
        return kExitFailed;
    }
    // A closed terminal or a reader that went away stops the recording as Ctrl-C does, so that
    // the drive is closed and the temporary folder removed.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        std::signal(signal, OnAudioInterrupt);
    }

    std::vector<Source> sources;
    if (options.discImage ? !CheckImageFiles(files, sources) : !CheckSources(files, sources)) {
        return kExitFailed;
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
    // The virtual recorder is held for the whole job, as the data commands hold it.
    std::unique_ptr<recorder::DriveGuard> hold;
    if (IsVirtualRecorderName(burner.DeviceName())) {
        auto held = HoldVirtualRecorder();
        if (!held) {
            Fail("%s", held.GetError().message);
            return kExitFailed;
        }
        hold = std::move(held.Value());
    }

    // The medium is checked before anything is converted.
    const uint8_t medium = burner.GetDiscType();
    if (medium != audio::dtCdR && medium != audio::dtCdRw) {
        Fail("the medium is %s; an audio CD needs a writable CD-R or CD-RW",
             medium == audio::dtUnknown ? std::string("missing or unknown")
                                        : std::string(audio::DiscTypeName(medium)));
        return kExitFailed;
    }
    const drive::OpenSessionOutcome leftOpen = burner.CloseIncompleteSession();
    if (leftOpen.result == drive::OpenSessionOutcome::Result::NotClosed) {
        Fail("%s", leftOpen.Note());
        return kExitFailed;
    }
    if (leftOpen.result == drive::OpenSessionOutcome::Result::Closed) {
        const bool writable = burner.IsDiscWritable();
        Fail("%s", leftOpen.Note(writable));
        if (!writable) {
            return kExitFailed;
        }
    }
    if (!burner.IsDiscWritable()) {
        const bool erasable = burner.IsDiscErasable();
        Fail("the %s is not writable (it is closed)%s", audio::DiscTypeName(medium),
             erasable ? "; it is erasable: erase it first" : "; it is not erasable");
        return kExitFailed;
    }
    const int onDisc = TracksOnDisc(burner);
    if (onDisc > 0 && !options.trackAtOnce) {
        const bool erasable = burner.IsDiscErasable();
        Fail("disc-at-once needs a blank disc, and this %s holds %s", audio::DiscTypeName(medium),
             std::to_string(onDisc) + (onDisc == 1 ? " track" : " tracks") +
                 " already (it is open for more): add tracks with --tao" +
                 (erasable ? ", or erase it first" : ""));
        return kExitFailed;
    }
    if (onDisc + static_cast<int>(trackCount) > 99) {
        Fail("the disc holds %s; an audio CD numbers at most 99 tracks",
             std::to_string(onDisc) + " tracks already, " + std::to_string(trackCount) +
                 " more would make " + std::to_string(onDisc + int(trackCount)));
        return kExitFailed;
    }

    AudioScratchFolder temp;
    if (!ConvertSources(temp, sources, options.normalize)) {
        return g_interrupted ? kExitAborted : kExitFailed;
    }

    burner.WriteMethod =
        options.trackAtOnce ? audio::TWriteMethod::wmTAO : audio::TWriteMethod::wmDAO;
    burner.FinalizeDisc = options.finalize;
    burner.TestWrite = options.test;
    burner.PerformOPC = options.opc;
    burner.WriteCdText = options.cdText;
    burner.CDTitle = options.title;
    burner.CDPerformer = options.performer;
    burner.CDCatalog = options.catalog;
    burner.SetCacheSize(int64_t(options.cacheMb) * 1048576);
    if (options.speed > 0) {
        burner.SetWriteSpeed(static_cast<uint16_t>(options.speed * 176.4 + 0.5));
    }

    burner.ClearTracks();
    const bool laidOut = sheet ? LayOutSheet(burner, *sheet, sources)
                               : LayOutFiles(burner, options, sources);
    if (!laidOut) {
        return kExitFailed;
    }
    WarnAboutCdText(burner);
    // Room on the disc: the lead-out must start no later than the last possible lead-out.
    burner.BuildCueSheet();
    const int64_t freeFrames = FreeFrames(burner);
    const int64_t neededFrames = burner.Layout().FramesToLeadOut(burner.WriteMethod);
    if (freeFrames >= 0 && neededFrames > freeFrames) {
        Fail("too little room: the tracks need %s, the disc has %s free",
             Minutes(neededFrames * 2352), Minutes(freeFrames * 2352));
        return kExitFailed;
    }

    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::string> outcome;
    burner.OnWriteDone = [&](const std::string& error) {
        std::lock_guard lock(mutex);
        outcome = error;
        done.notify_all();
    };
    std::fprintf(stderr, "recording %zu tracks, %s, %s%s\n", trackCount,
                 Minutes(burner.Layout().TotalBytes()).c_str(),
                 options.trackAtOnce ? "track-at-once" : "disc-at-once",
                 options.test ? " (test write)" : "");
    if (!burner.BurnCD()) {
        std::lock_guard lock(mutex);
        const std::string reason =
            outcome ? *outcome
                    : (burner.ErrorText().empty() ? "the recording could not start"
                                                  : burner.ErrorText());
        Fail("%s", reason);
        return reason == audio::kTextAborted ? kExitAborted : kExitFailed;
    }

    const bool terminal = ::isatty(STDERR_FILENO);
    const auto started = std::chrono::steady_clock::now();
    auto lastLine = started - 10s;
    bool abortSent = false;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (done.wait_for(lock, 250ms, [&] { return outcome.has_value(); })) {
                break;
            }
        }
        if (g_interrupted && !abortSent) {
            burner.AbortWrite();
            abortSent = true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!terminal && now - lastLine < 5s) {
            continue;
        }
        lastLine = now;
        const int64_t total = burner.TotalBytes();
        const int64_t written = std::min(burner.WrittenBytes(), total);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(now - started).count();
        const uint32_t size = burner.DeviceBufferSize();
        const int driveFill =
            size == 0 ? 0
                      : static_cast<int>(100 - int64_t(burner.DeviceFreeBufferSize()) * 100 / size);
        std::fprintf(stderr,
                     "%s%6.1f of %.1f MB  %3d%%  %02lld:%02lld  track %d/%zu  drive buffer %3d%%  "
                     "software buffer %3d%%%s",
                     terminal ? "\r" : "", written / 1048576.0, total / 1048576.0,
                     total > 0 ? static_cast<int>(written * 100 / total) : 0,
                     static_cast<long long>(elapsed / 60), static_cast<long long>(elapsed % 60),
                     burner.CurrentTrack(), trackCount, driveFill, burner.GetCacheFill(),
                     terminal ? "" : "\n");
        std::fflush(stderr);
    }
    burner.WaitForRecording();
    if (terminal) {
        std::fprintf(stderr, "\n");
    }
    if (!outcome->empty()) {
        Fail("%s", *outcome);
        return *outcome == audio::kTextAborted ? kExitAborted : kExitFailed;
    }
    std::printf("audio CD recorded: %zu tracks, %s%s\n", trackCount,
                Minutes(burner.TotalBytes()).c_str(),
                options.test ? " (test write, nothing burnt)" : "");
    return kExitOk;
}

const CommandRegistration registration(
    "audio",
    "[--drive N] [--tao] [--pause-ms N] [--finalize] [--test] [--speed X] [--cache-mb N] "
    "[--opc] [--title T] [--performer P] [--catalog N] [--no-cd-text] "
    "[--normalize album|track|off] FILE... | ALBUM.cue",
    "record an audio CD, one track per file (CD-format WAVE, or any audio file, converted "
    "first), disc-at-once unless --tao, gapless where there is no pause; or the disc a CUE "
    "sheet describes",
    RunAudio,
    "An empty source is refused; a track shorter than 4 s is padded with silence to 4 s. With\n"
    "no pause between tracks, disc-at-once, the tracks follow each other sample for sample.\n"
    "ALBUM.cue records the disc the CUE sheet describes (its files, index points, pregaps,\n"
    "ISRC, catalog number and CD-Text), disc-at-once. A source's ISRC tag becomes its track's\n"
    "ISRC. Track-at-once writes the catalog number and the ISRCs too, but no CD-Text (only\n"
    "disc-at-once can).\n"
    "  --drive N                 the drive to use, by its number (default: the first CD recorder)\n"
    "  --external-first          try an ASPI-style library before the built-in drive layer\n"
    "  --aspi-library PATH       the ASPI-style library to load\n"
    "  --tao                     track-at-once (the disc can take more tracks later)\n"
    "  --pause-ms N              the pause before each track, 0 to 600000 ms (default 2000)\n"
    "  --finalize                close the disc: no tracks can be added\n"
    "  --test                    a test write: nothing is burnt\n"
    "  --speed X                 the write speed as a factor (default: maximum)\n"
    "  --cache-mb N              the read-ahead queue, 2 to 1024 MiB (default 4)\n"
    "  --opc                     let the drive calibrate its laser first\n"
    "  --title T, --performer P  the disc's CD-Text\n"
    "  --catalog N               the disc's 13-digit catalog number (MCN)\n"
    "  --no-cd-text              write no CD-Text\n"
    "  --normalize MODE          bring the sources to one loudness while converting them:\n"
    "                            track (each to -18 LUFS), album (one gain for all, keeping\n"
    "                            their levels relative to each other) or off (the default:\n"
    "                            samples as decoded); loudness is the K-weighted mean square\n"
    "                            of the whole source, no gain lifts a peak past full scale,\n"
    "                            and the result is dithered (triangular) to 16 bits\n" +
        std::string(kWriteExitHelp));

} // namespace

} // namespace quillmere::cli

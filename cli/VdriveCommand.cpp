// quillmere-cli vdrive: loads, ejects, shows, exports and breaks the virtual recorder.

#include "CommandRegistry.h"
#include "recorder/DriveGuard.h"
#include "vdrive/VirtualRecorder.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::cli {

namespace {

using namespace quillmere::vdrive;

// The table of media has no entry for dvd-rw-ro, so the name is added by hand right after the
// DVD-RW entry it is a variant of. Run accepts that spelling on insert, so the two places must
// change together.
void PrintMediaNames(FILE* stream)
{
    std::fprintf(stream, "media:");
    for (const auto& medium : AllMedia()) {
        std::fprintf(stream, " %s", std::string(medium.name).c_str());
        if (medium.kind == MediumKind::DvdMinusRw)
            std::fprintf(stream, " dvd-rw-ro");
    }
    std::fprintf(stream, "\n");
}

// Returns the exit status as well as printing, so that a branch of Run can end with a plain return
// Usage().
int Usage()
{
    std::fprintf(stderr,
                 "usage: quillmere-cli vdrive insert TYPE | eject | status | export OUT |\n"
                 "                            fault RULE | fault list | fault clear |\n"
                 "                            set pacing=off|on|KBPS | set progress-polls=N\n");
    PrintMediaNames(stderr);
    return kExitUsage;
}

// For errors reported by the recorder itself. Wrong arguments end with kExitUsage instead, which
// lets a script tell the two apart.
int Fail(const Error& error)
{
    std::fprintf(stderr, "quillmere-cli vdrive: %s\n", error.message.c_str());
    return kExitFailed;
}

const char* StatusName(DiscStatus status)
{
    switch (status) {
    case DiscStatus::Empty:
        return "blank";
    case DiscStatus::Incomplete:
        return "appendable";
    case DiscStatus::Complete:
        return "complete";
    case DiscStatus::Other:
        return "random access";
    }
    // Reached only when the value is none of the enumerators. With no default label in the switch,
    // a compiler can still warn when a new status is not handled.
    return "?";
}

const char* SessionStateName(SessionState state)
{
    switch (state) {
    case SessionState::Empty:
        return "empty";
    case SessionState::Incomplete:
        return "incomplete";
    case SessionState::Complete:
        return "complete";
    }
    return "?";
}

// Everything about the tray, the settings and the disc is printed from one snapshot, so those
// lines agree with each other. The armed faults are read by a separate call at the end.
int ShowStatus(VirtualRecorder& recorder)
{
    auto state = recorder.Snapshot();
    if (!state)
        return Fail(state.GetError());
    std::printf("folder: %s\n", recorder.Folder().c_str());
    const DriveSettings& settings = state->settings;
    std::printf("tray: %s%s\n", settings.trayOpen ? "open" : "closed",
                settings.removalPrevented ? ", removal prevented" : "");
    // Two values of the pacing setting are reserved as modes, so they must be tested before the
    // number is printed as a rate.
    if (settings.pacing == kPacingOff)
        std::printf("pacing: off\n");
    else if (settings.pacing == kPacingAtWriteSpeed)
        std::printf("pacing: at the write speed\n");
    else
        std::printf("pacing: %u kB/s\n", settings.pacing);
    // An empty tray is a normal state and not an error: the status still ends with kExitOk.
    if (!state->disc) {
        std::printf("medium: none\n");
    } else {
        const Disc& disc = *state->disc;
        const DiscSummary summary = disc.Summary();
        std::printf("medium: %s (profile %04Xh), %u blocks%s\n",
                    std::string(disc.Medium().displayName).c_str(), disc.Profile(), disc.Capacity(),
                    disc.Medium().needsFormat && !disc.Formatted() ? ", not formatted" : "");
        std::printf("disc status: %s, last session %s, %s\n", StatusName(summary.status),
                    SessionStateName(summary.lastSessionState),
                    IsErasable(disc.Kind()) ? "erasable" : "not erasable");
        // Sessions, tracks and a next writable address are shown only for media written in
        // sequence. A random writable disc has just the extent recorded so far.
        if (!disc.RandomWritable()) {
            // An empty last session is one that has been opened but holds nothing, so it is not
            // counted. A summary of 1 session that is empty prints 0, and 3 sessions with an empty
            // last one print 2.
            std::printf("sessions: %u\n", unsigned(summary.lastSessionState == SessionState::Empty
                                                       ? summary.sessions - 1
                                                       : summary.sessions));
            for (const auto& track : disc.Tracks()) {
                std::printf("  session %u track %u: start %d, size %u blocks, %s, %s%s\n",
                            unsigned(track.session), unsigned(track.number), track.start,
                            track.Size(), track.layout.audio ? "audio" : "data",
                            track.closed ? "closed" : "open", track.Reserved() ? ", reserved" : "");
                if (!track.title.empty() || !track.performer.empty())
                    std::printf("    \"%s\" by \"%s\"\n", track.title.c_str(),
                                track.performer.c_str());
            }
            // The invisible track begins where the next write would go, so the free room is the
            // capacity less its start: a capacity of 1000 blocks with a start of 150 leaves 850.
            // Without such a track the line is left out.
            if (auto invisible = disc.InvisibleTrack())
                std::printf("next writable address: %d, free %u blocks\n", invisible->start,
                            disc.Capacity() - uint32_t(invisible->start));
        } else {
            std::printf("recorded up to block %u\n", disc.Extent());
        }
        if (!disc.title.empty() || !disc.performer.empty())
            std::printf("CD-Text: \"%s\" by \"%s\"\n", disc.title.c_str(), disc.performer.c_str());
    }
    // A fault list that cannot be read is treated like an empty one here, and the status still
    // succeeds. The "fault list" action reports that error instead.
    auto faults = recorder.ArmedFaults();
    if (faults && !faults->empty()) {
        std::printf("armed faults:\n");
        for (const auto& fault : *faults)
            std::printf("  %s\n", FormatFault(fault).c_str());
    }
    return kExitOk;
}

int Run(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return Usage();
    const std::string& action = arguments[0];
    auto opened = VirtualRecorder::Open(VirtualRecorder::DefaultFolder());
    if (!opened)
        return Fail(opened.GetError());
    VirtualRecorder& recorder = **opened;
    // The medium is not changed under a running job: the job holds the recorder (and keeps its
    // tray shut) from its start to its end.
    std::unique_ptr<recorder::DriveGuard> hold;
    if (action == "insert" || action == "eject") {
        auto held = recorder::DriveGuard::AcquireLockFile(recorder.Folder() + "/job",
                                                          "the virtual recorder");
        if (!held) {
            std::fprintf(stderr, "quillmere-cli vdrive: %s\n", held.GetError().message.c_str());
            return kExitFailed;
        }
        hold = std::move(held.Value());
    }
    if (action == "insert" && arguments.size() == 2) {
        const bool restricted = arguments[1] == "dvd-rw-ro";
        auto kind = restricted ? std::optional(MediumKind::DvdMinusRw) : MediumByName(arguments[1]);
        if (!kind) {
            std::fprintf(stderr, "quillmere-cli vdrive: unknown medium \"%s\"\n",
                         arguments[1].c_str());
            PrintMediaNames(stderr);
            return kExitUsage;
        }
        if (auto status = recorder.Insert(*kind, restricted); !status)
            return Fail(status.GetError());
        std::printf("inserted a blank %s\n", arguments[1].c_str());
        return kExitOk;
    }
    if (action == "eject" && arguments.size() == 1) {
        if (auto status = recorder.Eject(); !status)
            return Fail(status.GetError());
        std::printf("ejected\n");
        return kExitOk;
    }
    if (action == "status" && arguments.size() == 1)
        return ShowStatus(recorder);
    if (action == "export" && arguments.size() == 2) {
        std::vector<std::string> written;
        if (auto status = recorder.Export(arguments[1], &written); !status)
            return Fail(status.GetError());
        for (const auto& path : written)
            std::printf("wrote %s\n", path.c_str());
        return kExitOk;
    }
    if (action == "fault" && arguments.size() == 2) {
        if (arguments[1] == "clear") {
            if (auto status = recorder.ClearFaults(); !status)
                return Fail(status.GetError());
            return kExitOk;
        }
        if (arguments[1] == "list") {
            auto faults = recorder.ArmedFaults();
            if (!faults)
                return Fail(faults.GetError());
            for (const auto& fault : *faults)
                std::printf("%s\n", FormatFault(fault).c_str());
            return kExitOk;
        }
        auto fault = ParseFault(arguments[1]);
        if (!fault) {
            std::fprintf(stderr, "quillmere-cli vdrive: %s\n", fault.GetError().message.c_str());
            return kExitUsage;
        }
        if (auto status = recorder.ArmFault(*fault); !status)
            return Fail(status.GetError());
        std::printf("armed %s\n", FormatFault(*fault).c_str());
        return kExitOk;
    }
    if (action == "set" && arguments.size() == 2) {
        const std::string& setting = arguments[1];
        const size_t equals = setting.find('=');
        const std::string key = setting.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : setting.substr(equals + 1);
        char* end = nullptr;
        const unsigned long number = std::strtoul(value.c_str(), &end, 10);
        const bool numeric = !value.empty() && *end == '\0';
        quillmere::Status status;
        if (key == "pacing" && (value == "off" || value == "on" || (numeric && number > 0))) {
            status = recorder.SetPacing(value == "off"  ? kPacingOff
                                        : value == "on" ? kPacingAtWriteSpeed
                                                        : uint32_t(number));
        } else if (key == "progress-polls" && numeric && number < 1000000) {
            status = recorder.SetProgressPolls(uint32_t(number));
        } else {
            return Usage();
        }
        if (!status)
            return Fail(status.GetError());
        return kExitOk;
    }
    return Usage();
}

// Nothing here calls Run directly: constructing this object during static initialization hands it
// over together with the command's name and help texts.
const CommandRegistration
    kRegistration("vdrive",
                  "insert TYPE | eject | status | export OUT | fault RULE | set KEY=VALUE",
                  "load, eject, show, export or break the virtual recorder", Run);

} // namespace

} // namespace quillmere::cli

#pragma once
// Options shared by the commands that talk to a drive: which drive, which back end order, which
// ASPI-style library, and an optional command log.

#include "drive/DriveLayerSetup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quillmere::cli {

struct DriveOptions
{
    drive::DriveLayerChoice choice;
    int driveIndex = -1; // -1: the first recorder
};

constexpr const char* kDriveOptionsUsage =
    "[--drive N] [--external-first] [--aspi-library PATH] [--command-log PATH]";

// Takes the drive options out of arguments; false (with a message) on a malformed one.
inline bool ParseDriveOptions(std::vector<std::string>& arguments, DriveOptions& options)
{
    std::vector<std::string> rest;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--external-first") {
            options.choice.internalFirst = false;
        } else if (argument == "--drive" || argument == "--aspi-library" ||
                   argument == "--command-log") {
            if (!hasValue) {
                std::fprintf(stderr, "quillmere-cli: %s needs a value\n", argument.c_str());
                return false;
            }
            const std::string& value = arguments[++i];
            if (argument == "--drive") {
                char* end = nullptr;
                const long index = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || index < 0 || index > 25) {
                    std::fprintf(stderr,
                                 "quillmere-cli: --drive takes a drive number 0-25, not \"%s\"\n",
                                 value.c_str());
                    return false;
                }
                options.driveIndex = int(index);
            } else if (argument == "--aspi-library") {
                options.choice.libraryPath = value;
            } else {
                options.choice.commandLogPath = value;
            }
        } else {
            rest.push_back(argument);
        }
    }
    arguments = std::move(rest);
    return true;
}

// Reasons the drive layer gave for drives it could not use, one line each on stderr.
inline void ReportScanProblems(const drive::DriveLayerOutcome& outcome)
{
    for (const auto& problem : outcome.problems)
        std::fprintf(stderr, "quillmere-cli: %s\n", problem.text.c_str());
}

// The drive layer creates the command log when it starts and goes on without one when it
// cannot; the user who asked for it is told.
inline void ReportMissingCommandLog(const DriveOptions& options)
{
    const std::string& path = options.choice.commandLogPath;
    std::error_code error;
    if (!path.empty() && !std::filesystem::is_regular_file(path, error))
        std::fprintf(
            stderr, "quillmere-cli: the command log %s cannot be written; no commands are logged\n",
            path.c_str());
}

// Opens the drive layer and selects the drive the options name; false with a message.
inline bool OpenSelectedDrive(drive::TSCSIDevice& device, const DriveOptions& options)
{
    const drive::DriveLayerOutcome outcome = drive::OpenDriveLayer(device, options.choice);
    ReportMissingCommandLog(options);
    // Said also when another drive stands in: a user whose drive may not be opened learns why
    // the job went elsewhere.
    ReportScanProblems(outcome);
    if (!outcome.ready) {
        std::fprintf(stderr, "quillmere-cli: no drive found (neither an optical drive nor the "
                             "virtual recorder's library could be used)\n");
        return false;
    }
    int index = options.driveIndex;
    if (index < 0)
        index = outcome.firstRecorder >= 0 ? outcome.firstRecorder : 0;
    if (index >= device.GetDriveCount()) {
        std::fprintf(stderr,
                     "quillmere-cli: there is no drive %d (drives 0 to %d; see "
                     "quillmere-cli drives)\n",
                     index, device.GetDriveCount() - 1);
        return false;
    }
    if (!device.SelectDrive(index)) {
        const std::string reason = device.TransportErrorText();
        std::fprintf(stderr, "quillmere-cli: drive %d does not answer%s%s\n", index,
                     reason.empty() ? "" : ": ", reason.c_str());
        return false;
    }
    return true;
}

} // namespace quillmere::cli

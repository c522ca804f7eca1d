// quillmere-cli drives: one line per drive with its index, description, whether it records,
// and the back end that reaches it.

#include "CommandRegistry.h"
#include "DriveSelection.h"
#include "OptionHelp.h"

#include <cstdio>

namespace quillmere::cli {

namespace {

int RunDrives(std::vector<std::string> arguments)
{
    DriveOptions options;
    if (!ParseDriveOptions(arguments, options))
        return kExitUsage;
    if (!arguments.empty()) {
        std::fprintf(stderr, "quillmere-cli drives: unexpected argument \"%s\"\n",
                     arguments.front().c_str());
        return kExitUsage;
    }
    drive::TSCSIDevice device;
    const drive::DriveLayerOutcome outcome = drive::OpenDriveLayer(device, options.choice);
    ReportScanProblems(outcome);
    ReportMissingCommandLog(options);
    if (!outcome.ready) {
        std::fprintf(stderr, "quillmere-cli drives: no drive found (neither an optical drive "
                             "nor the virtual recorder's library could be used)\n");
        return kExitFailed;
    }
    const std::string backend = device.BackendName();
    for (int i = 0; i < device.GetDriveCount(); ++i) {
        const bool recorder = device.SelectDrive(i) && device.IsRecorder();
        std::printf("%d\t%s\trecorder: %s\t%s\n", i, device.GetDriveDescription(i),
                    recorder ? "yes" : "no", backend.c_str());
    }
    return kExitOk;
}

const CommandRegistration
    kDrives("drives", "[--external-first] [--aspi-library PATH] [--command-log PATH]",
            "list the drives: index, description, recorder yes/no, back end",
            [](const std::vector<std::string>& arguments) { return RunDrives(arguments); },
            "  --external-first          try an ASPI-style library before the built-in drive layer\n"
            "  --aspi-library PATH       the ASPI-style library to load\n"
            "  --command-log PATH        write every command sent to the drives to PATH\n");

} // namespace
} // namespace quillmere::cli

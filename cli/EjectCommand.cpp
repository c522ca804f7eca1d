// quillmere-cli eject and load: open or close the drive's tray.

#include "CommandRegistry.h"
#include "DriveSelection.h"
#include "OptionHelp.h"
#include "RecorderJob.h"
#include "recorder/VrexBurnerPro.h"

namespace quillmere::cli {
namespace {

int RunTray(const char* name, bool eject, std::vector<std::string> arguments)
{
    DriveOptions driveOptions;
    if (!ParseDriveOptions(arguments, driveOptions))
        return kExitUsage;
    if (!arguments.empty()) {
        std::fprintf(stderr, "quillmere-cli %s: unexpected argument %s\n", name,
                     arguments.front().c_str());
        return kExitUsage;
    }
    recorder::TVrexBurnerPro burner;
    // A tray is not opened under a running job (the job holds the drive and keeps it shut).
    std::unique_ptr<recorder::DriveGuard> hold;
    if (!OpenSelectedDrive(burner.Device(), driveOptions) ||
        !HoldRealDrive(burner, name, eject ? "Opening the tray" : "Closing the tray", hold))
        return kExitFailed;
    // No job holds the drive now: a removal prevention left by one that died (a crash, a
    // killed process) must not keep the tray shut.
    if (eject)
        burner.Device().AllowMediumRemoval();
    const bool ok = eject ? burner.EjectMedium(false) : burner.LoadMedium(false);
    if (!ok) {
        std::fprintf(stderr, "quillmere-cli %s: the drive refused: %s\n", name,
                     burner.GetErrorText().c_str());
        return kExitFailed;
    }
    return kExitOk;
}

const CommandRegistration kEject("eject", "[--drive N]", "open the drive's tray",
                                 [](const std::vector<std::string>& arguments) {
                                     return RunTray("eject", true, arguments);
                                 },
                                 kDriveOptionsHelp);
const CommandRegistration kLoad("load", "[--drive N]", "close the drive's tray (load the disc)",
                                [](const std::vector<std::string>& arguments) {
                                    return RunTray("load", false, arguments);
                                },
                                kDriveOptionsHelp);

} // namespace
} // namespace quillmere::cli

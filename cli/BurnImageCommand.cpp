// quillmere-cli burn-image: records an ISO image file on the disc in the drive, from sector 0,
// or a BIN/CUE image of 2352-byte sectors disc-at-once (through the audio recorder).

#include "AudioModule.h"
#include "OptionHelp.h"
#include "RecorderJob.h"

#include <algorithm>

#include <cstdlib>
#include <sys/stat.h>

namespace quillmere::cli {
namespace {

constexpr const char* kName = "burn-image";

// A BIN/CUE image goes to the audio recorder, which writes a CUE sheet's disc as it stands.
int RunBurnCueImage(const std::vector<std::string>& arguments)
{
    for (const std::string& a : arguments) {
        if (a == "--eject" || a == "--overburn") {
            Tell(kName, a + " is not offered for a BIN/CUE image");
            return kExitUsage;
        }
    }
    std::string error;
    if (!LoadAudioModule(error)) {
        Tell(kName, "a BIN/CUE image is recorded by the audio recorder, which cannot be loaded: " +
                        error);
        return kExitFailed;
    }
    for (const Command& command : Commands()) {
        if (command.name == "audio") {
            std::vector<std::string> forwarded{"--disc-image"};
            forwarded.insert(forwarded.end(), arguments.begin(), arguments.end());
            return command.run(forwarded);
        }
    }
    Tell(kName, "the audio recorder offers no recording command");
    return kExitFailed;
}

// The CUE sheet of a BIN/CUE image, by its name (the audio recorder reads it).
bool IsCueSheetName(const std::string& path)
{
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".cue";
}

int RunBurnImage(std::vector<std::string> arguments)
{
    if (std::any_of(arguments.begin(), arguments.end(), IsCueSheetName))
        return RunBurnCueImage(arguments);
    DriveOptions driveOptions;
    if (!ParseDriveOptions(arguments, driveOptions))
        return kExitUsage;
    double speed = 0;
    bool eject = false;
    bool overburn = false;
    std::string imagePath;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--speed") {
            char* end = nullptr;
            if (i + 1 < arguments.size())
                speed = std::strtod(arguments[++i].c_str(), &end);
            if (!end || *end != '\0' || speed < 0.5 || speed > 100) {
                Tell(kName, "--speed takes a speed factor such as 4 or 2.4");
                return kExitUsage;
            }
        } else if (a == "--eject") {
            eject = true;
        } else if (a == "--overburn") {
            overburn = true;
        } else if (!a.empty() && a[0] == '-') {
            Tell(kName, "unknown option " + a);
            return kExitUsage;
        } else if (imagePath.empty()) {
            imagePath = a;
        } else {
            Tell(kName, "give one image file");
            return kExitUsage;
        }
    }
    if (imagePath.empty()) {
        Tell(kName, "the image file is missing");
        return kExitUsage;
    }
    struct stat info
    {
    };
    if (stat(imagePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        Tell(kName, imagePath + ": not a readable image file");
        return kExitFailed;
    }
    if (info.st_size == 0) {
        Tell(kName, imagePath + ": the image is empty; nothing was written");
        return kExitFailed;
    }
    const uint64_t sectors = (uint64_t(info.st_size) + 2047) / 2048;
    if (info.st_size % 2048 != 0)
        Tell(kName, imagePath + ": " + std::to_string(info.st_size) +
                        " bytes is not a whole number of 2048-byte sectors; the last sector is "
                        "padded with zeros");

    recorder::QueuedEventSink sink;
    recorder::TVrexBurnerPro burner(&sink);
    drive::TMediaType medium = drive::MediaNone;
    std::unique_ptr<recorder::DriveGuard> hold;
    if (!OpenDriveWithDisc(burner, kName, driveOptions, "Writing a disc image", hold, medium) ||
        !CheckWritable(burner, kName, medium) ||
        !CheckRoom(burner, kName, "image", sectors, overburn))
        return kExitFailed;
    if (speed > 0)
        burner.SetSpeeds(0, SpeedKBpsFor(speed, medium));

    InstallRecorderInterruptHandler();

    std::fprintf(stderr, "Writing %s (%llu sectors) to the %s\n", imagePath.c_str(),
                 static_cast<unsigned long long>(sectors), drive::MediaTypeName(medium));
    bool aborted = false;
    const int status = RunWriteJob(burner, sink, kName, medium, false, aborted,
                                   [&] { return burner.BurnImageFile(imagePath); });
    if (status == kExitOk && eject)
        burner.EjectMedium(false);
    burner.TestUnitReady(); // look at the drive again, as the desktop would
    return status;
}

const CommandRegistration kRegistration(kName,
                                        "[--drive N] [--speed X] [--eject] [--overburn] IMAGE.iso"
                                        " | IMAGE.cue",
                                        "record an ISO image file, or a BIN/CUE image "
                                        "disc-at-once, on the disc in the drive",
                                        RunBurnImage,
                                        "A size that is not a whole number of sectors is padded "
                                        "with zeros. IMAGE.cue records the BIN it names, sector "
                                        "for sector, with its pregaps and index points.\n" +
                                            std::string(kDriveOptionsHelp) +
                                            "  --speed X                 the write speed as a "
                                            "factor (default: maximum)\n"
                                            "  --eject                   open the tray at the end\n"
                                            "  --overburn                write even when the disc "
                                            "seems too small\n" +
                                            kWriteExitHelp);

} // namespace
} // namespace quillmere::cli

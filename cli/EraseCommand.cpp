// quillmere-cli erase: empties the rewritable disc in the drive (quick, or --full).

#include "OptionHelp.h"
#include "RecorderJob.h"

namespace quillmere::cli {
namespace {

constexpr const char* kName = "erase";

int RunErase(std::vector<std::string> arguments)
{
    DriveOptions driveOptions;
    if (!ParseDriveOptions(arguments, driveOptions))
        return kExitUsage;
    bool full = false;
    for (const auto& a : arguments) {
        if (a == "--full") {
            full = true;
        } else if (a == "--quick") {
            full = false;
        } else {
            Tell(kName, "unexpected argument " + a);
            return kExitUsage;
        }
    }
    recorder::QueuedEventSink sink;
    recorder::TVrexBurnerPro burner(&sink);
    drive::TMediaType medium = drive::MediaNone;
    std::unique_ptr<recorder::DriveGuard> hold;
    if (!OpenDriveWithDisc(burner, kName, driveOptions, "Erasing a disc", hold, medium))
        return kExitFailed;
    if (!burner.IsErasable()) {
        Tell(kName, std::string("the ") + drive::MediaTypeName(medium) + " cannot be erased");
        return kExitFailed;
    }
    InstallRecorderInterruptHandler();

    bool done = false;
    bool failed = false;
    bool aborted = false;
    burner.OnEraseDone = [&](recorder::TVrexBurnerPro*, uint8_t, bool eraseFailed) {
        failed = eraseFailed;
        done = true;
    };
    std::fprintf(stderr, "%s erase of the %s\n", full ? "Full" : "Quick",
                 drive::MediaTypeName(medium));
    const auto start = std::chrono::steady_clock::now();
    burner.EraseDisc(full ? 0 : 1);
    ProgressPrinter printer;
    while (!done) {
        sink.WaitAndRun(std::chrono::milliseconds(333));
        if (g_recorderInterrupted && !aborted) {
            // A blank or format in the drive cannot be stopped halfway; say so once.
            aborted = true;
            printer.Finish();
            std::fprintf(stderr, "The drive is erasing and cannot be stopped; waiting for it\n");
        }
        if (!done) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            printer.Show(std::string(recorder::EngineStatusName(
                             recorder::EngineStatusCode(burner.EngineStatus()))) +
                         "  elapsed " + recorder::FormatDuration(seconds));
        }
    }
    printer.Finish();
    burner.WaitForJob();
    if (failed) {
        Tell(kName, "erasing failed: " + burner.GetErrorText());
        return kExitFailed;
    }
    burner.TestUnitReady();
    std::fprintf(stderr, "Erased; the %s is blank\n", drive::MediaTypeName(burner.MediumType()));
    return kExitOk;
}

const CommandRegistration kRegistration(kName, "[--drive N] [--full]",
                                        "erase the rewritable disc in the drive (quick unless "
                                        "--full)",
                                        RunErase,
                                        std::string(kDriveOptionsHelp) +
                                            "  --quick                   erase the table of "
                                            "contents only (default)\n"
                                            "  --full                    erase every sector\n" +
                                            kWriteExitHelp);

} // namespace
} // namespace quillmere::cli

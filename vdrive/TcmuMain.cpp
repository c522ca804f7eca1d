// quillmere-vdrive-tcmu: the virtual recorder behind a LIO user backstore, so that the kernel
// sees it as a SCSI CD/DVD/BD recorder (sr and sg devices) through tcm_loop or any other fabric.
//
//   quillmere-vdrive-tcmu [--folder DIR] [--config NAME] [--wait SECONDS] [--trace]
//
// DIR is the recorder's state folder (default as for the command line's vdrive commands), NAME
// the backstore's dev_config (default vrec/quillmere). Refused commands are logged on standard
// error, every command with --trace. Ends on SIGTERM or SIGINT, with the state saved.

#include "TcmuDevice.h"
#include "TcmuRing.h"
#include "VirtualRecorder.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace quillmere::vdrive;

volatile std::sig_atomic_t g_stop = 0;

void OnStop(int)
{
    g_stop = 1;
}

std::string Hex(std::span<const uint8_t> bytes)
{
    std::string text;
    char byte[4];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%s%02x", text.empty() ? "" : " ", b);
        text += byte;
    }
    return text;
}

int Usage(const char* problem)
{
    std::fprintf(stderr,
                 "quillmere-vdrive-tcmu: %s\n"
                 "usage: quillmere-vdrive-tcmu [--folder DIR] [--config NAME] [--wait SECONDS] "
                 "[--trace]\n",
                 problem);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder = VirtualRecorder::DefaultFolder();
    std::string config = "vrec/quillmere";
    long waitSeconds = 10;
    bool trace = false;
    for (int n = 1; n < argc; ++n) {
        const std::string option = argv[n];
        const bool hasValue = n + 1 < argc;
        if (option == "--trace") {
            trace = true;
        } else if ((option == "--folder" || option == "--config" || option == "--wait") &&
                   hasValue) {
            const std::string value = argv[++n];
            if (option == "--folder") {
                folder = value;
            } else if (option == "--config") {
                config = value;
            } else {
                char* end = nullptr;
                waitSeconds = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || waitSeconds < 0)
                    return Usage(("not a number of seconds: " + value).c_str());
            }
        } else {
            return Usage(("unknown or incomplete option: " + option).c_str());
        }
    }

    struct sigaction stop
    {
    };
    stop.sa_handler = OnStop; // no SA_RESTART: the wait on the ring returns
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    auto recorder = VirtualRecorder::Open(folder);
    if (!recorder) {
        std::fprintf(stderr, "quillmere-vdrive-tcmu: %s\n", recorder.GetError().message.c_str());
        return 1;
    }
    auto device = TcmuDevice::Open(config, std::chrono::seconds(waitSeconds));
    if (!device) {
        std::fprintf(stderr, "quillmere-vdrive-tcmu: %s\n", device.GetError().message.c_str());
        return 1;
    }
    std::fprintf(stderr, "quillmere-vdrive-tcmu: serving %s from %s\n", (*device)->Name().c_str(),
                 folder.c_str());

    TcmuRing ring((*device)->Area(), (*device)->AreaSize());
    const RingHandler handler = [&](const RingCommand& command) {
        const bool dataIn = !command.dataOut && !command.data.empty();
        const ScsiOutcome outcome =
            (*recorder)->Execute(command.cdb, command.data.empty() ? nullptr : command.data.data(),
                                 uint32_t(command.data.size()), dataIn, command.dataOut);
        if (outcome.status == 2)
            std::fprintf(stderr, "refused [%s] length %zu: sense %x/%02x/%02x\n",
                         Hex(command.cdb).c_str(), command.data.size(), outcome.sense[2] & 0xF,
                         outcome.sense[12], outcome.sense[13]);
        else if (trace)
            std::fprintf(stderr, "command [%s] length %zu status %02x answered %u\n",
                         Hex(command.cdb).c_str(), command.data.size(), outcome.status,
                         outcome.answered);
        return outcome;
    };
    int status = 0;
    while (!g_stop) {
        auto served = ring.Serve(handler);
        if (!served) {
            std::fprintf(stderr, "quillmere-vdrive-tcmu: %s\n", served.GetError().message.c_str());
            status = 1;
            break;
        }
        if (*served > 0) {
            if (auto signalled = (*device)->SignalCompletions(); !signalled) {
                std::fprintf(stderr, "quillmere-vdrive-tcmu: %s\n",
                             signalled.GetError().message.c_str());
                status = 1;
                break;
            }
        }
        auto woken = (*device)->WaitForCommands();
        if (!woken) {
            std::fprintf(stderr, "quillmere-vdrive-tcmu: %s\n", woken.GetError().message.c_str());
            status = 1;
            break;
        }
    }
    std::fprintf(stderr, "quillmere-vdrive-tcmu: stopped\n");
    return status;
}

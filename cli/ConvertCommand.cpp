// quillmere-cli convert [-o DIR] FILE...: each file to a CD-ready WAVE (44,100 Hz, 16-bit,
// stereo); prints the WAVE of every source, which is the source itself when it already is one.

#include "CommandRegistry.h"
#include "OptionHelp.h"
#include "audio/conversion/AudioConverter.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace quillmere::cli {

namespace {

// Set by the signal handler and handed to ConvertFile, which can then stop in the middle of a
// file.
std::atomic<bool> g_abort{false};

// Only stores the flag, since little else is allowed in a signal handler; RunConvert removes the
// unfinished file.
extern "C" void OnInterrupt(int)
{
    g_abort.store(true);
}

int RunConvert(const std::vector<std::string>& arguments)
{
    std::filesystem::path folder = ".";
    std::vector<std::string> sources;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "-o" || arguments[i] == "--output") {
            // Moves onto the folder name, so the loop does not take it for a source.
            if (++i == arguments.size()) {
                std::fprintf(stderr, "quillmere-cli convert: -o needs a folder\n");
                return kExitUsage;
            }
            folder = arguments[i];
        } else if (arguments[i] == "--") {
            // Everything after "--" is a source, even a name such as "-intro.wav".
            sources.insert(sources.end(), arguments.begin() + long(i) + 1, arguments.end());
            // A lone "-" has size 1 and is therefore taken as a source name, not an option.
            break;
        } else if (arguments[i].size() > 1 && arguments[i][0] == '-') {
            std::fprintf(stderr, "quillmere-cli convert: unknown option %s\n",
                         arguments[i].c_str());
            return kExitUsage;
        } else {
            sources.push_back(arguments[i]);
        }
    }
    if (sources.empty()) {
        std::fprintf(stderr, "usage: quillmere-cli convert [-o DIR] FILE...\n");
        return kExitUsage;
    }

    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const conversion::AudioConverter converter;
    conversion::WavTempFolder output(folder);
    // Once a file fails the status stays kExitFailed: with three sources and a bad second one, two
    // paths are printed and the exit status is 1.
    int status = kExitOk;
    for (const auto& source : sources) {
        const auto end = converter.ConvertFile(source, output, g_abort);
        // Tested before Converted(), so that an interruption ends the run instead of counting as
        // one failed file.
        if (end.Aborted()) {
            // An interrupted file is not a result: nothing half-written is left behind.
            output.Remove(end.wavPath);
            std::fprintf(stderr, "quillmere-cli convert: aborted\n");
            return kExitAborted;
        }
        if (!end.Converted()) {
            std::fprintf(stderr, "quillmere-cli convert: %s\n",
                         end.status.GetError().message.c_str());
            status = kExitFailed;
            continue;
        }
        if (!end.warning.empty())
            std::fprintf(stderr, "quillmere-cli convert: warning: %s\n", end.warning.c_str());
        // Only result paths go to stdout, messages to stderr, so a script can read the list. The
        // flush hands over each path as soon as its file is done.
        std::printf("%s\n", end.wavPath.c_str());
        std::fflush(stdout);
    }
    return status;
}

const CommandRegistration
    registration("convert", "[-o DIR] FILE...",
                 "convert audio files and CD tracks to CD-format WAVE files in DIR (default: .)",
                 RunConvert,
                 "  -o DIR                    the folder for the WAVE files (default: the current "
                 "one)\n");

} // namespace

} // namespace quillmere::cli

// quillmere-cli duration FILE...: how long each file plays, as the audio compilation sees it.

#include "CommandRegistry.h"
#include "audio/conversion/AudioConverter.h"

#include <cstdio>

namespace quillmere::cli {

namespace {

// One bad file does not stop the run: each path gets its line, and the exit code tells afterwards
// whether one failed. A 12.5 second file prints "12.500", then a tab and the path.
int RunDuration(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        std::fprintf(stderr, "usage: quillmere-cli duration FILE...\n");
        return kExitUsage;
    }
    const conversion::AudioConverter converter;
    bool allAudio = true;
    for (const auto& path : arguments) {
        const double seconds = converter.GetAudioDuration(path);
        // Only a negative duration marks a failure; zero seconds still counts as audio.
        if (seconds < 0) {
            allAudio = false;
            std::printf("-1\t%s\n", path.c_str());
        } else {
            std::printf("%.3f\t%s\n", seconds, path.c_str());
        }
    }
    return allAudio ? kExitOk : kExitFailed;
}

const CommandRegistration
    registration("duration", "FILE...",
                 "print the playing time of each audio file in seconds (-1: not audio)",
                 RunDuration);

} // namespace

} // namespace quillmere::cli

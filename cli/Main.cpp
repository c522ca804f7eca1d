/*
 * Picks the command named by the first argument from the registry and hands it the rest, returning
 * its result as the exit code. The audio module is loaded only when a name is not found or the
 * usage is printed, so the other commands run without it. Loading it can add commands, hence the
 * second lookup.
 */
#include "AudioModule.h"
#include "CommandRegistry.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace quillmere::cli;

namespace {

// The pointer leads into the registry's own list, so it must be used before that list changes.
const Command* FindCommand(const std::string& name)
{
    for (const auto& command : Commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

void PrintUsage(FILE* stream)
{
    std::string moduleError;
    if (!LoadAudioModule(moduleError))
        std::fprintf(stream, "(audio commands unavailable: %s)\n", moduleError.c_str());
    std::fprintf(stream, "usage: quillmere-cli COMMAND [OPTIONS]\n\ncommands:\n");
    // A copy is sorted, which leaves the registry's order alone.
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const auto& command : commands)
        std::fprintf(stream, "  %-10s %s\n             %s\n", command.name.c_str(),
                     command.usage.c_str(), command.summary.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        PrintUsage(stdout);
        return kExitOk;
    }
    const Command* command = FindCommand(name);
    std::string moduleError;
    if (!command && LoadAudioModule(moduleError))
        command = FindCommand(name);
    if (command)
        return command->run(std::vector<std::string>(argv + 2, argv + argc));
    // These names are spelled out because their commands are not registered when loading fails;
    // the user then gets the cause instead of "unknown command".
    if (!moduleError.empty() && (name == "audio" || name == "convert" || name == "duration")) {
        std::fprintf(stderr, "quillmere-cli: the audio commands cannot be loaded: %s\n",
                     moduleError.c_str());
        return kExitFailed;
    }
    std::fprintf(stderr, "quillmere-cli: unknown command \"%s\"\n\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

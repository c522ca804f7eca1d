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

void PrintCommandHelp(const Command& command)
{
    std::printf("usage: quillmere-cli %s %s\n\n%s\n", command.name.c_str(), command.usage.c_str(),
                command.summary.c_str());
    if (!command.details.empty())
        std::printf("\n%s", command.details.c_str());
}

// "--help" or "-h" among the options (not after "--", where it would be a file name).
bool AsksForHelp(const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments) {
        if (argument == "--")
            return false;
        if (argument == "--help" || argument == "-h")
            return true;
    }
    return false;
}

const Command* FindAnyCommand(const std::string& name, std::string& moduleError)
{
    const Command* command = FindCommand(name);
    if (!command && LoadAudioModule(moduleError))
        command = FindCommand(name);
    return command;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--version" || name == "version") {
        std::printf("quillmere-cli %s\n", QUILLMERE_VERSION);
        return kExitOk;
    }
    std::string moduleError;
    if (name == "help" || name == "--help" || name == "-h") {
        if (argc < 3) {
            PrintUsage(stdout);
            return kExitOk;
        }
        if (const Command* command = FindAnyCommand(argv[2], moduleError)) {
            PrintCommandHelp(*command);
            return kExitOk;
        }
        std::fprintf(stderr, "quillmere-cli: unknown command \"%s\"\n\n", argv[2]);
        PrintUsage(stderr);
        return kExitUsage;
    }
    const Command* command = FindAnyCommand(name, moduleError);
    if (command) {
        std::vector<std::string> arguments(argv + 2, argv + argc);
        if (AsksForHelp(arguments)) {
            PrintCommandHelp(*command);
            return kExitOk;
        }
        return command->run(arguments);
    }
    if (!moduleError.empty() && (name == "audio" || name == "convert" || name == "duration")) {
        std::fprintf(stderr, "quillmere-cli: the audio commands cannot be loaded: %s\n",
                     moduleError.c_str());
        return kExitFailed;
    }
    std::fprintf(stderr, "quillmere-cli: unknown command \"%s\"\n\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandRegistry.h"

using namespace quillmere::cli;

namespace {

void PrintUsage(FILE* stream)
{
    std::fprintf(stream, "usage: quillmere-cli COMMAND [OPTIONS]\n\ncommands:\n");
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
    for (const auto& command : Commands()) {
        if (command.name == name)
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "quillmere-cli: unknown command \"%s\"\n\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

#include "CommandRegistry.h"

#include <utility>

namespace quillmere::cli {

std::vector<Command>& Commands()
{
    static std::vector<Command> commands;
    return commands;
}

CommandRegistration::CommandRegistration(std::string name, std::string usage,
                                         std::string summary, CommandFunction run,
                                         std::string details)
{
    Commands().push_back({std::move(name), std::move(usage), std::move(summary), std::move(run),
                          std::move(details)});
}

} // namespace quillmere::cli

#pragma once
// Every command of quillmere-cli lives in a file of its own and registers itself here with a
// static CommandRegistration, so that adding a command touches no other file.

#include <functional>
#include <string>
#include <vector>

namespace quillmere::cli {

using CommandFunction = std::function<int(const std::vector<std::string>& arguments)>;

struct Command {
    std::string name;
    std::string usage;   // one line: the arguments after the command name
    std::string summary; // one line: what it does
    CommandFunction run;
    std::string details; // optional: what each option does, for "help COMMAND"
};

std::vector<Command>& Commands();

struct CommandRegistration {
    CommandRegistration(std::string name, std::string usage, std::string summary,
                        CommandFunction run, std::string details = {});
};

// Exit statuses shared by the commands.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitAborted = 3;

} // namespace quillmere::cli

#pragma once
// Running third-party tools from the tests: a command's standard output and exit status.

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace quillmere::test {

struct CommandResult
{
    int status = -1;
    std::string output;
};

// Runs command with sh; standard error is dropped unless the command redirects it.
inline CommandResult Shell(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace quillmere::test

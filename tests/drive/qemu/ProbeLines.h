#pragma once
// Reading what a probe printed on a QEMU guest's console: one "PROBE STEP ok|failed key=value..."
// line per step.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace quillmere::test::probe {

inline int RunShell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ProbeResult
{
    bool ok = false;
    std::string details;
};

inline std::map<std::string, ProbeResult> ParseProbeLines(const std::string& log)
{
    std::map<std::string, ProbeResult> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t at = line.find("PROBE ");
        if (at == std::string::npos)
            continue;
        std::istringstream fields(line.substr(at + 6));
        std::string command, outcome;
        fields >> command >> outcome;
        std::string details;
        std::getline(fields, details);
        lines[command] = {outcome == "ok", details};
    }
    return lines;
}

inline std::string Field(const ProbeResult& result, const std::string& name)
{
    const std::string key = " " + name + "=";
    const std::string text = " " + result.details;
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return "";
    const size_t begin = at + key.size();
    return text.substr(begin, text.find(' ', begin) - begin);
}

// The guest's console so far ("" before it exists).
inline std::string ConsoleText(const std::filesystem::path& log)
{
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A data CD image of one small text file in folder (made by genisoimage); false when it fails.
inline bool MakeDataCd(const std::filesystem::path& folder, const std::string& volume,
                       const std::string& text, const std::filesystem::path& image)
{
    std::filesystem::create_directories(folder / "content");
    std::ofstream(folder / "content" / "hello.txt") << text;
    return RunShell("genisoimage -quiet -V " + volume + " -o '" + image.string() + "' '" +
                    (folder / "content").string() + "'") == 0;
}

} // namespace quillmere::test::probe

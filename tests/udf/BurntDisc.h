#pragma once
// A disc burnt on the virtual recorder in two sessions with the UDF bridge: the first holds
// folder one, the second imports it and adds folder two and a boot image. Exported as one image
// file from block 0, as the recorder keeps it.

#include "UdfTestTools.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmere::test {

struct BurntDisc
{
    std::filesystem::path image;
    uint32_t lastSessionStart = 0; // 0 on media grown in place (DVD+RW)
    std::string log;               // what the commands said, for failure messages
    bool ok = false;
};

inline BurntDisc BurnTwoSessions(const std::filesystem::path& work, const std::string& medium,
                                 const std::filesystem::path& one, const std::filesystem::path& two,
                                 const std::filesystem::path& boot, bool firstWithUdf = true)
{
    BurntDisc disc;
    const std::string cli = "QUILLMERE_VDRIVE_DIR='" + (work / "vdrive").string() + "' " +
                            std::string(QUILLMERE_CLI) + " ";
    int status = -1;
    auto step = [&](const std::string& arguments) {
        disc.log += RunTool(cli + arguments, &status);
        return status == 0;
    };
    disc.image = work / (medium + ".img");
    disc.ok =
        step("vdrive insert " + medium) &&
        step(std::string("burn ") + (firstWithUdf ? "--udf " : "") + "'" + one.string() + "'") &&
        step("burn --udf --import-last --boot '" + boot.string() + "' '" + two.string() + "'") &&
        step("vdrive export '" + disc.image.string() + "'");
    const std::string state = RunTool(cli + "vdrive status", &status);
    disc.log += state;
    // "session N track M: start S, ..." lines; the last one is the newest session.
    for (size_t at = state.find("session "); at != std::string::npos;
         at = state.find("session ", at + 1)) {
        const size_t start = state.find(": start ", at);
        const size_t end = state.find('\n', at);
        if (start != std::string::npos && start < end)
            disc.lastSessionStart = uint32_t(std::stoul(state.substr(start + 8)));
    }
    return disc;
}

} // namespace quillmere::test

#pragma once
// One line of job progress for a terminal or a log: percent, amount of total, speed as KB/s and
// as a speed factor, the drive's and the software buffer's fill, elapsed and remaining time and
// the file being worked on.

#include <cstdint>
#include <string>

namespace quillmere::recorder {

struct ProgressSnapshot
{
    double elapsedSeconds = 0;
    uint64_t doneSectors = 0;
    uint64_t totalSectors = 0;
    uint32_t speedKBps = 0;
    bool speedMeasured = true; // false: no speed yet, shown as "--" (as an unknown time is)
    double oneXKBps = 176.46; // the medium's 1x rate
    uint32_t driveBufferSize = 0;
    uint32_t driveBufferUsed = 0;
    uint64_t softwareBufferFill = 0;
    uint64_t softwareBufferSize = 0;
    std::string currentFile;
    bool showBuffers = true;
    const char* doneWord = "written"; // "written" or "verified"
};

// "hh:mm:ss"; "--:--:--" for a negative or unknown duration.
std::string FormatDuration(double seconds);

// Remaining time from the average rate so far; negative when it cannot be told yet.
double RemainingSeconds(const ProgressSnapshot& progress);

std::string FormatProgressLine(const ProgressSnapshot& progress);

} // namespace quillmere::recorder

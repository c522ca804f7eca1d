#include "recorder/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillmere::recorder {

std::string FormatDuration(double seconds)
{
    // The negated comparison also catches NaN, which fails every comparison. 359999 seconds is
    // 99:59:59, the last value that fits two hour digits.
    if (!(seconds >= 0) || seconds > 359999)
        return "--:--:--";
    const auto whole = static_cast<unsigned>(std::lround(seconds));
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

double RemainingSeconds(const ProgressSnapshot& p)
{
    // The -1 reaches FormatDuration, which shows it as dashes. Otherwise 1000 of 5000 sectors in
    // 10 s give 100 sectors/s, hence 40 s remaining.
    if (p.doneSectors == 0 || p.elapsedSeconds <= 0 || p.totalSectors < p.doneSectors)
        return -1;
    const double rate = double(p.doneSectors) / p.elapsedSeconds;
    return double(p.totalSectors - p.doneSectors) / rate;
}

std::string FormatProgressLine(const ProgressSnapshot& p)
{
    const double percent =
        p.totalSectors == 0 ? 0.0 : 100.0 * double(p.doneSectors) / double(p.totalSectors);
    const double doneMB = double(p.doneSectors) * 2048 / 1048576.0;
    const double totalMB = double(p.totalSectors) * 2048 / 1048576.0;
    const double factor = p.oneXKBps > 0 ? p.speedKBps / p.oneXKBps : 0;
    char text[512];
    int length = std::snprintf(text, sizeof text, "%5.1f%%  %.1f of %.1f MB %s  ",
                               std::min(percent, 100.0), doneMB, totalMB, p.doneWord);
    std::string line(text, size_t(std::max(length, 0)));
    if (p.speedMeasured) {
        length = std::snprintf(text, sizeof text, "%u KB/s (%.1f X)", p.speedKBps, factor);
        line.append(text, size_t(std::max(length, 0)));
    } else {
        line += "-- KB/s (-- X)";
    }
    if (p.showBuffers) {
        const unsigned drive =
            p.driveBufferSize == 0 ? 0 : unsigned(100.0 * p.driveBufferUsed / p.driveBufferSize);
        const unsigned software =
            p.softwareBufferSize == 0
                ? 0
                : unsigned(100.0 * double(p.softwareBufferFill) / double(p.softwareBufferSize));
        length = std::snprintf(text, sizeof text, "  drive buffer %u%%  software buffer %u%%",
                               std::min(drive, 100u), std::min(software, 100u));
        line.append(text, size_t(std::max(length, 0)));
    }
    line += "  elapsed " + FormatDuration(p.elapsedSeconds) + "  remaining " +
            FormatDuration(RemainingSeconds(p));
    if (!p.currentFile.empty())
        line += "  " + p.currentFile;
    return line;
}

} // namespace quillmere::recorder

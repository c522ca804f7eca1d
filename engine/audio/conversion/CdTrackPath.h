#pragma once
// Audio-CD tracks appear to the program as paths of the form "cdda://sr0/Track05.cda": the drive
// is the device name, the track number the two digits at characters 6 and 7 of the file name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::conversion {

constexpr std::string_view kCdTrackScheme = "cdda://";

struct CdTrackPath
{
    std::string driveName; // "sr0"
    int trackNumber = 0;   // 1..99 as on the disc
};

// True when the upper-cased extension of the path's file name is ".CDA".
bool HasCdTrackExtension(std::string_view path);

// The drive and track of a cdda:// path; nothing when the path is not of that form or the file
// name has no two-digit track number from 01 at characters 6 and 7 ("Track5.cda" has none).
std::optional<CdTrackPath> ParseCdTrackPath(std::string_view path);

// The file name of a track's path: "Track05.cda".
std::string CdTrackFileName(int trackNumber);

// The optical drives of a device folder ("sr0", "sr1", ... "sr10"), in order of their number.
std::vector<std::string> ListCdDrives(const std::filesystem::path& deviceFolder);

// Index of the named drive in the list, -1 when it is not there.
int FindCdDrive(std::string_view driveName, const std::vector<std::string>& drives);

} // namespace quillmere::conversion

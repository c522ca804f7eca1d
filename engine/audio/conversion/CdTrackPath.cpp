#include "CdTrackPath.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace quillmere::conversion {

namespace {

std::string_view FileNameOf(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "sr" followed by a decimal number: the number, otherwise -1.
long DriveNumber(std::string_view name)
{
    // At most eight characters leave six digits, so the number cannot overflow; "sr" alone is too
    // short.
    if (name.size() < 3 || name.size() > 8 || name.substr(0, 2) != "sr")
        return -1;
    long number = 0;
    for (char c : name.substr(2)) {
        if (!IsDigit(c))
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace

bool HasCdTrackExtension(std::string_view path)
{
    const std::string_view name = FileNameOf(path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot);
    // The length is compared first because std::equal reads as many characters of ".CDA" as the
    // extension has.
    return extension.size() == 4 &&
           std::equal(extension.begin(), extension.end(), ".CDA", [](char a, char b) {
               // toupper is undefined for negative values, which a plain char of a UTF-8 name can
               // have.
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

std::optional<CdTrackPath> ParseCdTrackPath(std::string_view path)
{
    if (path.substr(0, kCdTrackScheme.size()) != kCdTrackScheme || !HasCdTrackExtension(path))
        return std::nullopt;
    const std::string_view rest = path.substr(kCdTrackScheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0)
        return std::nullopt;
    const std::string_view drive = rest.substr(0, slash);
    const std::string_view name = rest.substr(slash + 1);
    // The length test must come before name[5] and name[6] are read. "Track05.cda" has '0' and '5'
    // there and gives track 5; "Track00.cda" passes here and is refused below.
    if (name.find('/') != std::string_view::npos || name.size() < 7 || !IsDigit(name[5]) ||
        !IsDigit(name[6]))
        return std::nullopt;
    const int track = (name[5] - '0') * 10 + (name[6] - '0');
    if (track < 1)
        return std::nullopt;
    return CdTrackPath{std::string(drive), track};
}

std::string CdTrackFileName(int trackNumber)
{
    char name[16];
    std::snprintf(name, sizeof name, "Track%02d.cda", trackNumber);
    return name;
}

std::vector<std::string> ListCdDrives(const std::filesystem::path& deviceFolder)
{
    std::vector<std::string> drives;
    std::error_code error;
    std::filesystem::directory_iterator entries(deviceFolder, error);
    // A folder that cannot be opened or read on sets the error code and ends the loop, so the
    // result is an empty or shorter list, not an exception.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (DriveNumber(name) >= 0)
            drives.push_back(std::move(name));
    }
    // Compared as numbers, since text order would put "sr10" before "sr2".
    std::sort(drives.begin(), drives.end(), [](const std::string& a, const std::string& b) {
        return DriveNumber(a) < DriveNumber(b);
    });
    return drives;
}

int FindCdDrive(std::string_view driveName, const std::vector<std::string>& drives)
{
    const auto found = std::find(drives.begin(), drives.end(), driveName);
    return found == drives.end() ? -1 : int(found - drives.begin());
}

} // namespace quillmere::conversion

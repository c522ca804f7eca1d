#pragma once
// Which device events tell of a disc inserted or removed: the kernel sends a "change" of the
// optical drive's block device (sr0, sr1, ...) with one of these properties, and udev passes
// them on. Plain C++, so that a probe without Qt applies the same rule.

#include <array>
#include <string_view>

namespace quillmere {

inline constexpr std::array<std::string_view, 2> kMediumEventProperties = {"DISK_MEDIA_CHANGE",
                                                                           "DISK_EJECT_REQUEST"};

inline bool IsOpticalMediumEvent(std::string_view action, std::string_view deviceName,
                                 bool hasMediumProperty)
{
    return action == "change" && hasMediumProperty && deviceName.substr(0, 2) == "sr";
}

} // namespace quillmere

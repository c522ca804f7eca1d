#pragma once
// The state file of the virtual recorder: a line-oriented text file, one key and its values per
// line, so that a person can read what the drive holds. Saved atomically (write, then rename).

#include "DriveState.h"
#include "common/Result.h"

#include <string>
#include <string_view>

namespace quillmere::vdrive {

std::string EncodeState(const DriveState& state);
Result<DriveState> DecodeState(std::string_view text);

Result<DriveState> LoadStateFile(const std::string& path); // a missing file is an empty drive
Status SaveStateFile(const std::string& path, const DriveState& state);

} // namespace quillmere::vdrive

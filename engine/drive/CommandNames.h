#pragma once
// Names of the operation codes, as they appear in command log lines and debug messages.

#include <array>
#include <cstdint>
#include <string>

namespace quillmere::drive {

constexpr size_t kCommandNameWidth = 22;

using CommandNameTable = std::array<std::string, 256>;

// Sets the 51 names, each padded with blanks to 22 characters. With hexDefaults every code first
// gets its two upper-case hexadecimal digits (the audio recorder's table); otherwise the codes
// without a name stay empty.
void FillCommandNames(CommandNameTable& names, bool hexDefaults = false);

} // namespace quillmere::drive

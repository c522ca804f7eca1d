/*
 * Fills a table indexed by operation code with fixed-width names for logging. A first pass resets
 * all 256 entries, to hexadecimal digits or to empty strings, and a second pass writes the known
 * names over them. Because of the reset, a table can be filled again in the other mode without
 * leftovers.
 */
#include "drive/CommandNames.h"

#include <cstdio>
#include <utility>

namespace quillmere::drive {

namespace {

// The index is the code stored in each pair, not its place in the list, so the order is free; a
// repeated code would take the later name. The longest names, such as "READ TRACK INFORMATION",
// are exactly 22 characters.
constexpr std::pair<uint8_t, const char*> kNames[] = {
    {0x00, "TEST UNIT READY"},
    {0x01, "REWIND UNIT"},
    {0x03, "REQUEST SENSE"},
    {0x04, "FORMAT UNIT"},
    {0x12, "INQUIRY"},
    {0x1B, "START STOP UNIT"},
    {0x1E, "PREVENT/ALLOW REMOVAL"},
    {0x23, "READ FORMAT CAPACITIES"},
    {0x25, "READ CAPACITY"},
    {0x28, "READ (10)"},
    {0x2A, "WRITE (10)"},
    {0x2B, "SEEK (10)"},
    {0x2E, "WRITE AND VERIFY (10)"},
    {0x2F, "VERIFY (10)"},
    {0x35, "SYNCHRONIZE CACHE"},
    {0x42, "READ SUB-CHANNEL"},
    {0x43, "READ TOC/PMA/ATIP"},
    {0x45, "PLAY AUDIO (10)"},
    {0x46, "GET CONFIGURATION"},
    {0x47, "PLAY AUDIO MSF"},
    {0x4A, "GET EVENT/STATUS NOTIF"},
    {0x4B, "PAUSE/RESUME"},
    {0x4E, "STOP PLAY/SCAN"},
    {0x51, "READ DISC INFORMATION"},
    {0x52, "READ TRACK INFORMATION"},
    {0x53, "RESERVE TRACK"},
    {0x54, "SEND OPC INFORMATION"},
    {0x55, "MODE SELECT (10)"},
    {0x58, "REPAIR TRACK"},
    {0x5A, "MODE SENSE (10)"},
    {0x5B, "CLOSE TRACK/SESSION"},
    {0x5C, "READ BUFFER CAPACITY"},
    {0x5D, "SEND CUE SHEET"},
    {0xA1, "BLANK"},
    {0xA2, "SEND EVENT"},
    {0xA3, "SEND KEY"},
    {0xA4, "REPORT KEY"},
    {0xA5, "PLAY AUDIO (12)"},
    {0xA6, "LOAD/UNLOAD CD/DVD"},
    {0xA7, "SET READ AHEAD"},
    {0xA8, "READ (12)"},
    {0xAA, "WRITE (12)"},
    {0xAC, "GET PERFORMANCE"},
    {0xAD, "READ DVD STRUCTURE"},
    {0xB6, "SET STREAMING"},
    {0xB9, "READ CD MSF"},
    {0xBA, "SCAN"},
    {0xBB, "SET CD SPEED"},
    {0xBD, "MECHANISM STATUS"},
    {0xBE, "READ CD"},
    {0xBF, "SEND DVD STRUCTURE"},
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 51);

} // namespace

void FillCommandNames(CommandNameTable& names, bool hexDefaults)
{
    for (size_t code = 0; code < names.size(); ++code) {
        if (hexDefaults) {
            // Two digits and the terminating zero; codes end at FFh, so nothing is cut.
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", unsigned(code));
            names[code] = hex;
        } else {
            names[code].clear();
        }
    }
    for (const auto& [code, name] : kNames) {
        std::string padded = name;
        // "INQUIRY" gets 15 blanks after its 7 letters; a name longer than the width would be cut.
        // Hexadecimal defaults are not padded: 02h, which has no name, stays "02".
        padded.resize(kCommandNameWidth, ' ');
        names[code] = std::move(padded);
    }
}

} // namespace quillmere::drive

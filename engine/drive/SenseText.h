#pragma once
// Texts for the outcome of a command: the request block's status, the sense key and the
// additional sense code (SPC-3 4.5.6, MMC-5 annex F), and the diagnostic line of a failed
// command. Texts are upper case; the empty text means no error.

#include "drive/CommandNames.h"
#include "drive/RequestBlock.h"

#include <cstdint>
#include <string>

namespace quillmere::drive {

// The text for a request block status; busy is set when the target reported BUSY.
std::string StatusText(uint8_t srbStatus, uint8_t adapterStatus, uint8_t targetStatus, bool& busy);

// The text of a failed command, with the additional-sense text in brackets when the drive sent
// additional sense bytes, e.g. "MEDIUM ERROR (WRITE ERROR - LOSS OF STREAMING)".
struct SenseDescription
{
    std::string text;
    bool busy = false;
};
SenseDescription SenseText(const SRB_ExecSCSICmd& request);

// The sense-key part alone (the "CHECK CONDITION" replacement), from fixed-format sense bytes.
std::string SenseKeyText(const uint8_t* sense);

// The additional-sense text, or nullptr when the pair has none.
const char* AscText(uint8_t asc, uint8_t ascq);

// The additional-sense text, or the two numbers in decimal joined by a comma ("44,5").
std::string AscTextOrNumbers(uint8_t asc, uint8_t ascq);

// The one diagnostic line the audio recorder's device writes for a failed command.
// DiagnosticLineDue says whether a failed command of that kind deserves one at all.
bool DiagnosticLineDue(const SRB_ExecSCSICmd& request);
std::string DiagnosticLine(const SRB_ExecSCSICmd& request, const CommandNameTable& names,
                           const std::string& lastErrorText);

} // namespace quillmere::drive

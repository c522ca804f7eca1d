#pragma once
// The data recorder's engine status codes, polled by the progress display, and the text of a
// drive failure. The engine's own error codes and texts live with the engine state.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmere::recorder {

// 16-bit engine status polled by the progress display.
enum class EngineStatusCode : uint16_t
{
    Idle = 0,
    Writing = 1,
    EraseStarted = 2,
    EraseWritingZeros = 3, // DVD+RW full erase: zeros written after the format
    Closing = 4,           // closing the track and session
    ComputingLayout = 6,
    Aborted = 7,
    ImportingSession = 8,
    WritingGaveUp = 9,
    VerificationStarted = 10,
};

// A short description of a status code ("writing", "closing", ...) for logs and the command
// line.
std::string_view EngineStatusName(EngineStatusCode status);

// "Hardware Error %u" with the drive's sense as ASC * 256 + ASCQ.
std::string HardwareErrorText(uint32_t deviceErrorCode);

} // namespace quillmere::recorder

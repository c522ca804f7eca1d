#pragma once
// The data recorder's engine status codes, error codes and the texts that callers read after a
// job. The codes are part of the component's surface: the window program and the command line
// map them to their own wording, and "Hardware Error %u" carries the drive's sense as
// ASC * 256 + ASCQ.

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

// Engine error codes; any other value is a drive sense code.
enum EngineErrorCode : uint32_t
{
    kErrorNone = 0,
    kErrorDataNotPrepared = 1,
    kErrorOpeningFile = 2,
    kErrorCreatingFile = 3,
    kErrorAborted = 4,
    // A block could not be written to the image file (a full disk, an I/O error). Sense codes
    // fit in 16 bits, so this value cannot be mistaken for one.
    kErrorWritingFile = 0x10003,
};

// A short, stable description of a status code ("writing", "closing", ...) for logs and the
// command line.
std::string_view EngineStatusName(EngineStatusCode status);

// The text of an error code. `path` names the file for the file codes (empty when unknown);
// `reason` says why writing a file failed ("No space left on device"). Every other code is
// a drive sense code and reads "Hardware Error %u".
std::string EngineErrorText(uint32_t code, std::string_view path = {},
                            std::string_view reason = {});

} // namespace quillmere::recorder

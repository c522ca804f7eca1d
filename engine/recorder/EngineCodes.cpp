/*
 * Turns engine status codes and drive error numbers into short English text, without keeping any
 * state.
 */
#include "recorder/EngineCodes.h"

namespace quillmere::recorder {

std::string_view EngineStatusName(EngineStatusCode status)
{
    switch (status) {
    case EngineStatusCode::Idle:
        return "idle";
    case EngineStatusCode::Writing:
        return "writing";
    case EngineStatusCode::EraseStarted:
        return "erasing";
    case EngineStatusCode::EraseWritingZeros:
        return "erasing: writing zeros";
    case EngineStatusCode::Closing:
        return "closing the track and session";
    case EngineStatusCode::ComputingLayout:
        return "computing the layout";
    case EngineStatusCode::Aborted:
        return "aborted";
    case EngineStatusCode::ImportingSession:
        return "importing a session";
    case EngineStatusCode::WritingGaveUp:
        return "writing gave up";
    case EngineStatusCode::VerificationStarted:
        return "verifying";
    }
    // Reached for numbers without an enumerator, such as 5, which a cast from the raw 16-bit
    // status can produce.
    return "unknown";
}

// The number is printed in decimal: ASC 04h with ASCQ 01h is 4 * 256 + 1, giving "Hardware Error
// 1025".
std::string HardwareErrorText(uint32_t deviceErrorCode)
{
    return "Hardware Error " + std::to_string(deviceErrorCode);
}

} // namespace quillmere::recorder

#include "recorder/EngineCodes.h"

#include <cstdio>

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
    return "unknown";
}

std::string EngineErrorText(uint32_t code, std::string_view path, std::string_view reason)
{
    switch (code) {
    case kErrorNone:
        return "Unknown/No Error!";
    case kErrorDataNotPrepared:
        return "Data not prepared ";
    case kErrorOpeningFile:
        if (path.empty())
            return "Error opening file";
        return "Error opening file \\" + std::string(path) + "\\";
    case kErrorCreatingFile:
        if (path.empty())
            return "Error creating file";
        return "Error creating file \\" + std::string(path) + "\\";
    case kErrorAborted:
        return "Aborted by user";
    case kErrorWritingFile: {
        std::string text = path.empty() ? "Error writing file"
                                        : "Error writing file \\" + std::string(path) + "\\";
        if (!reason.empty())
            text += ": " + std::string(reason);
        return text;
    }
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "Hardware Error %u", unsigned(code));
        return text;
    }
    }
}

} // namespace quillmere::recorder

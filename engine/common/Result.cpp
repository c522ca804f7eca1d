/*
 * Maps each error kind to a fixed lower-case phrase; the switch has no default label, so a value
 * outside the enumeration reaches the final "unknown".
 */
#include "Result.h"

namespace quillmere {

const char* ErrorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::InvalidInput: return "invalid input";
    case ErrorKind::InvalidMedium: return "invalid medium";
    case ErrorKind::DriveSense: return "drive sense";
    case ErrorKind::Transport: return "transport";
    case ErrorKind::Io: return "i/o";
    case ErrorKind::Cancelled: return "cancelled";
    case ErrorKind::Internal: return "internal";
    }
    return "unknown";
}

} // namespace quillmere

#pragma once
// Sense key and additional sense codes the virtual recorder answers with (SPC-3 4.5, MMC-5
// annex F). A command either completes or ends with one of these as CHECK CONDITION.

#include <cstdint>

namespace quillmere::vdrive {

struct Sense
{
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    bool operator==(const Sense&) const = default;
};

namespace sense {
constexpr Sense kNone{0x0, 0x00, 0x00};
// NOT READY
constexpr Sense kBecomingReady{0x2, 0x04, 0x01};
constexpr Sense kFormatInProgress{0x2, 0x04, 0x04};
constexpr Sense kOperationInProgress{0x2, 0x04, 0x07};
constexpr Sense kLongWriteInProgress{0x2, 0x04, 0x08};
constexpr Sense kMediumNotPresent{0x2, 0x3A, 0x00};
constexpr Sense kMediumNotPresentTrayClosed{0x2, 0x3A, 0x01};
constexpr Sense kMediumNotPresentTrayOpen{0x2, 0x3A, 0x02};
// MEDIUM ERROR
constexpr Sense kWriteError{0x3, 0x0C, 0x00};
constexpr Sense kUnrecoveredReadError{0x3, 0x11, 0x00};
constexpr Sense kMediumFormatCorrupted{0x3, 0x31, 0x00};
// ILLEGAL REQUEST
constexpr Sense kInvalidCommandOperationCode{0x5, 0x20, 0x00};
constexpr Sense kLogicalBlockAddressOutOfRange{0x5, 0x21, 0x00};
constexpr Sense kInvalidAddressForWrite{0x5, 0x21, 0x02};
constexpr Sense kInvalidFieldInCdb{0x5, 0x24, 0x00};
constexpr Sense kParameterListLengthError{0x5, 0x1A, 0x00};
constexpr Sense kInvalidFieldInParameterList{0x5, 0x26, 0x00};
constexpr Sense kCommandSequenceError{0x5, 0x2C, 0x00};
constexpr Sense kIncompatibleMediumInstalled{0x5, 0x30, 0x00};
constexpr Sense kCannotReadMediumIncompatibleFormat{0x5, 0x30, 0x02};
constexpr Sense kCannotWriteMediumIncompatibleFormat{0x5, 0x30, 0x05};
constexpr Sense kCannotFormatMediumIncompatibleMedium{0x5, 0x30, 0x06};
constexpr Sense kSavingParametersNotSupported{0x5, 0x39, 0x00};
constexpr Sense kMediumRemovalPrevented{0x5, 0x53, 0x02};
constexpr Sense kEndOfUserAreaEncountered{0x5, 0x63, 0x00};
constexpr Sense kIllegalModeForThisTrack{0x5, 0x64, 0x00};
constexpr Sense kNoMoreTrackReservationsAllowed{0x5, 0x72, 0x05};
// UNIT ATTENTION
constexpr Sense kMediumMayHaveChanged{0x6, 0x28, 0x00};
} // namespace sense

} // namespace quillmere::vdrive

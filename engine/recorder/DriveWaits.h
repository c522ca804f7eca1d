#pragma once
// Small drive helpers the recorder's jobs share: the sense bytes of the last command and the
// polls that wait for a long operation (format, blank, close) while the drive reports
// "in progress" (ASC 04h, MMC-5 annex F).

#include "drive/ScsiDevice.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace quillmere::recorder {

// SPC-3 4.5.3 fixed-format sense: additional sense code and qualifier.
inline uint8_t LastAsc(const drive::TSCSIDevice& device)
{
    return device.LastSense[12];
}
inline uint8_t LastAscq(const drive::TSCSIDevice& device)
{
    return device.LastSense[13];
}

constexpr uint8_t kAscNotReady = 0x04;

// The drive answered BUSY, or NOT READY while becoming ready (04/01), in an operation (04/07)
// or in a long write (04/08): a short wait and the same command again.
inline bool BecomingReady(const drive::TSCSIDevice& device)
{
    return device.Busy || ((device.LastSense[2] & 0x0F) == 0x02 && LastAsc(device) == kAscNotReady &&
                           (LastAscq(device) == 0x01 || LastAscq(device) == 0x07 ||
                            LastAscq(device) == 0x08));
}

// How often a command is repeated while the drive becomes ready, as for writes.
constexpr uint32_t kReadyAttempts = 5000;

// READ DISC INFORMATION (42 bytes) until the drive no longer reports 04h, sleeping after each
// answer that does.
inline void PollDiscInformation(drive::TSCSIDevice& device, std::chrono::milliseconds interval)
{
    for (;;) {
        device.ReadDiscInformation(42);
        if (LastAsc(device) != kAscNotReady)
            return;
        std::this_thread::sleep_for(interval);
    }
}

inline void PollTestUnitReady(drive::TSCSIDevice& device, std::chrono::milliseconds interval)
{
    for (;;) {
        device.TestUnitReady();
        if (LastAsc(device) != kAscNotReady)
            return;
        std::this_thread::sleep_for(interval);
    }
}

} // namespace quillmere::recorder

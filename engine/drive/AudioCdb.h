#pragma once
// How the audio recorder's device layer sends the same commands: its own time-outs (in
// milliseconds) and the few CDBs that differ from the data recorder's. Its command execution
// also puts the LUN into bits 7-5 of byte 1 of every CDB (SCSI-2 addressing), see WithLun.

#include "drive/Cdb.h"

#include <cstdint>

namespace quillmere::drive::audio {

namespace timeout {
constexpr uint32_t kRezeroUnit = 10000;
constexpr uint32_t kRequestSense = 10000;
constexpr uint32_t kInquiry = 10000;
constexpr uint32_t kLoadEject = 20000;
constexpr uint32_t kPreventAllow = 10000;
constexpr uint32_t kWrite10 = 120000;
constexpr uint32_t kReadToc = 10000;
constexpr uint32_t kGetConfiguration = 30000;
constexpr uint32_t kReadDiscInformation = 10000;
constexpr uint32_t kReadTrackInformation = 60000;
constexpr uint32_t kSendOpcInformation = 150000;
constexpr uint32_t kModeSelect10 = 10000;
constexpr uint32_t kModeSense10 = 20000;
constexpr uint32_t kCloseTrackSession = 180000;
constexpr uint32_t kReadBufferCapacity = 10000;
constexpr uint32_t kSendCueSheet = 30000;
constexpr uint32_t kSetCdSpeed = 10000;
// Given by the caller in the writer.
constexpr uint32_t kTestUnitReadyInWriter = 5000;
constexpr uint32_t kSynchronizeCacheBetweenTracks = 300000;
constexpr uint32_t kSynchronizeCacheAtEnd = 120000;
} // namespace timeout

constexpr uint8_t kRequestSenseAllocation = 40;
constexpr uint8_t kInquiryAllocation = 0x80;
constexpr uint8_t kGetConfigurationAllocation = 114;
constexpr uint8_t kReadDiscInformationAllocation = 56;
constexpr uint8_t kReadTrackInformationAllocation = 0x28;

constexpr Cdb WithLun(Cdb c, uint8_t lun)
{
    c.bytes[1] = uint8_t((c.bytes[1] & 0x1F) | ((lun & 0x07) << 5));
    return c;
}

constexpr Cdb RequestSense()
{
    return cdb::RequestSense(kRequestSenseAllocation);
}
constexpr Cdb Inquiry()
{
    return cdb::Inquiry(kInquiryAllocation);
}
constexpr Cdb LoadMedium()
{
    return cdb::StartStopUnit(false, 0x03);
}
constexpr Cdb EjectMedium()
{
    return cdb::StartStopUnit(false, 0x02);
}
constexpr Cdb PreventAllowRemoval(bool prevent)
{
    return cdb::PreventAllowRemoval(prevent);
}

constexpr Cdb ReadToc(uint8_t format, uint8_t track, uint8_t allocation, bool msf, uint8_t control)
{
    Cdb c = cdb::ReadToc(format, track, allocation, msf);
    c.bytes[9] = control;
    return c;
}

// Starting feature in byte 3 and allocation in byte 8 only.
constexpr Cdb GetConfiguration(uint8_t startingFeature,
                               uint8_t allocation = kGetConfigurationAllocation)
{
    Cdb c = cdb::Make(10, op::kGetConfiguration);
    c.bytes[1] = 0x02;
    c.bytes[3] = startingFeature;
    c.bytes[8] = allocation;
    return c;
}

constexpr Cdb ReadDiscInformation(uint8_t allocation = kReadDiscInformationAllocation)
{
    Cdb c = cdb::Make(10, op::kReadDiscInformation);
    c.bytes[8] = allocation;
    return c;
}

constexpr Cdb ReadTrackInformation(uint8_t track)
{
    return cdb::ReadTrackInformation(track, kReadTrackInformationAllocation);
}

constexpr Cdb ModeSelect10(uint8_t length)
{
    Cdb c = cdb::Make(10, op::kModeSelect10);
    c.bytes[1] = 0x10;
    c.bytes[8] = length;
    return c;
}

enum class CloseKind : uint8_t
{
    Track = 0x01,
    Session = 0x02,
    Finalize = 0x05
};

// A closed track is addressed as FFh (the incomplete track).
constexpr Cdb CloseTrackSession(CloseKind kind, bool immediate, uint8_t number)
{
    return cdb::CloseTrackSessionRaw(immediate, uint8_t(kind), 0, 0,
                                     kind == CloseKind::Track ? 0xFF : number);
}

constexpr Cdb SetCdSpeed(uint16_t readSpeed, uint16_t writeSpeed)
{
    return cdb::SetCdSpeed(readSpeed, writeSpeed, 0x00);
}

} // namespace quillmere::drive::audio

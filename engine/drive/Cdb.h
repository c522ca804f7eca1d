#pragma once
// Command descriptor blocks of every command the recorders send, one pure builder per command.
// Multi-byte fields are big-endian (SPC-3 3.5). Bytes not named stay 0.

#include <array>
#include <cstdint>

namespace quillmere::drive {

struct Cdb
{
    std::array<uint8_t, 16> bytes{};
    uint8_t length = 0;

    constexpr uint8_t OperationCode() const { return bytes[0]; }
    constexpr bool operator==(const Cdb&) const = default;
};

namespace op {
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kRezeroUnit = 0x01;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kFormatUnit = 0x04;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kStartStopUnit = 0x1B;
constexpr uint8_t kPreventAllowRemoval = 0x1E;
constexpr uint8_t kReadFormatCapacities = 0x23;
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kWrite10 = 0x2A;
constexpr uint8_t kSynchronizeCache = 0x35;
constexpr uint8_t kReadToc = 0x43;
constexpr uint8_t kGetConfiguration = 0x46;
constexpr uint8_t kReadDiscInformation = 0x51;
constexpr uint8_t kReadTrackInformation = 0x52;
constexpr uint8_t kReserveTrack = 0x53;
constexpr uint8_t kSendOpcInformation = 0x54;
constexpr uint8_t kModeSelect10 = 0x55;
constexpr uint8_t kModeSense10 = 0x5A;
constexpr uint8_t kCloseTrackSession = 0x5B;
constexpr uint8_t kReadBufferCapacity = 0x5C;
constexpr uint8_t kSendCueSheet = 0x5D;
constexpr uint8_t kBlank = 0xA1;
constexpr uint8_t kSetStreaming = 0xB6;
constexpr uint8_t kSetCdSpeed = 0xBB;
constexpr uint8_t kSendDvdStructure = 0xBF;
} // namespace op

namespace cdb {

constexpr Cdb Make(uint8_t length, uint8_t operation)
{
    Cdb c;
    c.length = length;
    c.bytes[0] = operation;
    return c;
}

constexpr void Put16(Cdb& c, int at, uint16_t value)
{
    c.bytes[at] = uint8_t(value >> 8);
    c.bytes[at + 1] = uint8_t(value);
}

constexpr void Put24(Cdb& c, int at, uint32_t value)
{
    c.bytes[at] = uint8_t(value >> 16);
    c.bytes[at + 1] = uint8_t(value >> 8);
    c.bytes[at + 2] = uint8_t(value);
}

constexpr void Put32(Cdb& c, int at, uint32_t value)
{
    c.bytes[at] = uint8_t(value >> 24);
    c.bytes[at + 1] = uint8_t(value >> 16);
    c.bytes[at + 2] = uint8_t(value >> 8);
    c.bytes[at + 3] = uint8_t(value);
}

constexpr Cdb TestUnitReady()
{
    return Make(6, op::kTestUnitReady);
}
constexpr Cdb RezeroUnit()
{
    return Make(6, op::kRezeroUnit);
}

constexpr Cdb RequestSense(uint8_t allocation)
{
    Cdb c = Make(6, op::kRequestSense);
    c.bytes[4] = allocation;
    return c;
}

// SBC/MMC-5 6.5: byte 1 carries FmtData, CmpList and the defect list format.
constexpr Cdb FormatUnit(uint8_t formatControl)
{
    Cdb c = Make(6, op::kFormatUnit);
    c.bytes[1] = formatControl;
    return c;
}

constexpr Cdb Inquiry(uint8_t allocation = 0x40)
{
    Cdb c = Make(6, op::kInquiry);
    c.bytes[4] = allocation;
    return c;
}

// MMC-5 6.44 START STOP UNIT: byte 4 bit 1 LoEj, bit 0 Start.
constexpr Cdb StartStopUnit(bool immediate, uint8_t loadEject)
{
    Cdb c = Make(6, op::kStartStopUnit);
    c.bytes[1] = immediate ? 0x01 : 0x00;
    c.bytes[4] = loadEject;
    return c;
}
constexpr Cdb LoadMedium(bool immediate)
{
    return StartStopUnit(immediate, 0x03);
}
constexpr Cdb EjectMedium(bool immediate)
{
    return StartStopUnit(immediate, 0x02);
}

// SPC-3 6.13: byte 4 = 1 prevents, 0 allows removal.
constexpr Cdb PreventAllowRemoval(bool prevent)
{
    Cdb c = Make(6, op::kPreventAllowRemoval);
    c.bytes[4] = prevent ? 0x01 : 0x00;
    return c;
}
constexpr Cdb AllowMediumRemoval()
{
    return PreventAllowRemoval(false);
}
constexpr Cdb PreventMediumRemoval()
{
    return PreventAllowRemoval(true);
}

constexpr Cdb ReadFormatCapacities()
{
    Cdb c = Make(10, op::kReadFormatCapacities);
    c.bytes[8] = 0x7C; // 124 bytes: header and up to 15 descriptors
    return c;
}

constexpr Cdb Read10(uint32_t lba, uint16_t blocks)
{
    Cdb c = Make(10, op::kRead10);
    Put32(c, 2, lba);
    Put16(c, 7, blocks);
    return c;
}

constexpr Cdb Write10(uint32_t lba, uint16_t blocks)
{
    Cdb c = Make(10, op::kWrite10);
    Put32(c, 2, lba);
    Put16(c, 7, blocks);
    return c;
}

constexpr Cdb SynchronizeCache(bool immediate)
{
    Cdb c = Make(10, op::kSynchronizeCache);
    c.bytes[1] = immediate ? 0x02 : 0x00;
    return c;
}

// MMC-5 6.34 READ TOC/PMA/ATIP: byte 1 bit 1 MSF, byte 2 format, byte 6 track or session.
constexpr Cdb ReadToc(uint8_t format, uint8_t track, uint8_t allocation, bool msf)
{
    Cdb c = Make(10, op::kReadToc);
    c.bytes[1] = msf ? 0x02 : 0x00;
    c.bytes[2] = format;
    c.bytes[6] = track;
    c.bytes[8] = allocation;
    return c;
}

// MMC-5 6.6 GET CONFIGURATION with RT = 10b: the one feature named by the starting number.
constexpr Cdb GetConfiguration(uint16_t allocation, uint16_t startingFeature)
{
    Cdb c = Make(10, op::kGetConfiguration);
    c.bytes[1] = 0x02;
    Put16(c, 2, startingFeature);
    Put16(c, 7, allocation);
    return c;
}

constexpr Cdb ReadDiscInformation(uint16_t allocation)
{
    Cdb c = Make(10, op::kReadDiscInformation);
    Put16(c, 7, allocation);
    return c;
}

// MMC-5 6.27: address type 01b, the track number in the LBA/track field (bytes 2-5).
constexpr Cdb ReadTrackInformation(uint16_t track, uint8_t allocation = 0x26)
{
    Cdb c = Make(10, op::kReadTrackInformation);
    c.bytes[1] = 0x01;
    c.bytes[4] = uint8_t(track >> 8);
    c.bytes[5] = uint8_t(track & 0xFF);
    c.bytes[8] = allocation;
    return c;
}

constexpr Cdb ReserveTrack(uint32_t size)
{
    Cdb c = Make(10, op::kReserveTrack);
    Put32(c, 5, size);
    return c;
}

constexpr Cdb SendOpcInformation()
{
    Cdb c = Make(10, op::kSendOpcInformation);
    c.bytes[1] = 0x01; // DoOpc
    return c;
}

constexpr Cdb ModeSelect10(uint16_t length)
{
    Cdb c = Make(10, op::kModeSelect10);
    c.bytes[1] = 0x10; // PF: the parameters are pages
    Put16(c, 7, length);
    return c;
}

// SPC-3 6.10: page control 10b (bits 7-6 of byte 2) asks for the default values.
constexpr Cdb ModeSense10(uint16_t allocation, bool defaults, uint8_t page)
{
    Cdb c = Make(10, op::kModeSense10);
    c.bytes[2] = uint8_t((page & 0x3F) | (defaults ? 0x80 : 0x00));
    Put16(c, 7, allocation);
    return c;
}

constexpr Cdb CloseTrackSessionRaw(bool immediate, uint8_t byte2, uint8_t byte3, uint8_t byte4,
                                   uint8_t byte5)
{
    Cdb c = Make(10, op::kCloseTrackSession);
    c.bytes[1] = immediate ? 0x01 : 0x00;
    c.bytes[2] = byte2;
    c.bytes[3] = byte3;
    c.bytes[4] = byte4;
    c.bytes[5] = byte5;
    return c;
}

// MMC-5 6.3: close function 1 closes a track, 2 the session.
constexpr Cdb CloseTrackSession(bool track, bool immediate, uint8_t number)
{
    return CloseTrackSessionRaw(immediate, track ? 0x01 : 0x02, 0, 0, number);
}

constexpr Cdb ReadBufferCapacity()
{
    Cdb c = Make(10, op::kReadBufferCapacity);
    c.bytes[8] = 0x20;
    return c;
}

constexpr Cdb SendCueSheet(uint32_t length)
{
    Cdb c = Make(10, op::kSendCueSheet);
    Put24(c, 6, length);
    return c;
}

// MMC-5 6.2 BLANK: Immed in bit 4, blanking type 1 (minimal) or 0 (whole disc).
constexpr Cdb Blank(bool quick)
{
    Cdb c = Make(12, op::kBlank);
    c.bytes[1] = uint8_t(0x10 | (quick ? 0x01 : 0x00));
    return c;
}

constexpr uint16_t kPerformanceDescriptorLength = 28;

constexpr Cdb SetStreaming()
{
    Cdb c = Make(12, op::kSetStreaming);
    Put16(c, 9, kPerformanceDescriptorLength);
    return c;
}

// MMC-5 6.37 SET CD SPEED: FFFFh asks for the drive's maximum.
constexpr Cdb SetCdSpeed(uint16_t readSpeed, uint16_t writeSpeed, uint8_t byte1 = 0x01)
{
    Cdb c = Make(12, op::kSetCdSpeed);
    c.bytes[1] = byte1;
    Put16(c, 2, readSpeed == 0 ? 0xFFFF : readSpeed);
    Put16(c, 4, writeSpeed == 0 ? 0xFFFF : writeSpeed);
    return c;
}

constexpr Cdb SendDvdStructure(uint8_t format, uint16_t length)
{
    Cdb c = Make(12, op::kSendDvdStructure);
    c.bytes[7] = format;
    Put16(c, 8, length);
    return c;
}

} // namespace cdb
} // namespace quillmere::drive

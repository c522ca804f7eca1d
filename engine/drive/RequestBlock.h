#pragma once
// The execute-command request block shared by the drive layer and the ASPI-style libraries it
// loads (the virtual recorder among them). Field order and widths follow the ASPI
// SRB_ExecSCSICmd block with a 32-byte sense area; the buffer pointer and the completion handle
// are pointer-sized, so on a 64-bit build the block grows past the 32-bit 96 bytes. Every
// offset is pinned below, because a library built apart from us must agree byte for byte.

#include <cstddef>
#include <cstdint>

extern "C" {

struct SRB_ExecSCSICmd {
    uint8_t SRB_Cmd;       // 2: execute SCSI command
    uint8_t SRB_Status;    // 0 pending, 1 completed, 4 error
    uint8_t SRB_HaId;      // host adapter number
    uint8_t SRB_Flags;     // 08h data in, 10h data out, 40h completion event
    uint32_t SRB_Hdr_Rsvd; // 0
    uint8_t SRB_Target;
    uint8_t SRB_Lun;
    uint16_t SRB_Rsvd1;
    uint32_t SRB_BufLen;
    uint8_t* SRB_BufPointer;
    uint8_t SRB_SenseLen; // always 24
    uint8_t SRB_CDBLen;   // 6, 10 or 12
    uint8_t SRB_HaStat;
    uint8_t SRB_TargStat; // SCSI status: 2 check condition, 8 busy
    void* SRB_PostProc;   // completion event; unused by synchronous back ends
    uint8_t SRB_Rsvd2[20];
    uint8_t CDBByte[16];
    uint8_t SenseArea[32]; // fixed-format sense data
};

// Host-adapter inquiry (SRB_Cmd 0): byte 8 of the answer is the number of host adapters.
struct SRB_HAInquiry {
    uint8_t SRB_Cmd;
    uint8_t SRB_Status;
    uint8_t SRB_HaId;
    uint8_t SRB_Flags;
    uint32_t SRB_Hdr_Rsvd;
    uint8_t HA_Count;
    uint8_t HA_SCSI_ID;
    uint8_t HA_ManagerId[16];
    uint8_t HA_Identifier[16];
    uint8_t HA_Unique[16];
    uint16_t HA_Rsvd1;
};

// Get-disk-info (SRB_Cmd 6): byte 11 is the drive-letter index on completion.
struct SRB_GetDiskInfo {
    uint8_t SRB_Cmd;
    uint8_t SRB_Status;
    uint8_t SRB_HaId;
    uint8_t SRB_Flags;
    uint32_t SRB_Hdr_Rsvd;
    uint8_t SRB_Target;
    uint8_t SRB_Lun;
    uint8_t SRB_DriveFlags;
    uint8_t SRB_Int13HDriveInfo;
    uint8_t SRB_Heads;
    uint8_t SRB_Sectors;
    uint8_t SRB_Rsvd1[22];
};

// The two entry points an ASPI-style library exports.
using GetASPI32SupportInfoFunction = uint32_t (*)();
using SendASPI32CommandFunction = uint32_t (*)(void* requestBlock);
}

namespace quillmere::drive {

constexpr uint8_t kSrbCommandHostAdapterInquiry = 0;
constexpr uint8_t kSrbCommandGetDiskInfo = 6;
constexpr uint8_t kSrbCommandExecute = 2;

constexpr uint8_t kSrbStatusPending = 0;
constexpr uint8_t kSrbStatusCompleted = 1;
constexpr uint8_t kSrbStatusError = 4;
constexpr uint8_t kSrbStatusInvalidHostAdapter = 0x81;
constexpr uint8_t kSrbStatusNoDevice = 0x82;

constexpr uint8_t kSrbFlagDataIn = 0x08;
constexpr uint8_t kSrbFlagDataOut = 0x10;
constexpr uint8_t kSrbFlagEventNotify = 0x40;

constexpr uint8_t kSenseLength = 24;

constexpr size_t kPointerWidth = sizeof(void*);

static_assert(offsetof(SRB_ExecSCSICmd, SRB_Cmd) == 0);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Status) == 1);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_HaId) == 2);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Flags) == 3);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Hdr_Rsvd) == 4);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Target) == 8);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Lun) == 9);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Rsvd1) == 10);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == 16);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == 16 + kPointerWidth);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_CDBLen) == 17 + kPointerWidth);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_HaStat) == 18 + kPointerWidth);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_TargStat) == 19 + kPointerWidth);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == (kPointerWidth == 8 ? 32 : 24));
static_assert(offsetof(SRB_ExecSCSICmd, SRB_Rsvd2) == (kPointerWidth == 8 ? 40 : 28));
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == (kPointerWidth == 8 ? 60 : 48));
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == (kPointerWidth == 8 ? 76 : 64));
static_assert(sizeof(SRB_ExecSCSICmd) == (kPointerWidth == 8 ? 112 : 96));
static_assert(offsetof(SRB_HAInquiry, HA_Count) == 8);
static_assert(sizeof(SRB_HAInquiry) == 60);
static_assert(offsetof(SRB_GetDiskInfo, SRB_Target) == 8);
static_assert(offsetof(SRB_GetDiskInfo, SRB_Lun) == 9);
static_assert(offsetof(SRB_GetDiskInfo, SRB_Int13HDriveInfo) == 11);

} // namespace quillmere::drive

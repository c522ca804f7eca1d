#pragma once
// The operating system's SCSI pass-through, as the drive layer needs it: list the optical
// drives, open one, ask its SCSI address, run one command on it. On Linux this is SG_IO on
// /dev/sr*; tests give a platform of their own.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillmere::drive {

// The DataIn values of the pass-through block: 1 in, 0 out, 2 no data.
enum class DataDirection : uint8_t
{
    Out = 0,
    In = 1,
    None = 2
};

struct PassThroughCommand
{
    const uint8_t* cdb = nullptr;
    uint8_t cdbLength = 0;
    DataDirection direction = DataDirection::None;
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    uint32_t timeoutSeconds = 0;
    uint8_t senseLength = 0;
};

// ASPI host adapter statuses used for failures below the SCSI level.
constexpr uint8_t kAdapterCommandTimeout = 0x09;
constexpr uint8_t kAdapterBusReset = 0x0E;
constexpr uint8_t kAdapterParityError = 0x0F;
constexpr uint8_t kAdapterSelectionTimeout = 0x11; // the drive could not be reached
constexpr uint8_t kAdapterUnexpectedBusFree = 0x13;

struct PassThroughOutcome
{
    bool delivered = false; // the command reached the kernel; otherwise osError says why
    int osError = 0;
    uint8_t scsiStatus = 0;    // SAM status byte: 02h check condition, 08h busy
    uint8_t adapterStatus = 0; // 0, or one of the kAdapter values above
    std::array<uint8_t, 32> sense{};
    uint8_t senseLength = 0;
    uint32_t residual = 0;

    bool Good() const { return delivered && scsiStatus == 0 && adapterStatus == 0; }
};

struct ScsiAddress
{
    uint8_t host = 0;
    uint8_t channel = 0;
    uint8_t target = 0;
    uint8_t lun = 0;
};

class PassThroughPlatform
{
public:
    virtual ~PassThroughPlatform() = default;
    // Optical drives by device name ("sr0", "sr1", ... "sr10"), in numeric order.
    virtual std::vector<std::string> ListOpticalDrives() = 0;
    // A handle >= 0, or -1 with osError set (an errno value).
    virtual int Open(const std::string& name, bool readWrite, int& osError) = 0;
    virtual void Close(int handle) = 0;
    virtual bool GetAddress(int handle, ScsiAddress& address, int& osError) = 0;
    virtual PassThroughOutcome Execute(int handle, const PassThroughCommand& command) = 0;
};

// SG_IO on /dev/sr*, opened with O_NONBLOCK so that an empty drive opens too.
std::shared_ptr<PassThroughPlatform> SgIoPlatform();

// A sentence for an operating-system error on a drive, with the fix where there is one
// (permission: the cdrom group).
std::string OsErrorText(int osError, const std::string& deviceName);

} // namespace quillmere::drive

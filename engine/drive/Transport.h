#pragma once
// The one seam between the command layer and whatever carries a request block to a drive:
// SG_IO, an ASPI-style library, the built-in emulation, or the virtual recorder in tests.
// Execute returns the final SRB_Status (never pending) with the host adapter status, the
// target status and the sense area filled in the block.

#include "drive/AspiInterface.h"
#include "drive/PassThrough.h"
#include "drive/RequestBlock.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillmere::drive {

class ScsiTransport
{
public:
    virtual ~ScsiTransport() = default;
    virtual uint8_t Execute(SRB_ExecSCSICmd& request) = 0;
    // errno of the last pass-through call, 0 for layers that have none.
    virtual int LastOSError() const { return 0; }
};

// Time-out of one data-recorder command on the pass-through (seconds).
constexpr uint32_t kPassThroughTimeoutSeconds = 12000;

// Translates a request block into one pass-through call on the device it is pointed at. The
// device is opened lazily (read-write, else read-only) and kept open unless closeAfterCommand.
class PassThroughTransport final : public ScsiTransport
{
public:
    explicit PassThroughTransport(std::shared_ptr<PassThroughPlatform> platform)
        : m_platform(std::move(platform))
    {
    }
    ~PassThroughTransport() override { CloseHandle(); }

    void SetDevice(const std::string& name);
    const std::string& Device() const { return m_device; }
    // Uses a handle opened elsewhere (the enumeration probes); the transport closes it.
    void Adopt(int handle) { m_handle = handle; }
    void CloseHandle();
    int Handle() const { return m_handle; }

    void SetCloseAfterCommand(bool close) { m_closeAfterCommand = close; }
    void SetTimeoutSeconds(uint32_t seconds) { m_timeoutSeconds = seconds; }

    uint8_t Execute(SRB_ExecSCSICmd& request) override;
    int LastOSError() const override { return m_lastOSError; }

    PassThroughPlatform& Platform() { return *m_platform; }

private:
    std::shared_ptr<PassThroughPlatform> m_platform;
    std::string m_device;
    int m_handle = -1;
    bool m_closeAfterCommand = false;
    uint32_t m_timeoutSeconds = kPassThroughTimeoutSeconds;
    int m_lastOSError = 0;
};

// Opens a drive read-write, falling back to read-only; -1 with osError when both fail.
int OpenDrive(PassThroughPlatform& platform, const std::string& name, int& osError);

// Runs a request block through a pass-through handle: status 1 on good status, else 4 with the
// target status, the adapter status and SRB_SenseLen bytes of sense copied into the block.
uint8_t RunPassThrough(PassThroughPlatform& platform, int handle, SRB_ExecSCSICmd& request,
                       uint32_t timeoutSeconds, int& osError);

class AspiTransport final : public ScsiTransport
{
public:
    explicit AspiTransport(AspiInterface aspi) : m_aspi(std::move(aspi)) {}
    uint8_t Execute(SRB_ExecSCSICmd& request) override
    {
        return SendAndWait(m_aspi, &request, kPassThroughTimeoutSeconds);
    }
    const AspiInterface& Interface() const { return m_aspi; }

private:
    AspiInterface m_aspi;
};

} // namespace quillmere::drive

#pragma once
// The UIO device through which the kernel's user-space SCSI backstore (target_core_user) hands
// over its commands: found in /sys/class/uio by the name the backstore was configured with, its
// shared area (mailbox, command ring, data area) mapped, interrupts waited for and completions
// signalled.

#include "common/Result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quillmere::vdrive {

class TcmuDevice
{
public:
    // Waits up to timeout for a UIO device named "tcm-user/<hba>/<device>/<config>" whose name
    // ends in "/" + config (the backstore's dev_config, such as "vrec/quillmere").
    static Result<std::unique_ptr<TcmuDevice>> Open(const std::string& config,
                                                    std::chrono::milliseconds timeout,
                                                    const std::string& sysfs = "/sys/class/uio",
                                                    const std::string& devices = "/dev");
    ~TcmuDevice();
    TcmuDevice(const TcmuDevice&) = delete;
    TcmuDevice& operator=(const TcmuDevice&) = delete;

    uint8_t* Area() const { return m_area; }
    size_t AreaSize() const { return m_size; }
    const std::string& Name() const { return m_name; }

    // Blocks until the kernel signals new commands; false when a signal interrupted the wait.
    Result<bool> WaitForCommands();
    // Tells the kernel that completed entries wait in the ring.
    Status SignalCompletions();

private:
    TcmuDevice() = default;
    int m_fd = -1;
    uint8_t* m_area = nullptr;
    size_t m_size = 0;
    std::string m_name;
};

} // namespace quillmere::vdrive

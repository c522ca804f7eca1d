#pragma once
// The virtual recorder is held for the length of a job by a lock on a file in its folder, so that
// a second job (from any command or program) is refused while one runs, as a real drive held
// exclusively refuses it.

#include "common/Result.h"
#include "recorder/DriveGuard.h"
#include "vdrive/VirtualRecorder.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quillmere::cli {

// The lock file that holds the virtual recorder for one job.
inline std::string VirtualRecorderJobLock()
{
    return vdrive::VirtualRecorder::DefaultFolder() + "/job";
}

// Takes the lock; an error naming the holder while another job runs.
inline Result<std::unique_ptr<recorder::DriveGuard>> HoldVirtualRecorder()
{
    std::error_code ignored;
    std::filesystem::create_directories(vdrive::VirtualRecorder::DefaultFolder(), ignored);
    return recorder::DriveGuard::AcquireLockFile(VirtualRecorderJobLock(), "the virtual recorder");
}

// A drive name as INQUIRY gives it ("VENDOR PRODUCT REVISION") is the virtual recorder's.
inline bool IsVirtualRecorderName(const std::string& name)
{
    return name.starts_with(std::string(vdrive::VirtualRecorder::kVendor) + " " +
                            vdrive::VirtualRecorder::kProduct);
}

} // namespace quillmere::cli

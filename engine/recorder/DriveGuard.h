#pragma once
// What a burner on Linux does around a real drive while it writes, erases or formats: an
// automounted medium is unmounted first, the device is held exclusively (O_EXCL, so that neither
// the desktop nor another burner mounts or claims it halfway), and system sleep is inhibited
// through logind. Each step tells the user what it did; sleep inhibition is best effort.

#include "common/Result.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillmere::recorder {

using NoticeFunction = std::function<void(const std::string& text)>;

// Mount points of a block device, from /proc/self/mounts (the device given by path; links such
// as /dev/cdrom are followed).
std::vector<std::string> MountPointsOf(const std::string& devicePath,
                                       const std::string& mountTable = "/proc/self/mounts");

class DriveGuard
{
public:
    ~DriveGuard();
    DriveGuard(const DriveGuard&) = delete;
    DriveGuard& operator=(const DriveGuard&) = delete;

    // Unmounts, opens exclusively and inhibits sleep for `why` ("Writing a disc"). Fails when the
    // medium stays mounted or another program holds the device.
    static Result<std::unique_ptr<DriveGuard>>
    Acquire(const std::string& devicePath, const std::string& why, const NoticeFunction& tell);

    // The hold of a drive that lives in a folder (the virtual recorder): an exclusive lock on
    // `lockPath` for the length of a job, refused at once while another process holds it. The
    // lock file keeps the holder's process id for the message; the lock ends with the process.
    static Result<std::unique_ptr<DriveGuard>> AcquireLockFile(const std::string& lockPath,
                                                               const std::string& driveName);

    bool SleepInhibited() const { return m_inhibitor > 0; }

private:
    DriveGuard() = default;
    void InhibitSleep(const std::string& why, const NoticeFunction& tell);
    void EndInhibition();

    int m_exclusive = -1;
    pid_t m_inhibitor = -1;
    int m_inhibitorPipe = -1;
};

} // namespace quillmere::recorder

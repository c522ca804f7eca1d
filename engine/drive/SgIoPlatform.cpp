// SG_IO pass-through on Linux optical drives (the kernel's sg_io_hdr interface, version 3).

#include "drive/PassThrough.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quillmere::drive {

namespace {

// Host byte values of the Linux SCSI midlayer (include/scsi/scsi_status.h, DID_*).
constexpr unsigned kHostNoConnect = 0x01;
constexpr unsigned kHostBusBusy = 0x02;
constexpr unsigned kHostTimeOut = 0x03;
constexpr unsigned kHostBadTarget = 0x04;
constexpr unsigned kHostAbort = 0x05;
constexpr unsigned kHostParity = 0x06;
constexpr unsigned kHostReset = 0x08;
constexpr unsigned kHostImmediateRetry = 0x0C;
constexpr unsigned kHostRequeue = 0x0D;
constexpr unsigned kHostTransportDisrupted = 0x0E;
constexpr unsigned kHostTransportFailFast = 0x0F;
// Driver byte (DRIVER_*): the low nibble; 08h only says that sense data came back.
constexpr unsigned kDriverTimeout = 0x06;

// The SCSI target status for busy, the same value that StatusText turns into "TARGET BUSY".
constexpr uint8_t kStatusBusy = 0x08;

// Accepts "sr" followed by digits only, so "sr" and "sr0a" are refused. After a false result
// number may hold a partial value and must not be used.
bool ParseDriveNumber(const std::string& name, unsigned& number)
{
    if (name.size() < 3 || name.compare(0, 2, "sr") != 0)
        return false;
    number = 0;
    for (size_t i = 2; i < name.size(); ++i) {
        // Testing the size before the multiplication keeps the number from wrapping: the largest
        // value let through, 100000, grows to at most 1000009.
        if (name[i] < '0' || name[i] > '9' || number > 100000)
            return false;
        number = number * 10 + unsigned(name[i] - '0');
    }
    return true;
}

// Has no data members: each call works only on the handle and arguments it is given.
class SgIo final : public PassThroughPlatform
{
public:
    std::vector<std::string> ListOpticalDrives() override
    {
        std::vector<std::pair<unsigned, std::string>> found;
        std::error_code error;
        // The error_code overloads do not throw on file system errors. If /dev cannot be opened
        // the list is empty, and an error midway ends the loop with the names found so far.
        for (std::filesystem::directory_iterator it("/dev", error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            unsigned number = 0;
            if (ParseDriveNumber(name, number))
                found.emplace_back(number, name);
        }
        // Sorts by number first, which puts sr2 before sr10; sorting by name would reverse them.
        std::sort(found.begin(), found.end());
        std::vector<std::string> names;
        for (auto& [number, name] : found)
            names.push_back(std::move(name));
        return names;
    }

    int Open(const std::string& name, bool readWrite, int& osError) override
    {
        const std::string path = "/dev/" + name;
        // O_NONBLOCK lets the open succeed on a drive without a disc, and O_CLOEXEC keeps the
        // descriptor out of programs started later.
        const int fd =
            ::open(path.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
        osError = fd < 0 ? errno : 0;
        return fd;
    }

    void Close(int handle) override
    {
        // A failed Open returns a negative handle, so passing that result here does nothing.
        if (handle >= 0)
            ::close(handle);
    }

    bool GetAddress(int handle, ScsiAddress& address, int& osError) override
    {
        // SCSI_IOCTL_GET_IDLUN packs target, LUN, channel and host number one byte each.
        struct
        {
            int devId;
            // Not used afterwards, but the kernel writes two ints, so the struct needs room for
            // both.
            int hostUniqueId;
        } idlun{};
        if (::ioctl(handle, SCSI_IOCTL_GET_IDLUN, &idlun) != 0) {
            osError = errno;
            return false;
        }
        // For example, 0x02000001 is host 2, channel 0, LUN 0, target 1.
        const auto id = unsigned(idlun.devId);
        address.target = uint8_t(id & 0xFF);
        address.lun = uint8_t((id >> 8) & 0xFF);
        address.channel = uint8_t((id >> 16) & 0xFF);
        address.host = uint8_t((id >> 24) & 0xFF);
        osError = 0;
        return true;
    }

    // Blocks until the command ends or times out, so the pointers placed in the header need to
    // stay valid only for this call.
    PassThroughOutcome Execute(int handle, const PassThroughCommand& command) override
    {
        PassThroughOutcome outcome;
        sg_io_hdr_t header;
        std::memset(&header, 0, sizeof header);
        header.interface_id = 'S';
        switch (command.direction) {
        case DataDirection::In:
            header.dxfer_direction = SG_DXFER_FROM_DEV;
            break;
        case DataDirection::Out:
            header.dxfer_direction = SG_DXFER_TO_DEV;
            break;
        case DataDirection::None:
            header.dxfer_direction = SG_DXFER_NONE;
            break;
        }
        // An empty transfer is sent as one without data, whatever direction the caller named.
        if (command.length == 0)
            header.dxfer_direction = SG_DXFER_NONE;
        header.cmd_len = command.cdbLength;
        header.cmdp = const_cast<unsigned char*>(command.cdb);
        header.dxfer_len = command.length;
        header.dxferp = command.length ? command.buffer : nullptr;
        // The smaller of the caller's limit and the array size, so the kernel cannot write past
        // outcome.sense.
        header.mx_sb_len = std::min<uint8_t>(command.senseLength, uint8_t(outcome.sense.size()));
        header.sbp = outcome.sense.data();
        // Milliseconds; the largest value stays well inside the unsigned field.
        header.timeout = std::min<uint32_t>(command.timeoutSeconds, 4000000u) * 1000u;

        // A failure here means that the request itself was refused, so the result fields of the
        // header are not read.
        if (::ioctl(handle, SG_IO, &header) != 0) {
            outcome.osError = errno;
            outcome.adapterStatus = kAdapterSelectionTimeout;
            return outcome;
        }
        outcome.delivered = true;
        outcome.scsiStatus = header.status;
        outcome.senseLength = header.sb_len_wr;
        // A negative residual is raised to zero, since the cast would turn it into a huge count.
        outcome.residual = uint32_t(std::max(header.resid, 0));
        const unsigned driver = header.driver_status & 0x0F;
        switch (header.host_status) {
        case 0:
            break;
        case kHostBusBusy:
        case kHostImmediateRetry:
        case kHostRequeue:
            // Worth retrying: report it as the target being busy.
            outcome.scsiStatus = kStatusBusy;
            break;
        // These host values mean that the device could not be reached.
        case kHostNoConnect:
        case kHostBadTarget:
        case kHostTransportDisrupted:
        case kHostTransportFailFast:
            outcome.adapterStatus = kAdapterSelectionTimeout;
            break;
        case kHostTimeOut:
        case kHostAbort:
            outcome.adapterStatus = kAdapterCommandTimeout;
            break;
        case kHostParity:
            outcome.adapterStatus = kAdapterParityError;
            break;
        case kHostReset:
            outcome.adapterStatus = kAdapterBusReset;
            break;
        // Host values without a case of their own, such as 0x07, end here, so a nonzero host
        // status is not passed on as success.
        default:
            outcome.adapterStatus = kAdapterUnexpectedBusFree;
            break;
        }
        // The driver byte counts only if the host status set no adapter error. Driver 0x08 with
        // target status 0x02 passes both tests, which leaves the sense data to explain the
        // failure.
        if (outcome.adapterStatus == 0 && driver == kDriverTimeout)
            outcome.adapterStatus = kAdapterCommandTimeout;
        else if (outcome.adapterStatus == 0 && outcome.scsiStatus == 0 && driver != 0)
            outcome.adapterStatus = kAdapterUnexpectedBusFree;
        return outcome;
    }
};

} // namespace

// The local static is built once, on the first call and safely across threads, and later calls
// share that object.
std::shared_ptr<PassThroughPlatform> SgIoPlatform()
{
    static const auto platform = std::make_shared<SgIo>();
    return platform;
}

// Takes the bare name, as ListOpticalDrives returns it, and adds the /dev/ prefix itself.
std::string OsErrorText(int osError, const std::string& deviceName)
{
    const std::string device = "/dev/" + deviceName;
    switch (osError) {
    case 0:
        return "";
    case EACCES:
        return "no permission to open " + device +
               ": add your user to the \"cdrom\" group (sudo usermod -aG cdrom $USER) and log in "
               "again";
    // Kept apart from EACCES because the device did open here: the kernel refuses some commands on
    // a descriptor opened read-only.
    case EPERM:
        return "the kernel refused a command on " + device +
               ": the drive must be opened for reading and writing, which needs membership of "
               "the \"cdrom\" group (sudo usermod -aG cdrom $USER, then log in again)";
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return device + " is gone (the drive was unplugged or switched off)";
    case EBUSY:
        return device + " is in use by another program";
    case ENOMEDIUM:
        return "no disc in " + device;
    default:
        return device + ": " + std::strerror(osError);
    }
}

} // namespace quillmere::drive

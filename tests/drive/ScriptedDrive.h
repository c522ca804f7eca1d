/*
 * Runs device code against canned answers instead of hardware. Requests come in by two routes, the
 * ASPI callables through Send or a pass-through platform that first copies its command into a
 * request block, and both end in ScriptedDrive::Execute. There the request is logged and then
 * given to the handler for its operation code, looked up on each call, so tests may swap handlers
 * between requests. ScriptedDevice ties a TSCSIDevice to such a drive; its Open has to succeed
 * before a test sends commands, and it empties the log.
 */
#pragma once
// Test doubles below the command layer: a drive whose answers a test scripts per operation
// code, reachable as an ASPI layer (a pair of callables) or through a pass-through platform
// with devices that can lack an address or refuse to open.

#include "drive/AspiInterface.h"
#include "drive/PassThrough.h"
#include "drive/RequestBlock.h"
#include "drive/ScsiDevice.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillmere::drive::testing {

// Fixed-format sense (SPC-3 4.5.3) with a check condition.
inline uint8_t Fail(SRB_ExecSCSICmd& r, uint8_t key, uint8_t asc, uint8_t ascq)
{
    r.SRB_TargStat = 0x02;
    r.SenseArea[0] = 0x70;
    r.SenseArea[2] = key;
    // Ten more bytes follow byte 7, 18 in all, which covers the codes at 12 and 13.
    r.SenseArea[7] = 10;
    r.SenseArea[12] = asc;
    r.SenseArea[13] = ascq;
    return r.SRB_Status = kSrbStatusError;
}

// Copies no more than the caller's buffer holds: a 64-byte answer to an 8-byte buffer delivers 8
// bytes. A shorter answer leaves the rest of the buffer as it was, and a null buffer still
// completes.
inline uint8_t Answer(SRB_ExecSCSICmd& r, const std::vector<uint8_t>& bytes)
{
    if (r.SRB_BufPointer)
        std::memcpy(r.SRB_BufPointer, bytes.data(), std::min<size_t>(bytes.size(), r.SRB_BufLen));
    return r.SRB_Status = kSrbStatusCompleted;
}

// The block is a copy, but its buffer pointer still refers to the caller's memory, which may be
// gone when a test looks. Data sent to the drive is therefore kept separately.
struct Sent
{
    SRB_ExecSCSICmd block;
    std::vector<uint8_t> dataOut;
};

class ScriptedDrive
{
public:
    using Handler = std::function<uint8_t(SRB_ExecSCSICmd&)>;

    // Operation code -> handler; codes without one complete with no data.
    std::map<uint8_t, Handler> handlers;
    std::vector<Sent> sent;
    uint8_t adapters = 1;

    ScriptedDrive()
    {
        handlers[0x12] = [](SRB_ExecSCSICmd& r) {
            std::vector<uint8_t> inquiry(64, 0);
            inquiry[0] = 0x05;
            // Vendor (8 characters), product (16) and revision (4), padded with spaces to the
            // fixed 28 bytes.
            std::memcpy(&inquiry[8], "QUILLMERTEST DRIVE      0.1 ", 28);
            return Answer(r, inquiry);
        };
    }

    uint8_t Execute(SRB_ExecSCSICmd& r)
    {
        // Logged before the handler runs, so status and sense are those the caller passed in, and
        // refused requests are logged too.
        Sent record{r, {}};
        if ((r.SRB_Flags & kSrbFlagDataOut) && r.SRB_BufPointer)
            record.dataOut.assign(r.SRB_BufPointer, r.SRB_BufPointer + r.SRB_BufLen);
        sent.push_back(std::move(record));
        auto it = handlers.find(r.CDBByte[0]);
        return it == handlers.end() ? (r.SRB_Status = kSrbStatusCompleted) : it->second(r);
    }

    uint32_t Send(void* block)
    {
        // The block types share their first two bytes, command and status, so the kind can be read
        // before casting.
        auto* bytes = static_cast<uint8_t*>(block);
        switch (bytes[0]) {
        case kSrbCommandHostAdapterInquiry:
            static_cast<SRB_HAInquiry*>(block)->HA_Count = adapters;
            return bytes[1] = kSrbStatusCompleted;
        case kSrbCommandExecute: {
            // A request to another address is turned away here and does not reach the log.
            auto* r = static_cast<SRB_ExecSCSICmd*>(block);
            // One drive, at 0:0:0.
            if (r->SRB_HaId != 0 || r->SRB_Target != 0 || r->SRB_Lun != 0)
                return r->SRB_Status = kSrbStatusNoDevice;
            return Execute(*r);
        }
        default:
            return bytes[1] = kSrbStatusError;
        }
    }

    AspiInterface Interface()
    {
        return MakeAspiInterface(
            "scripted", [] { return uint32_t(0x0101); },
            [this](void* block) { return Send(block); });
    }

    // Requests since the last Clear whose operation code is code.
    std::vector<Sent> Of(uint8_t code) const
    {
        std::vector<Sent> found;
        for (const auto& s : sent) {
            if (s.block.CDBByte[0] == code)
                found.push_back(s);
        }
        return found;
    }
    // At least one request must have been logged; back() on an empty vector is undefined.
    const Sent& Last() const { return sent.back(); }
};

// A device object in ASPI mode on a scripted drive, with the drive selected.
struct ScriptedDevice
{
    // Declared before device, so it is destroyed after it and stays valid while the device shuts
    // down.
    std::shared_ptr<ScriptedDrive> drive = std::make_shared<ScriptedDrive>();
    std::unique_ptr<TSCSIDevice> device;

    explicit ScriptedDevice(std::shared_ptr<PassThroughPlatform> platform);
    bool Open()
    {
        if (!device->InitializeDevice(true, "scripted", "") || !device->SelectDrive(0))
            return false;
        // Drops the requests made by initialisation and selection, so tests count just their own.
        drive->sent.clear();
        return true;
    }
};

// Pass-through devices for enumeration tests.
struct FakeDevice
{
    std::string name;
    bool hasAddress = true;
    ScsiAddress address;
    int openError = 0; // errno for every open
    bool answersInquiry = true;
};

class FakePlatform final : public PassThroughPlatform
{
public:
    std::vector<FakeDevice> devices;
    std::shared_ptr<ScriptedDrive> drive = std::make_shared<ScriptedDrive>();
    // Successful opens; a refused or unknown name does not count.
    int opens = 0;
    int closes = 0;
    int executeError = 0; // errno of every SG_IO call when set

    std::vector<std::string> ListOpticalDrives() override
    {
        std::vector<std::string> names;
        for (const auto& d : devices)
            names.push_back(d.name);
        return names;
    }
    int Open(const std::string& name, bool, int& osError) override
    {
        for (size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].name != name)
                continue;
            if (devices[i].openError) {
                osError = devices[i].openError;
                return -1;
            }
            ++opens;
            osError = 0;
            // The handle is the index plus 100, so devices must not be reordered or removed while
            // a handle is in use.
            return int(100 + i);
        }
        osError = 2; // ENOENT
        return -1;
    }
    void Close(int) override { ++closes; }
    bool GetAddress(int handle, ScsiAddress& address, int& osError) override
    {
        const FakeDevice& d = devices[size_t(handle - 100)];
        if (!d.hasAddress) {
            // EINVAL on Linux.
            osError = 22;
            return false;
        }
        address = d.address;
        return true;
    }
    PassThroughOutcome Execute(int handle, const PassThroughCommand& command) override
    {
        PassThroughOutcome outcome;
        // Checked first: the command counts as undelivered and the drive does not see it.
        if (executeError) {
            outcome.osError = executeError;
            outcome.adapterStatus = kAdapterSelectionTimeout;
            return outcome;
        }
        const FakeDevice& d = devices[size_t(handle - 100)];
        // A check condition still counts as delivered, since the drive itself gave the answer.
        outcome.delivered = true;
        if (command.cdb[0] == 0x12 && !d.answersInquiry) {
            outcome.scsiStatus = 0x02;
            outcome.sense[0] = 0x70;
            outcome.sense[2] = 0x05;
            outcome.sense[7] = 10;
            outcome.sense[12] = 0x24;
            return outcome;
        }
        // Adapter, target and LUN stay 0; Execute does not look at them, so all fake devices share
        // the one drive.
        SRB_ExecSCSICmd r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.CDBByte, command.cdb, command.cdbLength);
        r.SRB_CDBLen = command.cdbLength;
        r.SRB_BufPointer = command.buffer;
        r.SRB_BufLen = command.length;
        r.SRB_Flags = command.direction == DataDirection::In    ? kSrbFlagDataIn
                      : command.direction == DataDirection::Out ? kSrbFlagDataOut
                                                                : 0;
        // Status and sense are copied on failure; otherwise the outcome keeps its defaults.
        if (drive->Execute(r) != kSrbStatusCompleted) {
            outcome.scsiStatus = r.SRB_TargStat;
            std::memcpy(outcome.sense.data(), r.SenseArea, 32);
        }
        return outcome;
    }
};

inline ScriptedDevice::ScriptedDevice(std::shared_ptr<PassThroughPlatform> platform)
{
    if (!platform)
        platform = std::make_shared<FakePlatform>();
    // Captured by value so that the backend shares ownership of the drive. It ignores the library
    // path and hands out the scripted interface.
    auto drivePtr = drive;
    DriveBackends backends{platform,
                           [drivePtr](const std::string&) -> quillmere::Result<AspiInterface> {
                               return drivePtr->Interface();
                           }};
    device = std::make_unique<TSCSIDevice>(std::move(backends));
}

} // namespace quillmere::drive::testing

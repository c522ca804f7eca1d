// Runs inside a QEMU guest: the window program's drive set-up on the kernel's CD-ROM through the
// same calls (the drive layer opened in the user's order, the drive chosen by its device name,
// eject and load with the cache flushed first), and the kernel's medium-change events, read the
// way the program's watcher reads them when no udev daemon runs, when the disc is taken out and
// put back from outside. One "PROBE" line per step; WAIT-... lines ask the host to act.

#include "drive/DriveLayerSetup.h"
#include "drive/ScsiDevice.h"
#include "flows/MediumEventRule.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <linux/netlink.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quillmere::drive;

namespace {

void Line(const char* step, bool ok, const std::string& details)
{
    std::printf("PROBE %s %s %s\n", step, ok ? "ok" : "failed", details.c_str());
    std::fflush(stdout);
}

// The device name of a drive entry: after the first "," up to the next ":".
std::string LetterOf(const std::string& entry)
{
    const size_t comma = entry.find(',');
    if (comma == std::string::npos)
        return {};
    const size_t colon = entry.find(':', comma + 1);
    return entry.substr(comma + 1, colon == std::string::npos ? colon : colon - comma - 1);
}

int OpenKernelEvents()
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1; // the kernel's own events
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for a medium event of the named drive; "" when none came in time.
std::string WaitForMediumEvent(int fd, const std::string& letter, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    char buffer[8192];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer - 1, 0);
        if (got <= 0)
            continue;
        buffer[got] = '\0';
        std::string action, name, property;
        for (const char* field = buffer; field < buffer + got; field += std::strlen(field) + 1) {
            const std::string text(field);
            if (text.rfind("ACTION=", 0) == 0)
                action = text.substr(7);
            else if (text.rfind("DEVNAME=", 0) == 0)
                name = text.substr(text.rfind('/') == std::string::npos ? 8 : text.rfind('/') + 1);
            for (const std::string_view known : quillmere::kMediumEventProperties)
                if (text.rfind(std::string(known) + "=", 0) == 0)
                    property = text;
        }
        if (name == letter && quillmere::IsOpticalMediumEvent(action, name, !property.empty()))
            return property;
    }
    return {};
}

bool ReadyWithin(TSCSIDevice& device, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 100) {
        if (device.TestUnitReady())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

int main()
{
    // No ASPI-style library in the guest: the external attempt fails, as on a machine without
    // the virtual recorder installed.
    TSCSIDevice device(DriveBackends{SgIoPlatform(), [](const std::string& path) {
                                         return quillmere::Result<AspiInterface>(quillmere::MakeError(
                                             quillmere::ErrorKind::Io, "no library " + path));
                                     }});
    const DriveLayerOutcome outcome = OpenDriveLayer(device, {true, "", ""});
    std::string entries;
    for (int i = 0; i < device.GetDriveCount(); ++i)
        entries += std::string(" entry") + std::to_string(i) + "=[" + device.GetDriveDescription(i) + "]";
    Line("SETUP", outcome.ready, "backend=" + device.BackendName() + " drives=" +
                                     std::to_string(device.GetDriveCount()) + " recorder=" +
                                     std::to_string(outcome.recorderFound) + entries);
    if (!outcome.ready)
        return 1;

    // The entry the user picked: the second drive, chosen by its device name.
    const int chosen = device.GetDriveCount() > 1 ? 1 : 0;
    const std::string letter = LetterOf(device.GetDriveDescription(chosen));
    const bool selected = device.SelectDriveByLetter(letter);
    Line("SELECT", selected && device.CurrentIndex == chosen,
         "letter=" + letter + " index=" + std::to_string(device.CurrentIndex) +
             " vendor=[" + device.Vendor + "] medium=" + std::to_string(int(device.GetMediaType())));

    const int events = OpenKernelEvents();
    Line("EVENTS", events >= 0, "");

    device.SynchronizeCache(true);
    const bool ejected = device.EjectMedium(false);
    Line("EJECT", ejected, "ready=" + std::to_string(device.TestUnitReady()));

    const bool loaded = device.LoadMedium(false);
    const bool ready = ReadyWithin(device, 5000);
    Line("LOAD", loaded && ready, "medium=" + std::to_string(int(device.GetMediaType())));

    // The disc taken out and put back from outside (the host's monitor, as a user at the
    // drive): the kernel reports each change, and the drive answers accordingly.
    // Reopening the device, as every program that opens a drive does, takes the kernel's
    // notice of our own tray moves; later notices are new again.
    device.SelectDriveByLetter(letter);
    device.TestUnitReady();
    Line("WAIT-REMOVAL", true, "");
    // This guest's kernel announces a new disc but not always a removal forced from outside;
    // the step reports what came.
    const std::string removed = WaitForMediumEvent(events, letter, 5000);
    Line("CHANGE-REMOVED", !removed.empty(),
         "property=" + removed + " ready=" + std::to_string(device.TestUnitReady()) +
             " medium=" + std::to_string(int(device.GetMediaType())));
    Line("WAIT-INSERTION", true, "");
    const std::string inserted = WaitForMediumEvent(events, letter, 30000);
    const bool readyAgain = ReadyWithin(device, 5000);
    Line("CHANGE-INSERTED", !inserted.empty() && readyAgain,
         "property=" + inserted + " medium=" + std::to_string(int(device.GetMediaType())));
    return 0;
}

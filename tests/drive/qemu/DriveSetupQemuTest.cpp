// The window program's drive set-up against a real kernel CD-ROM: a QEMU guest runs the set-up
// probe with an empty first drive and a data CD in the second one.

#include "ProbeLines.h"
#include "QemuGuest.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quillmere::test::probe;
using quillmere::test::HaveTool;
using quillmere::test::QemuGuestCommand;

bool WaitForConsole(const fs::path& log, const std::string& text, int seconds)
{
    for (int waited = 0; waited < seconds * 10; ++waited) {
        if (ConsoleText(log).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// One command to the guest's human monitor.
bool SendToMonitor(const fs::path& socketPath, const std::string& command)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const std::string line = command + "\n";
    const bool sent = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // let the monitor read it
    ::close(fd);
    return sent;
}

TEST(DriveSetupGuest, ChoosesTheSecondDriveByNameMovesItsTrayAndSeesTheDiscChangeFromOutside)
{
    for (const char* tool : {"qemu-system-x86_64", "genisoimage", "timeout"}) {
        if (!HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    }
    const fs::path guest = fs::path(QUILLMERE_BINARY_DIR) / "qemu-guests" / "drive-setup";
    const std::string script =
        std::string(QUILLMERE_SOURCE_DIR) + "/tests/drive/qemu/make-setup-guest.sh";
    if (RunShell(script + " '" + guest.string() + "' '" + QUILLMERE_SETUP_PROBE + "'") != 0)
        GTEST_SKIP() << "no guest kernel could be prepared (offline?)";

    const fs::path folder =
        fs::temp_directory_path() / ("quillmere-setup-" + std::to_string(::getpid()));
    const fs::path image = folder / "setup.iso";
    ASSERT_TRUE(MakeDataCd(folder, "SETUP", "a data CD in the second drive\n", image));
    const fs::path monitor = folder / "monitor.sock";
    const std::string drives =
        "-device virtio-scsi-pci,id=scsi0 -drive if=none,id=cd0,media=cdrom "
        "-device scsi-cd,bus=scsi0.0,scsi-id=0,drive=cd0 -drive if=none,id=cd1,file=" +
        image.string() +
        ",media=cdrom,format=raw,readonly=on -device scsi-cd,bus=scsi0.0,scsi-id=1,drive=cd1 "
        "-monitor unix:" + monitor.string() + ",server=on,wait=off";
    const fs::path log = folder / "console.log";
    std::thread machine([&] { RunShell(QemuGuestCommand(guest, drives, log, 150)); });
    // The medium taken out and put back at the drive, when the probe asks for it.
    const bool removed = WaitForConsole(log, "PROBE WAIT-REMOVAL", 120) &&
                         SendToMonitor(monitor, "eject -f cd1");
    const bool inserted = removed && WaitForConsole(log, "PROBE WAIT-INSERTION", 60) &&
                          SendToMonitor(monitor, "change cd1 " + image.string() + " raw read-only");
    machine.join();
    EXPECT_TRUE(removed);
    EXPECT_TRUE(inserted);
    const std::string console = ConsoleText(log);
    fs::remove_all(folder);
    ASSERT_NE(console.find("PROBE-END"), std::string::npos) << console;
    auto probe = ParseProbeLines(console);
    SCOPED_TRACE(console.substr(console.find("PROBE-BEGIN")));

    // Two read-only drives and no library: the set-up keeps the pass-through's table.
    EXPECT_TRUE(probe["SETUP"].ok);
    EXPECT_EQ(Field(probe["SETUP"], "backend"), "SG_IO");
    EXPECT_EQ(Field(probe["SETUP"], "drives"), "2");
    EXPECT_EQ(Field(probe["SETUP"], "recorder"), "0");

    EXPECT_TRUE(probe["SELECT"].ok);
    EXPECT_EQ(Field(probe["SELECT"], "letter"), "sr1");
    EXPECT_EQ(Field(probe["SELECT"], "vendor"), "[QEMU");
    EXPECT_EQ(Field(probe["SELECT"], "medium"), "1"); // the CD in sr1, not the empty sr0

    EXPECT_TRUE(probe["EVENTS"].ok);
    EXPECT_TRUE(probe["EJECT"].ok);
    EXPECT_EQ(Field(probe["EJECT"], "ready"), "0");
    EXPECT_TRUE(probe["LOAD"].ok);
    EXPECT_EQ(Field(probe["LOAD"], "medium"), "1");

    // The removal: the drive has no disc any more (the kernel's notice of it is not asserted:
    // this guest kernel does not always send one for a removal forced from outside).
    ASSERT_TRUE(probe.count("CHANGE-REMOVED"));
    EXPECT_EQ(Field(probe["CHANGE-REMOVED"], "ready"), "0");
    EXPECT_EQ(Field(probe["CHANGE-REMOVED"], "medium"), "0");
    // The insertion reaches the program as the watcher reads the kernel's events.
    EXPECT_TRUE(probe["CHANGE-INSERTED"].ok);
    EXPECT_EQ(Field(probe["CHANGE-INSERTED"], "property"), "DISK_MEDIA_CHANGE=1");
    EXPECT_EQ(Field(probe["CHANGE-INSERTED"], "medium"), "1");
}

} // namespace

// Runs inside a QEMU guest as its init's payload: drives /dev/sr0 through the device object on
// the SG_IO back end and prints one "PROBE" line per command for the test on the host.

#include "drive/ScsiDevice.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace quillmere::drive;

namespace {

// Sends a fixed series of commands to the first optical drive, then a few to a second one if there
// is one, and prints each outcome as a name, "ok" or "failed", and name=value details. Line
// flushes at once, so finished steps are on the console even if the guest stops early. Sense puts
// the device's last sense data into the details. The order matters: whatever needs the disc runs
// before the eject, and sense data is saved before another command can replace it.
void Line(const char* command, bool ok, const std::string& details)
{
    std::printf("PROBE %s %s %s\n", command, ok ? "ok" : "failed", details.c_str());
    std::fflush(stdout);
}

// Gives sense key, additional sense code and qualifier in hex, for example 5/20/00. The mask
// removes the flag bits that share byte 2 with the key.
std::string Sense(const TSCSIDevice& device)
{
    char text[64];
    std::snprintf(text, sizeof text, "sense=%X/%02X/%02X", device.LastSense[2] & 0x0F,
                  device.LastSense[12], device.LastSense[13]);
    return text;
}

} // namespace

int main()
{
    // There is no ASPI back end to fall back on, so only SG_IO can make the initialization
    // succeed.
    TSCSIDevice device(DriveBackends{SgIoPlatform(), nullptr});
    const bool initialized = device.InitializeDevice(false, "", "");
    // The description is asked for only when the count is not zero, because drive 0 need not exist
    // here.
    Line("INIT", initialized && device.PassThroughMode,
         "drives=" + std::to_string(device.GetDriveCount()) + " backend=" + device.BackendName() +
             (device.GetDriveCount()
                  ? std::string(" description=[") + device.GetDriveDescription(0) + "]"
                  : std::string()));
    if (!initialized)
        return 1;

    const bool selected = device.SelectDrive(0);
    Line("INQUIRY", selected, "vendor=[" + device.Vendor + "] product=[" + device.Product + "]");

    const TMediaType medium = device.GetMediaType();
    char profile[16];
    std::snprintf(profile, sizeof profile, "%04X", device.CurrentProfile);
    Line("GET-CONFIGURATION", medium != MediaNone,
         std::string("profile=") + profile + " medium=" + std::to_string(int(medium)));

    const bool disc = device.ReadDiscInformation(64);
    Line("READ-DISC-INFORMATION", disc,
         "status=" + std::to_string(device.DiscInfo.DiscStatus()) +
             " sessions=" + std::to_string(device.DiscInfo.NumberOfSessions()) +
             " lasttrack=" + std::to_string(device.DiscInfo.LastTrackInLastSession()));

    // MMC-5 6.34.2.3 format 0: header, then 8-byte track descriptors ending with the lead-out.
    std::array<uint8_t, 20> toc{};
    // 20 bytes hold the 4-byte header and two 8-byte descriptors, which suits a disc with one
    // track: the track at byte 4 and the lead-out at byte 12.
    const bool tocOk = device.ReadTOC(0, 1, uint8_t(toc.size()), toc, false);
    // Addresses are the last four bytes of a descriptor, high byte first: bytes 8 to 11 for the
    // track, 16 to 19 for the lead-out.
    const uint32_t trackStart = uint32_t(toc[8] << 24 | toc[9] << 16 | toc[10] << 8 | toc[11]);
    const uint32_t leadOut = uint32_t(toc[16] << 24 | toc[17] << 16 | toc[18] << 8 | toc[19]);
    Line("READ-TOC", tocOk,
         "first=" + std::to_string(toc[2]) + " last=" + std::to_string(toc[3]) +
             " track1=" + std::to_string(trackStart) + " leadout=" + std::to_string(leadOut) +
             " leadoutnumber=" + std::to_string(toc[14]));

    std::array<uint8_t, 2048> block{};
    // Block 16 holds the primary volume descriptor of an ISO 9660 disc: type, "CD001", and the
    // volume size from byte 80, low byte first.
    const bool read = device.Read10(16, 1, block);
    Line("READ10", read,
         "type=" + std::to_string(block[0]) +
             " id=" + std::string(reinterpret_cast<char*>(&block[1]), 5) + " volume=" +
             std::to_string(block[80] | block[81] << 8 | block[82] << 16 | block[83] << 24));

    // Reported as ok in any case; the number itself is what the host checks.
    Line("VOLUME-SIZE", true, "blocks=" + std::to_string(device.ReadVolumeSize()));

    // A command the emulated drive does not support: check condition with its sense.
    device.TakeLastErrorCode();
    const bool track = device.ReadTrackInformation(1);
    char code[8];
    std::snprintf(code, sizeof code, "%04X", device.TakeLastErrorCode());
    Line("READ-TRACK-INFORMATION", track, Sense(device) + " code=" + code);

    // A drive whose medium is locked refuses to eject, so the lock is released first.
    const bool allowed = device.AllowMediumRemoval();
    const bool ejected = device.EjectMedium(false);
    Line("EJECT", allowed && ejected, Sense(device));
    const bool ready = device.TestUnitReady();
    // Kept before GetMediaType, whose own commands may replace the sense data and the system
    // error.
    const std::string afterEject =
        Sense(device) + " oserror=" + std::to_string(device.LastOSError());
    const int mediumAfterEject = device.GetMediaType();
    // Here "ok" means that the drive refused, as it should without a disc.
    Line("AFTER-EJECT", !ready, afterEject + " medium=" + std::to_string(mediumAfterEject));

    // QEMU's machine adds an empty CD-ROM drive of its own: what an empty drive answers.
    if (device.GetDriveCount() > 1 && device.SelectDrive(1)) {
        const bool emptyReady = device.TestUnitReady();
        const std::string emptySense = Sense(device);
        const int emptyMedium = device.GetMediaType();
        const uint32_t emptyFree = device.GetFreeBlocks();
        Line("EMPTY-DRIVE", !emptyReady,
             emptySense + " medium=" + std::to_string(emptyMedium) +
                 " free=" + std::to_string(emptyFree));
    }
    return 0;
}

// quillmere-cli info: what the drive can do and what medium it holds.

#include "CommandRegistry.h"
#include "DriveSelection.h"
#include "OptionHelp.h"

#include <cstdio>

namespace quillmere::cli {

namespace {

const char* YesNo(bool value)
{
    return value ? "YES" : "NO";
}

// Options are taken out of the list first, so a leftover argument is an error. Once a drive is
// open the command reports whatever it finds and succeeds, even with an empty tray.
int RunInfo(std::vector<std::string> arguments)
{
    DriveOptions options;
    if (!ParseDriveOptions(arguments, options))
        return kExitUsage;
    if (!arguments.empty()) {
        std::fprintf(stderr, "quillmere-cli info: unexpected argument \"%s\"\n",
                     arguments.front().c_str());
        return kExitUsage;
    }
    drive::TSCSIDevice device;
    if (!OpenSelectedDrive(device, options))
        return kExitFailed;

    std::printf("Drive: %s\n", device.GetDriveDescription(device.CurrentIndex));
    std::printf("Back end: %s\n", device.BackendName().c_str());
    std::printf("Recorder: %s\n", YesNo(device.IsRecorder()));
    std::printf("Capabilities:\n");
    // The names and numbers come from one table, so a capability added there is printed here
    // without a change.
    for (const auto& capability : drive::CapabilityNames())
        std::printf("  %s=%s\n", capability.name, YesNo(device.GetCapability(capability.number)));

    const uint16_t maxRead = device.GetMaxReadSpeed();
    const uint16_t currentRead = device.GetCurrentReadSpeed();
    const uint16_t maxWrite = device.GetMaxWriteSpeed();
    const uint16_t currentMaxWrite = device.GetCurrentMaxWriteSpeed();
    const uint16_t currentWrite = device.GetCurrentWriteSpeed();
    std::printf("Read speed: %u kB/s maximum, %u kB/s current\n", maxRead, currentRead);
    std::printf("Write speed: %u kB/s maximum, %u kB/s for this medium, %u kB/s current\n",
                maxWrite, currentMaxWrite, currentWrite);
    // The live figures, in bytes, are used only when the drive answered the query; otherwise the
    // size in KB from the drive's capabilities stands in, without a fill level.
    if (device.ReadBufferCapacity())
        std::printf("Buffer: %u bytes, %u bytes in use\n", device.GetBufferSize(),
                    device.GetBufferUsed());
    else
        std::printf("Buffer: %u KB\n", device.CapBufferSizeKB);

    const drive::TMediaType medium = device.GetMediaType();
    std::printf("Medium: %s\n", drive::MediaTypeName(medium));
    // No medium can mean an empty tray or a drive that did not answer, so an error text from the
    // transport is shown when there is one.
    if (medium == drive::MediaNone) {
        const std::string reason = device.TransportErrorText();
        if (!reason.empty())
            std::printf("  (%s)\n", reason.c_str());
    }
    std::printf("Erasable: %s\n", YesNo(device.IsErasable()));
    std::printf("Writable: %s\n", YesNo(device.IsDiscWritable()));
    std::printf("Sessions: %u\n", device.GetSessionCount());
    std::printf("Last track: %u\n", device.GetLastTrackNumber());
    const uint32_t freeBlocks = device.GetFreeBlocks();
    const uint32_t capacity = device.GetDiscCapacity();
    // A block is counted as 2048 bytes and a megabyte as 1,048,576, so 358,400 blocks print as
    // 700.0 MB. The image command divides by 1,000,000 instead, so the two figures differ for the
    // same disc. The factor 2048.0 makes the product a double, which cannot wrap like a 32-bit
    // one.
    std::printf("Free blocks: %u (%.1f MB)\n", freeBlocks, freeBlocks * 2048.0 / 1048576.0);
    std::printf("Capacity: %u blocks (%.1f MB)\n", capacity, capacity * 2048.0 / 1048576.0);
    return kExitOk;
}

const CommandRegistration
    kInfo("info", kDriveOptionsUsage, "show a drive's capabilities, speeds, buffer and medium",
          [](const std::vector<std::string>& arguments) { return RunInfo(arguments); },
          kDriveOptionsHelp);

} // namespace
} // namespace quillmere::cli

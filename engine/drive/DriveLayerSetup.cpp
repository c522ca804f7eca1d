/*
 * Tries both back ends on one device object and stops at the first that lists a recorder,
 * remembering the first that listed any drive as a fallback.
 */
#include "drive/DriveLayerSetup.h"

namespace quillmere::drive {

namespace {

int FirstRecorder(TSCSIDevice& device)
{
    for (int i = 0; i < device.GetDriveCount(); ++i) {
        if (device.SelectDrive(i) && device.IsRecorder())
            return i;
    }
    return -1;
}

} // namespace

DriveLayerOutcome OpenDriveLayer(TSCSIDevice& device, const DriveLayerChoice& choice)
{
    // internalFirst true gives {false, true}: pass-through, then library.
    const bool attempts[2] = {!choice.internalFirst, choice.internalFirst}; // useASPI of each
    int fallback = -1; // 0 pass-through, 1 library: the first attempt that listed drives
    for (const bool useAspi : attempts) {
        if (!device.InitializeDevice(useAspi, choice.libraryPath, choice.commandLogPath))
            continue;
        const int recorder = FirstRecorder(device);
        if (recorder >= 0) {
            device.SelectDrive(recorder);
            return {true, true, recorder};
        }
        if (device.GetDriveCount() > 0 && fallback < 0)
            fallback = useAspi ? 1 : 0;
    }
    // A later attempt may have re-initialised the device, so the fallback is opened again and its
    // drive count checked anew before drive 0 is selected.
    if (fallback >= 0 &&
        device.InitializeDevice(fallback == 1, choice.libraryPath, choice.commandLogPath) &&
        device.GetDriveCount() > 0) {
        device.SelectDrive(0);
        return {true, false, -1};
    }
    return {};
}

} // namespace quillmere::drive

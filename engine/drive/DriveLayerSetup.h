#pragma once
// Opening a device object the way the program does: the built-in way (pass-through on the
// system's drives) and the external ASPI-style library (by default the virtual recorder), in
// the order the user chose. An attempt counts when one drive of its table is a recorder.

#include "drive/ScsiDevice.h"

#include <string>
#include <vector>

namespace quillmere::drive {

struct DriveLayerChoice
{
    bool internalFirst = true;  // pass-through before the library
    std::string libraryPath;    // "" = the default library
    std::string commandLogPath; // "" = no command log
};

struct DriveLayerOutcome
{
    bool ready = false; // a back end is in use and lists at least one drive
    bool recorderFound = false;
    int firstRecorder = -1; // index of the first drive that can write, -1 when none
    // Drives that could not be used, gathered over every attempt (the device keeps only its
    // last attempt's): a drive that exists but may not be opened is named even when the
    // virtual recorder then stands in.
    std::vector<TScanProblem> problems;
};

// When no attempt finds a recorder, the device is left on the first attempt that listed any
// drive, so that read-only drives can still be shown and read.
DriveLayerOutcome OpenDriveLayer(TSCSIDevice& device, const DriveLayerChoice& choice);

} // namespace quillmere::drive

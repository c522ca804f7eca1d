#pragma once
// Opens a burner on the virtual recorder built with the tests, with the short waits a test wants
// between the recorder's polls and retries.

#include "drive/DriveLayerSetup.h"
#include "recorder/VrexBurnerPro.h"

#include <chrono>
#include <string>

namespace quillmere::test {

inline bool OpenVirtualRecorder(recorder::TVrexBurnerPro& burner)
{
    drive::DriveLayerChoice choice;
    choice.internalFirst = false;
    choice.libraryPath = std::string(QUILLMERE_BINARY_DIR) + "/vdrive/libquillmere-vdrive.so";
    const auto outcome = drive::OpenDriveLayer(burner.Device(), choice);
    if (!outcome.ready || outcome.firstRecorder < 0)
        return false;
    burner.Timing().longOperationPoll = std::chrono::milliseconds(20);
    burner.Timing().busyRetry = std::chrono::milliseconds(5);
    burner.Timing().resetRetry = std::chrono::milliseconds(5);
    burner.Timing().writeRetry = std::chrono::milliseconds(5);
    return burner.SelectDrive(outcome.firstRecorder);
}

} // namespace quillmere::test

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

void Gather(std::vector<TScanProblem>& problems, const TSCSIDevice& device)
{
    for (const TScanProblem& problem : device.ScanProblems()) {
        bool known = false;
        for (const TScanProblem& seen : problems)
            known = known || (seen.device == problem.device && seen.text == problem.text);
        if (!known)
            problems.push_back(problem);
    }
}

} // namespace

DriveLayerOutcome OpenDriveLayer(TSCSIDevice& device, const DriveLayerChoice& choice)
{
    const bool attempts[2] = {!choice.internalFirst, choice.internalFirst}; // useASPI of each
    int fallback = -1; // 0 pass-through, 1 library: the first attempt that listed drives
    std::vector<TScanProblem> problems;
    for (const bool useAspi : attempts) {
        const bool opened =
            device.InitializeDevice(useAspi, choice.libraryPath, choice.commandLogPath);
        Gather(problems, device);
        if (!opened)
            continue;
        const int recorder = FirstRecorder(device);
        if (recorder >= 0) {
            device.SelectDrive(recorder);
            return {true, true, recorder, std::move(problems)};
        }
        if (device.GetDriveCount() > 0 && fallback < 0)
            fallback = useAspi ? 1 : 0;
    }
    if (fallback >= 0 &&
        device.InitializeDevice(fallback == 1, choice.libraryPath, choice.commandLogPath) &&
        device.GetDriveCount() > 0) {
        device.SelectDrive(0);
        return {true, false, -1, std::move(problems)};
    }
    DriveLayerOutcome none;
    none.problems = std::move(problems);
    return none;
}

} // namespace quillmere::drive

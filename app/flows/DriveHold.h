#pragma once
// A real drive is held for the whole of a job: the automounted disc unmounted, the device opened
// exclusively, system sleep inhibited. The virtual recorder needs none of it.

#include "recorder/DriveGuard.h"

#include <QString>
#include <functional>
#include <memory>

namespace quillmere {

namespace recorder {
class TVrexBurnerPro;
}

// Null with `error` set when the drive cannot be held; null with `error` empty when the drive is
// not a real one. Each step is told through `notice`.
std::unique_ptr<recorder::DriveGuard> HoldDriveForJob(recorder::TVrexBurnerPro& burner,
                                                      const QString& why,
                                                      const std::function<void(const QString&)>& notice,
                                                      QString& error);

} // namespace quillmere

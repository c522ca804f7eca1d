#include "flows/DriveHold.h"

#include "recorder/VrexBurnerPro.h"

namespace quillmere {

std::unique_ptr<recorder::DriveGuard> HoldDriveForJob(recorder::TVrexBurnerPro& burner,
                                                      const QString& why,
                                                      const std::function<void(const QString&)>& notice,
                                                      QString& error)
{
    error.clear();
    const drive::TSCSIDevice& device = burner.Device();
    // The kernel's drives are reached by pass-through and named by their block device; the
    // virtual recorder and library-reached drives are not.
    const std::string& name = device.CurrentLetter;
    if (!device.PassThroughMode || name.empty() || name == "?")
        return nullptr;
    auto held = recorder::DriveGuard::Acquire(
        "/dev/" + name, why.toStdString(),
        [&notice](const std::string& text) { notice(QString::fromStdString(text)); });
    if (!held) {
        error = QString::fromStdString(held.GetError().message);
        return nullptr;
    }
    return std::move(held.Value());
}

} // namespace quillmere

#include "flows/MainJobDrive.h"

#include "JobState.h"
#include "MainWindowServices.h"
#include "flows/DriveController.h"
#include "recorder/VrexBurnerPro.h"

#include <algorithm>
#include "flows/MediumReadiness.h"

namespace quillmere {

TMainJobDrive::TMainJobDrive(IMainWindowServices& services, std::function<QString()> displayName)
    : m_services(services), m_displayName(std::move(displayName))
{
}

bool TMainJobDrive::ApplyDataSettings()
{
    if (m_services.Job().Busy())
        return false; // the writer owns the drive
    if (TDriveController* drives = m_services.Drives())
        return drives->ApplyDataSettings();
    // Without the main window's drive controller (the flows' own tests).
    auto& burner = m_services.VrexBurner();
    const SettingsRecord& settings = m_services.Settings();
    burner.SetBurnProof(settings.DataUnderrunProtection);
    burner.SetJolietFileSystem(settings.DataJoliet);
    burner.SetISO9660v1999FS(settings.DataISO9660v1999);
    burner.SetUDFBridge(settings.DataUDFBridge);
    burner.SetCacheSize(uint32_t(std::max(1, settings.DataCacheSizeMB)));
    burner.SetFinalizeDisc(settings.CloseDisc);
    burner.SetReplaceFile(true);
    return true;
}

bool TMainJobDrive::EnsureMediumReady()
{
    return quillmere::EnsureMediumReady(m_services);
}

QString TMainJobDrive::SelectedDisplayName() const
{
    return m_displayName ? m_displayName() : QString();
}

} // namespace quillmere

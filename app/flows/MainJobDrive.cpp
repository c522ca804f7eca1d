#include "flows/MainJobDrive.h"

#include "JobState.h"
#include "MainWindowServices.h"
#include "flows/DriveController.h"
#include "flows/MediumReadiness.h"

namespace quillmere {

TMainJobDrive::TMainJobDrive(IMainWindowServices& services, std::function<QString()> displayName)
    : m_services(services), m_displayName(std::move(displayName))
{
}

bool TMainJobDrive::ApplyDataSettings()
{
    // The drive controller also sends the chosen write speed.
    if (TDriveController* drives = m_services.Drives())
        return drives->ApplyDataSettings();
    return !m_services.Job().Busy(); // no drive controller: the recorder keeps its settings
}

bool TMainJobDrive::EnsureMediumReady()
{
    return quillmere::EnsureMediumReady(m_services);
}

int TMainJobDrive::SessionToImport() const
{
    // The sessions window leaves its choice with the drive controller.
    if (TDriveController* drives = m_services.Drives())
        return drives->SessionToImport();
    return m_sessionToImport;
}

void TMainJobDrive::SetSessionToImport(int session)
{
    if (TDriveController* drives = m_services.Drives())
        drives->SetSessionToImport(session);
    m_sessionToImport = session;
}

QString TMainJobDrive::SelectedDisplayName() const
{
    if (TDriveController* drives = m_services.Drives())
        return drives->SelectedDisplayName();
    return m_displayName ? m_displayName() : QString();
}

} // namespace quillmere

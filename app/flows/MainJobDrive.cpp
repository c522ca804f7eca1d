#include "flows/MainJobDrive.h"

#include "JobState.h"
#include "MainWindowServices.h"
#include "RecorderSetup.h"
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
    quillmere::ApplyDataSettings(m_services.VrexBurner(), m_services.Settings());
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

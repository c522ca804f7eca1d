#pragma once
// The drive side of the data flows as the main window has it: the drive controller's settings
// push (with the chosen speed), the readiness check with its message, and the session chosen
// for import in the sessions window. Without a drive controller the recorder keeps the settings
// it has and the session is kept here.

#include "flows/DataJobDrive.h"

#include <functional>

namespace quillmere {

class IMainWindowServices;

class TMainJobDrive final : public IDataJobDrive
{
public:
    // displayName: the selected recorder's entry text, for the log.
    TMainJobDrive(IMainWindowServices& services, std::function<QString()> displayName);

    bool ApplyDataSettings() override;
    bool EnsureMediumReady() override;
    int SessionToImport() const override;
    void SetSessionToImport(int session) override;
    QString SelectedDisplayName() const override;

private:
    IMainWindowServices& m_services;
    std::function<QString()> m_displayName;
    int m_sessionToImport = 0;
};

} // namespace quillmere

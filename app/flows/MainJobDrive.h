#pragma once
// The drive side of the data flows as the main window has it today: its recording settings
// pushed into the data recorder, the readiness check with its message, and the session chosen
// for import, which the sessions window sets.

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
    int SessionToImport() const override { return m_sessionToImport; }
    void SetSessionToImport(int session) override { m_sessionToImport = session; }
    QString SelectedDisplayName() const override;

private:
    IMainWindowServices& m_services;
    std::function<QString()> m_displayName;
    int m_sessionToImport = 0;
};

} // namespace quillmere

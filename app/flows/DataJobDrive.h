#pragma once
// What the data and image flows need of the drive side of the main window: the settings pushed
// into the recorder before a job, the readiness check with its message, the session chosen in
// the sessions window, and the names and speed for the log. The main window's drive controller
// provides it.

#include <QString>
#include <cstdint>

namespace quillmere {

class IDataJobDrive
{
public:
    virtual ~IDataJobDrive() = default;

    // Before every job; false (nothing sent) while a job runs.
    virtual bool ApplyDataSettings() = 0;
    // True when a writable medium is ready; otherwise loads the tray once and, failing that,
    // tells the user to insert a disc.
    virtual bool EnsureMediumReady() = 0;
    // The session chosen for import (0: none); a finished write clears it.
    virtual int SessionToImport() const = 0;
    virtual void SetSessionToImport(int session) = 0;
    // The recorder's display name for "Starting data burn on <#device>".
    virtual QString SelectedDisplayName() const = 0;
};

} // namespace quillmere

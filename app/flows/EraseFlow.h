#pragma once
// Erasing a rewritable disc: readiness, the quick or full question, the start on the data
// recorder, progress while it runs, and the end step (log, counter, tray, eject) once the
// recorder reports the end.

#include "JobState.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

namespace quillmere {

namespace recorder {
class DriveGuard;
}

class IMainWindowServices;
class TDriveController;

class TEraseFlow : public QObject
{
    Q_OBJECT
public:
    TEraseFlow(IMainWindowServices& services, TDriveController& drives, QObject* parent = nullptr);
    ~TEraseFlow() override;

    // The Erase action, its toolbar button and tray entry, and the command word "E". False when
    // nothing was started.
    bool StartErase();

    // Progress of the running erase as the progress window estimates it, in percent (0..100):
    // the elapsed time at the job's write speed, against a typical erase time of the medium.
    static int EstimatedProgress(int mediumType, bool quick, double elapsedSeconds,
                                 uint16_t writeSpeedKBps);

signals:
    // The end step ran: failed or not; the shutdown countdown is due when asked for.
    void eraseEnded(bool failed, bool shutDownRequested);

private:
    void EraseDone(JobState::Token token, bool failed);
    void EraseDoneTimer();
    void ShowProgress();
    void StopProgress();
    bool Start();
    bool HoldRealDrive();
    void EndJob();

    IMainWindowServices& m_services;
    TDriveController& m_drives;
    JobState::Token m_token = 0;
    bool m_quick = true;
    bool m_failed = false;
    QTimer m_doneTimer;
    QTimer m_progressTimer;
    QElapsedTimer m_started;
    std::unique_ptr<recorder::DriveGuard> m_hold; // a real drive, held while it is erased
};

} // namespace quillmere

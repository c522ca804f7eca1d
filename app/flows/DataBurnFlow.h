#pragma once
// The data recording flows: Burn (the compilation onto the disc, with an earlier session
// imported when one was chosen), Save image (the compilation into an ISO file) and Burn image
// (an ISO file onto the disc). Each checks the medium and asks its questions, fills the
// recorder, opens the progress window and starts the recorder; the recorder's end event leads,
// 100 ms later, to the end of the job: the log, the counters, verification, eject and the
// shut-down countdown. Every exit after the job began ends it.

#include "JobState.h"
#include "flows/CompilationCopy.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace quillmere {

class IDataJobDrive;
class IMainWindowServices;
class IPowerOff;
class TDriveInfoSubmission;

namespace recorder {
class DriveGuard;
}

class DataBurnFlow final : public QObject
{
    Q_OBJECT
public:
    DataBurnFlow(IMainWindowServices& services, IDataJobDrive& drive, QObject* parent = nullptr);
    ~DataBurnFlow() override;

    void BurnData() { RecordCompilation(false); }
    void SaveImage() { RecordCompilation(true); }
    // Without a path the open dialog asks for the image file.
    void BurnImage(const QString& path = QString());
    void RecordCompilation(bool toImage);

    // The end of a job with "shut down when finished": by default the countdown window, which
    // powers off through `powerOff` (logind when none is given) and then closes the main window.
    void SetShutDownStarter(std::function<void()> start) { m_startShutDown = std::move(start); }
    void SetPowerOff(IPowerOff* powerOff);

    // The system information offered to the drive list after a good verification; by default
    // the machine's facts without the drive-layer library.
    void SetSystemInfo(std::function<QString()> build) { m_systemInfo = std::move(build); }

    // What the last copy into the recorder counted (the log's files and folders).
    const CompilationCopyResult& LastCopy() const { return m_copy; }

signals:
    // The job of this flow has ended (also after a failure or an abort).
    void jobEnded(bool succeeded);

private:
    enum class Kind
    {
        Data,
        ImageBuild,
        ImageBurn,
    };

    bool Begin(JobKind kind);
    void EndJob(bool succeeded);
    void Log(const QString& text);
    void LogStartFailure(int unableKey);
    bool AskFailuresBeforeWriting();
    bool ImportChosenSession();
    bool AskOverburn(uint32_t imageSectors, uint32_t freeBlocks);
    bool HoldDrive(const QString& why);
    QString ChooseImageTarget();
    bool IsCompilationSource(const QString& path) const;
    QString VolumeName() const;
    void RecordOnDisc();
    void BuildImage(const QString& target);
    void WatchWriteDone();
    // The recorder's start call, run off the GUI thread; true when the job runs.
    bool StartOffGuiThread(const std::function<bool()>& start);
    void WriteDone(bool failed);
    void VerifyDone(int32_t fileId, bool failed);
    void StartVerification();
    void FinishAfterJob(bool eject, bool shutDown);
    void OfferDriveInfo();

    IMainWindowServices& m_services;
    IDataJobDrive& m_drive;
    JobState::Token m_token = 0;
    Kind m_kind = Kind::Data;
    bool m_writeFailed = false;
    bool m_starting = false;         // a start call is running off the GUI thread
    bool m_endWhileStarting = false; // and the end event came meanwhile
    QString m_imagePath;
    QString m_partialImage; // the image being built, renamed to m_imagePath when complete
    CompilationCopyResult m_copy;
    QTimer m_writeDoneTimer;
    std::unique_ptr<recorder::DriveGuard> m_driveHold;
    std::function<void()> m_startShutDown;
    std::unique_ptr<IPowerOff> m_ownPowerOff;
    IPowerOff* m_powerOff = nullptr;
    std::function<QString()> m_systemInfo;
    TDriveInfoSubmission* m_submission = nullptr;
};

} // namespace quillmere

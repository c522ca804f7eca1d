#pragma once
// The window that accompanies every long job (erase, audio conversion and writing, data and
// image writing, image building, verification): gauges, labels and the remaining time polled
// from the recorders on a timer, the job's log, the end-of-job boxes and the abort button.
//
// One window exists at a time. A flow opens it with OpenProgressWindow(services, mode) and ends
// it with CloseProgressWindow(); the main window forwards its log lines to Current(). An erase,
// for example: begin the job, fill the job context (eraseKind, writeSpeed in KB/s, mediumType),
// OpenProgressWindow(services, TProgressMode::Erase), SetEjectBox(EjectAfterDataBurn, true),
// start the recorder's erase, and CloseProgressWindow() in the end-of-job step. The job
// itself lives in the job state: closing the window (abort) does not end the job, the
// recorder's end event does, and the end-of-job boxes are written through into the job context
// so that the end of a job never reads a window that is gone.

#include "windows/TimeEstimator.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quillmere {

class IMainWindowServices;
class SafeTextBrowser;
class TOnlinePanel;

enum class TProgressMode : int
{
    None = 0,
    Erase = 1,
    Audio = 2,
    DataBurn = 4,
    ImageBurn = 5,
    ImageBuild = 6,
    Verify = 7,
};

// What the audio side is doing; the progress window follows the audio recorder while it
// writes and the conversion while it converts.
enum class AudioPhase
{
    None,
    Converting,
    Writing,
};

class TFormBurnInProgress final : public QWidget
{
    Q_OBJECT
public:
    // The window of the running job, or null.
    static TFormBurnInProgress* Current();
    // Opens (or reuses) the window for a job and hides the main window. The caller sets the
    // end-of-job boxes it needs afterwards (SetVerifyBox, SetEjectBox).
    static TFormBurnInProgress* OpenProgressWindow(IMainWindowServices& services,
                                                   TProgressMode mode);
    // The end of a job: gauges reset, the window closed without a question, the program's icon
    // back in the tray, the main window shown. Nothing happens when no window is open.
    static void CloseProgressWindow();

    ~TFormBurnInProgress() override;

    TProgressMode Mode() const { return m_mode; }
    // The boxes start from the job context's values set by the caller and write through into
    // the job context (and, for verify and eject, into the settings).
    void SetVerifyBox(bool checked, bool enabled);
    void SetEjectBox(bool checked, bool enabled);
    // The file line of an image burn shows the image file.
    void SetImageFile(const QString& path) { m_imageFile = path; }
    // The file line during verification (the recorder does not say which file it reads).
    void SetVerifiedFile(const QString& fullName);
    void SetProgressMaximum(int64_t maximum);
    // While the compilation is copied into the recorder: the counts as the caption, the gauge
    // at the files copied of all. EndCopyProgress gives the window its job's caption again.
    void ShowCopyProgress(const QString& caption, int64_t files, int64_t allFiles);
    void EndCopyProgress();
    // The speed gauge's maximum during verification: the drive's read speed (KB/s).
    void SetSpeedMaximum(int kbps);
    // Conversion progress is advanced by the conversion itself.
    void SetConversionProgress(int64_t position, int64_t maximum);
    // The file line and its hint while converting: the source's name without its folder.
    void SetConversionFile(const QString& path);

    void SetAudioPhase(AudioPhase phase) { m_audioPhase = phase; }
    // The switch from conversion to writing of an audio CD: buffers and amounts shown, a fresh
    // estimate, polling again.
    void BeginAudioWriting(int64_t totalBytes);
    void StopPolling();

    // A line of the job's log; `text` is plain text.
    void AppendLogLine(const QString& text, bool noBreak, bool withTime);
    // Markup built by the program itself (help links).
    void AppendLogHtml(const QString& html);

    // One poll of the recorders; the timer calls it every 333 ms (500 ms while erasing).
    void Tick();
    int TimerInterval() const { return m_timer.interval(); }
    // Tests step the estimator's clock (seconds).
    void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }
    QString PlainLogText() const;
    // Null where no online services run.
    TOnlinePanel* OnlinePanel() const { return m_onlinePanel; }

signals:
    // The user confirmed the abort of an audio conversion; the conversion finishes the abort.
    void audioConversionAbortRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TFormBurnInProgress(IMainWindowServices& services);
    void BuildControls();
    void Prepare(TProgressMode mode);
    void ApplyPanels();
    void ApplyCaptions();
    void UpdateTimeLabels();
    void ShowSpeedFactor();
    // The speed gauge, its caption and label from a measured speed in KB/s of at most maximum.
    void ShowSpeed(int measured, int maximum, bool firstPoll);
    void SetTray(int percent, const QColor& color);
    void WriteLogHtml(const QString& html);
    void TickAudioWriting();
    void TickErase();
    void TickVerify();
    void TickWriting();
    void TickClosing();
    void TickGaveUp();
    bool AskToAbort();
    double Now() const { return m_clock ? m_clock() : m_started.elapsed() / 1000.0; }

    IMainWindowServices& m_services;
    TProgressMode m_mode = TProgressMode::None;
    AudioPhase m_audioPhase = AudioPhase::None;
    QTimer m_timer;
    // The online panel below everything else, and its timer that polls while offline.
    TOnlinePanel* m_onlinePanel = nullptr;
    QTimer m_onlineTimer;
    bool m_onlineStarted = false;
    QElapsedTimer m_started;
    std::function<double()> m_clock;

    bool FLogNotReady = true;
    QString FPendingLog;
    bool FClosingByProgram = false;
    bool FTrayBlink = false;
    QString FCurrentTrackFile;
    double FEraseStart = 0;
    uint16_t FLastStatus = 0;
    TgfglTimeEstimator FEstimator;
    bool m_lineOpen = false;
    QString m_imageFile;
    QString m_verifiedFile;
    int64_t m_progressMaximum = 0;
    int64_t m_progressPosition = 0;

    SafeTextBrowser* m_log = nullptr;
    QWidget* m_panelProgress = nullptr;
    QWidget* m_panelDriveBuffer = nullptr;
    QWidget* m_panelSoftwareBuffer = nullptr;
    QWidget* m_panelSpeed = nullptr;
    QWidget* m_panelTime = nullptr;
    QWidget* m_panelAmount = nullptr;
    QWidget* m_panelFile = nullptr;
    QLabel* m_progressCaption = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressLabel = nullptr;
    QLabel* m_driveBufferCaption = nullptr;
    QProgressBar* m_driveBuffer = nullptr;
    QLabel* m_softwareBufferCaption = nullptr;
    QProgressBar* m_softwareBuffer = nullptr;
    QLabel* m_speedCaption = nullptr;
    QProgressBar* m_speedGauge = nullptr;
    QLabel* m_speedLabel = nullptr;
    QLabel* m_elapsedCaption = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_remainingCaption = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_amountCaption = nullptr;
    QLabel* m_amount = nullptr;
    QLabel* m_fileCaption = nullptr;
    QLabel* m_file = nullptr;
    QCheckBox* m_verifyBox = nullptr;
    QCheckBox* m_ejectBox = nullptr;
    QCheckBox* m_shutDownBox = nullptr;
    QPushButton* m_abortButton = nullptr;
};

} // namespace quillmere

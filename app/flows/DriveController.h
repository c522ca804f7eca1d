#pragma once
// The recorder side of the main window: opens both recorders on the drive layer, keeps the drive
// box, the speed box and RecorderIndex, points the audio recorder at the drive the data recorder
// uses, pushes the settings into both before a job, and runs eject, load tray, the disc windows
// and the medium-change refresh. Nothing here sends a drive command while a job runs: the boxes
// are disabled, the commands refuse, and a medium change is applied when the job has ended.

#include <QComboBox>
#include <QObject>
#include <QPointer>

#include "windows/DiscInfoWindow.h"
#include <QString>

#include <cstdint>
#include <functional>

namespace quillmere {

namespace audio {
class TCueBurner;
}

class IMainWindowServices;
class TDriveComboBox;
class TMediaChangeWatcher;

class TDriveController : public QObject
{
    Q_OBJECT
public:
    // The boxes belong to the caller's window; the controller fills them and follows them. The
    // speed box must tell when it drops down (TDriveComboBox); the drive box may be any combo
    // box, best a TDriveComboBox too, which ignores typing.
    TDriveController(IMainWindowServices& services, QComboBox& driveBox,
                     TDriveComboBox& speedBox, QObject* parent = nullptr);
    ~TDriveController() override;

    // The ASPI-style library of both recorders ("": the virtual recorder beside the program).
    void SetAspiLibraryPath(const QString& path) { m_aspiLibraryPath = path; }
    // How the audio recorder's ASPI layer is opened (internal emulation first or not); by
    // default through its own loader with the library above. True when a layer is active.
    using AudioLayerOpener = std::function<bool(audio::TCueBurner& cue, bool internalFirst)>;
    void SetAudioLayerOpener(AudioLayerOpener opener) { m_openAudioLayer = std::move(opener); }
    // First show of the main window: the drive layer is opened once for the whole run.
    void SetUpDataRecorder();
    void SetUpAudioRecorder();
    // Before every job (and at set-up). False, sending nothing, while a job runs.
    bool ApplyDataSettings();
    bool ApplyAudioSettings();

    bool SelectRecorderByEntry(const QString& entryText);
    bool SelectFirstRecorder();
    // Selects the audio recorder's device with the letter of entryText, or none.
    bool SelectAudioRecorder(const QString& entryText);

    void ResetSpeedList();
    // Accessible names of the boxes in the current language.
    void LoadCaptions();
    // The speed box's drop-down, while its list is not built.
    void BuildSpeedList();

    // Eject and Load tray (their actions also refresh the disc-space display through
    // discChanged). False when refused or failed.
    bool Eject(bool log);
    bool LoadTray(bool log);
    bool EjectExecute();
    bool LoadTrayExecute();
    // Disc information (one window, kept) and Import session (modal each time).
    bool ShowDiscInfo();
    bool ShowSessions();
    // The session chosen in the sessions window for the next data recording (0: none).
    int SessionToImport() const { return m_sessionToImport; }
    void SetSessionToImport(int session) { m_sessionToImport = session; }

    // A drive command from the window now would meet the writer thread: say so and refuse.
    bool RefuseWhileBusy();

    // Watches the kernel's optical drives and the virtual recorder's folder.
    void StartMediaChangeWatch(const QString& virtualRecorderFolder);
    void MediumChanged(const QString& deviceName);
    // The medium is not what it was (a job erased or recorded it): speeds, disc-space display
    // and a visible disc information window follow.
    void RefreshMedium();

    // The entry text of the selected drive ("" when none), its letter, and what the last
    // ApplyDataSettings read back for the log texts.
    QString SelectedDisplayName() const;
    QString SelectedLetter() const;
    uint16_t AppliedWriteSpeed() const { return m_appliedWriteSpeed; }
    int AppliedMediumType() const { return m_appliedMediumType; }
    bool RecorderReady() const { return m_recorderSelected; }
    bool AudioRecorderAvailable() const { return m_audioAvailable; }
    bool SpeedListBuilt() const { return m_speedListBuilt; }
    TFormDiscInfo* DiscInfoWindow() const { return m_discInfo; }
    TMediaChangeWatcher* Watcher() const { return m_watcher; }

signals:
    // The medium or the drive changed: the disc-space display is recomputed.
    void discChanged();
    // Another drive was chosen: the caption follows.
    void driveChanged();
    // Burn audio is possible on the selected drive or not.
    void audioRecorderChanged(bool available);

private:
    void DriveBoxActivated(int index);
    void SpeedBoxActivated(int index);
    void BusyChanged(bool busy);
    void LogRecorderNotRecognized();
    void SelectBoxItem(int index);

    IMainWindowServices& m_services;
    QComboBox& m_driveBox;
    TDriveComboBox& m_speedBox;
    QString m_aspiLibraryPath;
    AudioLayerOpener m_openAudioLayer;
    QPointer<TFormDiscInfo> m_discInfo;
    TMediaChangeWatcher* m_watcher = nullptr;
    bool m_speedListBuilt = false;
    bool m_recorderSelected = false;
    bool m_audioAvailable = false;
    bool m_mediumChangePending = false;
    uint16_t m_appliedWriteSpeed = 0;
    int m_appliedMediumType = 0;
    int m_sessionToImport = 0;
};

} // namespace quillmere

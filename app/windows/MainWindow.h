#pragma once
// TFormMasterKVX: the program's main window. It lays out the command panel, the toolbar, the
// compilation area, the disc-space panel, the log and the status bar, owns the settings, the
// languages, both recorders and the job state, and offers them to the other windows and flows
// (IMainWindowServices). Flows live in objects of their own and plug into the panels and
// actions it exposes.

#include "CommandText.h"
#include "JobState.h"
#include "MainActions.h"
#include "MainWindowDependencies.h"
#include "MainWindowServices.h"
#include "QtEventSink.h"
#include "ServiceAddresses.h"
#include "audio/conversion/WavTempFolder.h"
#include "core/ConfigTable.h"
#include "core/Languages.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolBar;
class QMenu;

namespace quillmere {

class BusyCursor;
class CommandPanel;
class GettingStartedPanel;
class IPowerOff;
class IUrlOpener;
class MainLog;
class MainToolbar;
class SafeTextBrowser;
class TFormSettings;
class TrayController;
class TDriveController;
class TTranslationMailer;
class TEraseFlow;
class TConnectivity;
class TOnlinePanel;
class TUpdateCheck;
struct UpdateAnswer;

class CompilationArea;

class TFormMasterKVX : public QMainWindow, public IMainWindowServices, private ICommandTargets
{
    Q_OBJECT
public:
    explicit TFormMasterKVX(MainWindowDependencies dependencies, QWidget* parent = nullptr);
    ~TFormMasterKVX() override;

    // Start-up: folders, configuration, language, log header, tray, then the window is shown
    // and the command line handled.
    void Start();

    // ---- services for windows and flows
    SettingsRecord& Settings() override { return m_settings; }
    ConfigTable& Config() override { return m_config; }
    Status SaveConfig() override;
    const AppFolders& Folders() const override { return m_folders; }
    Languages& Langs() override { return m_languages; }
    ServiceSignals& Signals() override { return m_signals; }
    void Retranslate() override { ApplyCaptions(); }
    void AddLog(const QString& text, bool noBreak, bool withTime) override;
    void AddHelpLink(const QString& errorName, int kind) override;
    void SetTrayStatus(const QString& text) override;
    void SetTrayNumber(int number, const QColor& color) override;
    void OpenUrl(const QString& address, bool ownBrowser) override;
    void ShowMain() override;
    void HideMain() override;
    QWidget* MainWidget() override { return this; }
    recorder::TVrexBurnerPro& VrexBurner() override { return *m_vrexBurner; }
    audio::TCueBurner& CueBurner() override { return *m_cueBurner; }
    QtEventSink& EventSink() override { return m_sink; }
    ICompilationSource& Compilation() override { return *m_compilation; }
    JobState& Job() override { return m_job; }
    IUserDialogs& Dialogs() override { return *m_dialogs; }
    TDriveController* Drives() override { return m_drives.get(); }
    TTranslationMailer* Mailer() override { return m_mailer.get(); }
    TOnlinePanel* NewOnlinePanel(QTimer& pollTimer, QWidget* parent) override;

    // ---- the main window's own operations
    void UpdateCaption(const QString& text = QString());
    void BeginAddBatch(bool forJob) override;
    void EndAddBatch() override;
    // Counters of the running add batch, raised by the code that adds.
    void CountAdded(int files, int folders) override;
    // Enables every built action that the current state allows.
    void RefreshActionStates(bool withLog) override;
    void ArrangeToolbar();
    void ApplyCaptions();
    void ApplyShowLog();
    // A command text: the own command line at start-up, or one a second start handed over.
    void HandleCommandText(const QString& text);
    // A second start asked for the window.
    void BringToFront();
    // The settings window on a page (1 general, 2 language, 4 data volume name); an open one
    // is raised instead.
    TFormSettings* OpenSettings(int page);

    // ---- places where later windows and flows plug in
    MainActions& Actions() { return *m_actions; }
    MainToolbar& Toolbar() { return *m_toolbar; }
    CommandPanel& Commands() { return *m_commandPanel; }
    // The erase flow behind the Erase action, its toolbar button, tray entry and command word.
    TEraseFlow& EraseFlow() { return *m_erase; }
    QWidget* DiscSpacePanel() const { return m_discSpacePanel; }
    quillmere::CompilationArea& CompilationPart() const { return *m_compilationPart; }
    QWidget* OnlinePanel() const;
    TOnlinePanel& OnlinePanelView() { return *m_onlinePanel; }
    // The connectivity check of the online panels (its host list is built at start-up).
    TConnectivity& Connectivity() { return *m_connectivity; }
    // The update check: manual (the Update action) reports every outcome; automatic (at start
    // when auto update is on) only a newer version. Nothing happens without an update address.
    void CheckForUpdate(bool manual);
    TUpdateCheck& UpdateCheck() { return *m_updateCheck; }
    QStackedWidget* CompilationArea() const { return m_compilationArea; }
    GettingStartedPanel& GettingStarted() { return *m_gettingStarted; }
    // The compilation view takes the compilation's place (the source it shows, the widget).
    void SetCompilation(std::unique_ptr<ICompilationSource> source, QWidget* view);
    void ShowCompilationView();
    MainLog& Log() { return *m_log; }
    SafeTextBrowser* LogView() const { return m_logView; }
    TrayController& Tray() { return *m_tray; }
    QMenu* TrayMenu() const { return m_trayMenu; }
    QLabel* StatusPanel(int index) const { return m_statusPanels[size_t(index)]; }
    conversion::WavTempFolder& WavFolder() { return *m_wavFolder; }
    const ServiceAddresses& Addresses() const { return m_addresses; }
    // Switching the computer off at the end of a job (the shutdown countdown).
    IPowerOff& PowerOffService() { return *m_powerOff; }
    // The system information of bug reports and the drive list: this machine and the selected
    // recorder.
    QString SystemInfoText();
    bool FirstStart() const { return m_firstStart; }
    bool FirstShowDone() const { return m_firstShowDone; }
    const QString& RecorderDescription() const { return m_recorderDescription; }
    const QString& RecorderLetter() const { return m_recorderLetter; }

signals:
    // The medium in the selected recorder changed (inserted, removed, ejected, erased, another
    // drive chosen); while a job runs the notice waits for its end. The disc-space display
    // follows it; the speed list and the disc information window are already refreshed.
    void selectedMediumChanged();

public:
    // A medium-change notice for the drive with that device name (the drive controller's
    // watcher sends them; tests may too).
    void MediumChangedIn(const QString& letter);

    QTimer TimerRefreshStatus;
    QTimer TimerWriteDone;
    QTimer TimerCueWriteDone;
    QTimer TimerEraseDone;
    QTimer TimerShowShutdown;
    QTimer TimerClose;
    QTimer TimerAutoUpdate;
    QTimer TimerisConnectedToInternet;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildLayout();
    void BuildMenus();
    void ConnectActions();
    void ConnectSettings();
    void TakeChangedSettings();
    // The compilation view, its disc-space panel and its actions.
    void ConnectCompilation();
    // The bug report window, when a disc is ready.
    void ShowBugReport();
    void ConnectDrives();
    void BuildOnlineServices();
    void ConnectOnlineServices();
    void StartOnlineServices();
    void UpdateAnswered(const UpdateAnswer& answer, bool manual);
    // The selected recorder's name and device name, from the drive box.
    void TakeRecorderNames();
    void FirstShow();
    void RefreshStatus();
    void RefreshTotals();
    bool ConfirmCloseDuringJob();
    void StoreWindowGeometry();
    void CloseHandler();
    std::vector<ScreenArea> Screens() const;

    // ICommandTargets
    bool JobRunning() const override { return m_job.Busy(); }
    void SetBusyCursor(bool busy) override;
    void LoadProjectFile(const QString& path) override;
    void RestoreAndShow() override;
    void EraseDisc() override;
    void ShowDiscInfo() override;
    void DeleteAll() override;
    bool BurnAudioEnabled() const override;
    void ShowBurnModeChoice() override;
    void BurnData() override;
    void BurnImage(const QString& imagePath) override;
    void OpenFlyWindow() override;

    MainWindowDependencies m_dependencies;
    AppFolders m_folders;
    SettingsRecord m_settings;
    ConfigTable m_config;
    Languages m_languages;
    ServiceSignals m_signals;
    ServiceAddresses m_addresses;
    JobState m_job;
    std::unique_ptr<IUserDialogs> m_ownDialogs;
    IUserDialogs* m_dialogs;
    std::unique_ptr<IUrlOpener> m_ownUrlOpener;
    IUrlOpener* m_urlOpener;
    std::unique_ptr<IPowerOff> m_ownPowerOff;
    IPowerOff* m_powerOff;
    // The sink is declared before the recorders: their destructors join workers that may
    // still post to it.
    QtEventSink m_sink;
    std::unique_ptr<recorder::TVrexBurnerPro> m_vrexBurner;
    std::unique_ptr<audio::TCueBurner> m_cueBurner;
    std::unique_ptr<ICompilationSource> m_compilation;
    std::unique_ptr<conversion::WavTempFolder> m_wavFolder;
    // Wave folders of this run that the settings replaced; their files go at close too.
    std::vector<std::unique_ptr<conversion::WavTempFolder>> m_previousWavFolders;
    QPointer<TFormSettings> m_settingsWindow;
    std::unique_ptr<CommandTextHandler> m_commandHandler;
    // Both use the recorders and the boxes: they go before either.
    std::unique_ptr<TDriveController> m_drives;
    std::unique_ptr<TTranslationMailer> m_mailer;
    std::unique_ptr<TEraseFlow> m_erase;
    std::unique_ptr<TConnectivity> m_connectivity;
    std::unique_ptr<TUpdateCheck> m_updateCheck;
    bool m_manualUpdateCheck = false;

    MainActions* m_actions = nullptr;
    std::unique_ptr<MainToolbar> m_toolbar;
    QToolBar* m_toolbarWidget = nullptr;
    CommandPanel* m_commandPanel = nullptr;
    QStackedWidget* m_compilationArea = nullptr;
    GettingStartedPanel* m_gettingStarted = nullptr;
    QWidget* m_compilationView = nullptr;
    QWidget* m_discSpacePanel = nullptr;
    quillmere::CompilationArea* m_compilationPart = nullptr;
    // The compilation's own actions behind the menu and toolbar actions they serve.
    std::array<QAction*, kActionCount> m_compilationActions{};
    QWidget* m_logPanel = nullptr;
    TOnlinePanel* m_onlinePanel = nullptr;
    SafeTextBrowser* m_logView = nullptr;
    MainLog* m_log = nullptr;
    QMenu* m_trayMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_versionEntry = nullptr;
    std::array<QMenu*, 5> m_menus{};
    TrayController* m_tray = nullptr;
    std::array<QLabel*, 3> m_statusPanels{};

    QString m_recorderDescription;
    QString m_recorderLetter;
    QStringList m_pendingCommandTexts; // arrived before the first show was done
    int m_batchFiles = 0;
    int m_batchFolders = 0;
    int m_batchAllFiles = 0; // the files of the compilation, for a batch of a job
    bool m_batchForJob = false;
    bool m_batchRunning = false;
    std::unique_ptr<BusyCursor> m_busyCursor;
    bool m_firstStart = false;
    bool m_started = false;
    bool m_firstShowDone = false;
    bool m_closeWhenJobEnds = false;
    bool m_closeHandled = false;
    bool m_audioRecorderAvailable = false;
};

} // namespace quillmere

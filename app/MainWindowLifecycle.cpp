// The main window's start-up, first show and close.

#include "windows/CompilationArea.h"
#include "windows/CompilationView.h"
#include "BusyCursor.h"
#include "CompilationSource.h"
#include "FirstStartLanguage.h"
#include "FolderCleaning.h"
#include "MainLog.h"
#include "ProgramFolders.h"
#include "TrayIcon.h"
#include "UserDialogs.h"
#include "audio/CueBurner.h"
#include "audio/conversion/DecoderSupport.h"
#include "flows/DriveController.h"
#include "flows/MediaChangeWatcher.h"
#include "drive/AspiInterface.h"
#include "recorder/VrexBurnerPro.h"
#include "windows/CommandPanel.h"
#include "windows/GettingStartedPanel.h"
#include "net/Connectivity.h"
#include "windows/MainWindow.h"
#include "windows/OnlinePanel.h"
#include "windows/CompilationArea.h"
#include "windows/CompilationView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>

namespace quillmere {
namespace {

// The built-in languages that are not in the languages folder yet are written there, so that
// they can be chosen and edited like any other language file.
void InstallBuiltInLanguages(const std::filesystem::path& folder)
{
    for (const QString& name : BuiltInLanguageNames()) {
        const std::filesystem::path path = LanguageFilePath(folder, name);
        std::error_code error;
        if (std::filesystem::exists(path, error))
            continue;
        QFile file(QString::fromStdString(path.string()));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.write(BuiltInLanguageFile(name));
    }
}

QString ErrorText(const Languages& languages, const std::string& message)
{
    return languages.GetLangTextWith(11, 42, {{QStringLiteral("<#error>"),
                                               QString::fromStdString(message)}});
}

} // namespace

void TFormMasterKVX::Start()
{
    if (m_started)
        return;
    m_started = true;

    const Status created = CreateProgramFolders(m_folders);
    InstallBuiltInLanguages(m_folders.languagesFolder);

    ReadRetryPolicy policy;
    policy.betweenAttempts = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    StartupConfig startup = LoadConfigAtStartup(m_folders.configFile, policy);
    m_config = std::move(startup.table);
    m_firstStart = startup.firstStart;

    ApplyEnvironment environment;
    environment.screens = Screens();
    environment.currentGeometry = {y(), x(), height(), width()};
    environment.defaultWavFolder = m_folders.wavFolder;
    m_settings = ApplyConfig(m_config, environment);
    if (m_dependencies.aspiLibraryPath.empty())
        m_dependencies.aspiLibraryPath = m_settings.AspiLibraryPath.toStdString();
    m_compilationPart->View().RestoreHeaderLayout(m_settings.QueueHeaderLayout);
    m_addresses = ReadServiceAddresses(m_config);
    m_log->SetHelpBase(m_addresses.help);

    std::optional<WindowGeometry> saved;
    if (m_config.ReadOptionalIntSetting(QStringLiteral("0.0")))
        saved = WindowGeometry{m_settings.WindowTop, m_settings.WindowLeft,
                               m_settings.WindowHeight, m_settings.WindowWidth};
    const WindowGeometry placed = PlaceMainWindow(saved, environment.screens);
    if (placed.width > 0 && placed.height > 0)
        setGeometry(placed.left, placed.top, std::max(placed.width, minimumWidth()),
                    std::max(placed.height, minimumHeight()));

    m_languages.ChangeLanguage(m_settings.Language, false, m_folders.languagesFolder,
                               m_settings.Language, {});
    ApplyCaptions();
    ApplyShowLog();

    if (!created.Ok())
        AddLog(ErrorText(m_languages, created.GetError().message), false, true);
    if (m_firstStart && !startup.loadStatus.Ok() &&
        std::filesystem::exists(m_folders.configFile.string() + ".unreadable"))
        AddLog(ErrorText(m_languages, startup.loadStatus.GetError().message), false, true);
    if (m_firstStart && !startup.saveStatus.Ok())
        AddLog(ErrorText(m_languages, startup.saveStatus.GetError().message), false, true);

    if (!m_settings.AspiInternalFirst &&
        !drive::OpenAspiLibrary(drive::DefaultAspiLibraryPath(m_dependencies.aspiLibraryPath))) {
        AddLog(m_languages.GetLangText(11, 71), false, true);
        AddHelpLink(QStringLiteral("externalaspinotfound"), 0);
    }
    const std::vector<std::string> missing = conversion::MissingFormatSupport();
    if (!missing.empty()) {
        std::string joined;
        for (const std::string& format : missing)
            joined += (joined.empty() ? "" : ", ") + format;
        AddLog(ErrorText(m_languages, joined), false, true);
        AddHelpLink(QStringLiteral("wmadllnotfound"), 2);
    }

    m_commandPanel->CloseDisc()->setChecked(m_settings.CloseDisc);
    m_commandPanel->QuickErase()->setChecked(m_settings.QuickErase);
    m_commandPanel->VolumeName()->setText(m_settings.VolumeName);
    SetTrayStatus(m_languages.GetLangText(10, 0));

    if (m_firstStart) {
        ChooseFirstLanguage(*this);
        const Answer update = m_dialogs->ShowMessage(this, MessageKind::Question,
                                                     m_languages.GetLangText(0, 3),
                                                     m_languages.GetLangText(1, 8));
        m_settings.AutoUpdate = update == Answer::Yes;
    }
    StartOnlineServices();

    m_wavFolder = std::make_unique<conversion::WavTempFolder>(
        m_settings.WavTempFolder.isEmpty() ? m_folders.wavFolder
                                           : std::filesystem::path(m_settings.WavTempFolder.toStdString()));
    m_commandHandler = std::make_unique<CommandTextHandler>(
        static_cast<ICommandTargets&>(*this), m_dependencies.parameters, m_folders.queueFolder);

    show();
    raise();

    HandleCommandText(m_dependencies.parameters.join(u' ').trimmed());

    // Only the program's own folders are swept: its temp folder, and leftovers of earlier runs
    // in its own wave folder (never a wave folder the user chose).
    CleanOwnFolder(m_folders, m_folders.tempFolder, "");
    CleanOwnFolder(m_folders, m_folders.wavFolder, ".wav");

    if (m_compilation->IsEmpty())
        m_compilationArea->setCurrentWidget(m_gettingStarted);
}

void TFormMasterKVX::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_started && !m_firstShowDone)
        FirstShow();
}

void TFormMasterKVX::FirstShow()
{
    m_firstShowDone = true;
    RefreshTotals();
    RefreshActionStates(false);

    if (!m_settings.DonationAsked && m_settings.DataBurnCount + m_settings.AudioBurnCount > 4 &&
        !m_addresses.donation.isEmpty()) {
        if (m_dialogs->ShowMessage(this, MessageKind::Question, m_languages.GetLangText(0, 3),
                                   m_languages.GetLangText(0, 2)) == Answer::Yes) {
            OpenUrl(m_addresses.donation, false);
            showMinimized();
        }
        m_settings.DonationAsked = true;
    }

    ArrangeToolbar();
    m_log->Flush();

    // The drive layer is opened once for the whole run; both recorders on the drive shown.
    m_drives->SetUpDataRecorder();
    m_drives->ApplyDataSettings();
    m_drives->SetUpAudioRecorder();
    m_drives->ApplyAudioSettings();
    TakeRecorderNames();
    UpdateCaption();
    if (!m_recorderDescription.isEmpty())
        AddLog(m_recorderDescription + QStringLiteral(" - ") + m_recorderLetter + u':', false,
               true);
    AddLog(m_languages.GetLangText(11, 0), false, true);
    RefreshActionStates(false);

    m_drives->StartMediaChangeWatch(VirtualRecorderFolder());
    m_onlinePanel->LoadOnlinePanel();

    const QStringList pending = std::exchange(m_pendingCommandTexts, {});
    for (const QString& text : pending)
        HandleCommandText(text);
}

void TFormMasterKVX::HandleCommandText(const QString& text)
{
    // Texts that arrive before the window is ready wait for it; the own command line is
    // handled by Start after the first show.
    if (!m_firstShowDone || !m_commandHandler) {
        m_pendingCommandTexts << text;
        return;
    }
    try {
        m_commandHandler->HandleCommandText(text);
    } catch (...) {
    }
    RefreshTotals();
}

bool TFormMasterKVX::ConfirmCloseDuringJob()
{
    QString question;
    switch (m_job.Kind()) {
    case JobKind::Erase:
        question = m_languages.GetLangText(12, 21);
        break;
    case JobKind::AudioConversion:
        question = m_languages.GetLangText(12, 22);
        break;
    case JobKind::AudioRecording:
        question = m_languages.GetLangText(12, 27);
        break;
    case JobKind::Verification:
        question = m_languages.GetLangText(12, 34);
        break;
    default:
        question = m_languages.GetLangText(12, 9);
        break;
    }
    if (m_dialogs->ShowMessage(this, MessageKind::Question, m_languages.GetLangText(0, 3),
                               question) != Answer::Yes)
        return false;
    m_closeWhenJobEnds = true;
    const JobKind kind = m_job.Kind();
    m_job.RequestAbort();
    if (kind == JobKind::AudioRecording)
        m_cueBurner->AbortWrite();
    else if (kind != JobKind::AudioConversion)
        m_vrexBurner->Abort();
    return true;
}

void TFormMasterKVX::closeEvent(QCloseEvent* event)
{
    if (m_job.Busy()) {
        // A recording cut off ruins a write-once disc: ask first, and close only once the job
        // has ended after its abort.
        if (!m_closeWhenJobEnds)
            ConfirmCloseDuringJob();
        event->ignore();
        return;
    }
    CloseHandler();
    event->accept();
}

void TFormMasterKVX::StoreWindowGeometry()
{
    if (isMinimized() || isMaximized() || !m_firstShowDone)
        return;
    const QRect frame = geometry();
    m_settings.WindowTop = frame.top();
    m_settings.WindowLeft = frame.left();
    m_settings.WindowHeight = frame.height();
    m_settings.WindowWidth = frame.width();
}

void TFormMasterKVX::CloseHandler()
{
    if (m_closeHandled)
        return;
    m_closeHandled = true;
    try {
        m_connectivity->Checker().Shutdown();
        m_onlinePanel->Suspend();
        StoreWindowGeometry();
        const Status saved = SaveConfig();
        if (!saved.Ok())
            m_dialogs->ShowMessage(this, MessageKind::Error, m_languages.GetLangText(0, 3),
                                   ErrorText(m_languages, saved.GetError().message));
        CleanOwnFolder(m_folders, m_folders.tempFolder, "");
        if (m_wavFolder)
            m_wavFolder->DeleteCreatedFiles();
        for (const auto& previous : m_previousWavFolders)
            previous->DeleteCreatedFiles();
        m_tray->SetTrayNumber(-2, Qt::black);
    } catch (...) {
    }
}

} // namespace quillmere

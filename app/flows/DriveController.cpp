#include "flows/DriveController.h"

#include "DriveLetter.h"
#include "DriveProblems.h"
#include "JobState.h"
#include "MainWindowServices.h"
#include "UserDialogs.h"
#include "audio/CueBurner.h"
#include "core/Languages.h"
#include "drive/AspiInterface.h"
#include "drive/DriveLayerSetup.h"
#include "flows/MediaChangeWatcher.h"
#include "flows/MediumReadiness.h"
#include "flows/SpeedList.h"
#include "recorder/VrexBurnerPro.h"
#include "windows/DiscInfoWindow.h"
#include "windows/DriveComboBox.h"
#include "windows/SessionsWindow.h"

#include <QCoreApplication>

namespace quillmere {

namespace {

// The virtual recorder answers the drive-letter query with "V".
constexpr char kVirtualRecorderLetter[] = "V";

} // namespace

TDriveController::TDriveController(IMainWindowServices& services, QComboBox& driveBox,
                                   TDriveComboBox& speedBox, QObject* parent)
    : QObject(parent), m_services(services), m_driveBox(driveBox), m_speedBox(speedBox)
{
    connect(&m_driveBox, &QComboBox::activated, this, &TDriveController::DriveBoxActivated);
    connect(&m_speedBox, &QComboBox::activated, this, &TDriveController::SpeedBoxActivated);
    connect(&m_speedBox, &TDriveComboBox::aboutToShowPopup, this,
            &TDriveController::BuildSpeedList);
    connect(&m_services.Job(), &JobState::busyChanged, this, &TDriveController::BusyChanged);
    connect(&m_services.Signals(), &ServiceSignals::languageChanged, this,
            &TDriveController::LoadCaptions);
    BusyChanged(m_services.Job().Busy());
    LoadCaptions();
}

void TDriveController::LoadCaptions()
{
    // Screen readers name the boxes after the labels the main window shows beside them.
    m_driveBox.setAccessibleName(m_services.Langs().GetLangText(8, 2));
    m_speedBox.setAccessibleName(m_services.Langs().GetLangText(20, 2));
}

TDriveController::~TDriveController()
{
    delete m_discInfo.data();
}

// ---- set-up

void TDriveController::SetUpDataRecorder()
{
    auto& burner = m_services.VrexBurner();
    auto& settings = m_services.Settings();
    drive::DriveLayerChoice choice;
    choice.internalFirst = settings.AspiInternalFirst;
    choice.libraryPath = m_aspiLibraryPath.toStdString();
    const drive::DriveLayerOutcome outcome = drive::OpenDriveLayer(burner.Device(), choice);
    for (const QString& text : DriveProblemTexts(outcome.problems, m_services.Langs()))
        m_services.AddLog(text, false, true);
    if (outcome.recorderFound) {
        if (burner.Device().PassThroughMode)
            m_services.AddLog(QStringLiteral("Internal ASPI for DATA"), false, true);
        else
            m_services.AddLog(QStringLiteral("External ASPI for DATA V.") +
                                  QString::fromStdString(burner.Device().BackendName()),
                              false, true);
    }

    // The descriptions stay as the drive layer gives them ("10:0:0,sr1: VENDOR PRODUCT REV"):
    // rewriting a character of them would break host numbers of two digits.
    {
        const QSignalBlocker blocker(m_driveBox);
        m_driveBox.clear();
        for (int i = 0; i < burner.GetDriveCount(); ++i)
            m_driveBox.addItem(QString::fromStdString(burner.GetDriveDescription(i)));
    }
    if (settings.RecorderIndex < 0 || settings.RecorderIndex >= m_driveBox.count())
        settings.RecorderIndex = 0;

    m_recorderSelected = SelectRecorderByEntry(m_driveBox.itemText(settings.RecorderIndex)) ||
                         SelectFirstRecorder();
    if (!m_recorderSelected)
        LogRecorderNotRecognized();
    SelectBoxItem(settings.RecorderIndex);
    emit discChanged();
    ResetSpeedList();
}

void TDriveController::SetUpAudioRecorder()
{
    auto& cue = m_services.CueBurner();
    const auto& device = m_services.VrexBurner().Device();
    // Both recorders must list the same drives: the audio recorder starts with the layer the
    // data recorder ended on.
    const bool internalFirst =
        device.Initialized ? device.PassThroughMode : m_services.Settings().AspiInternalFirst;
    const std::string library = m_aspiLibraryPath.toStdString();
    const bool opened = m_openAudioLayer ? m_openAudioLayer(cue, internalFirst)
                                         : cue.InitializeASPI(internalFirst, library);
    if (opened) {
        if (cue.UsesBuiltInEmulation())
            m_services.AddLog(QStringLiteral("Internal ASPI for AUDIO"), false, true);
        else
            m_services.AddLog(QStringLiteral("External ASPI for AUDIO V.") +
                                  QString::fromStdString(m_openAudioLayer
                                                             ? cue.AspiName()
                                                             : drive::DefaultAspiLibraryPath(library)),
                              false, true);
    }
    m_audioAvailable = SelectAudioRecorder(SelectedDisplayName());
    if (!m_audioAvailable && m_recorderSelected)
        m_services.AddLog(m_services.Langs().GetLangTextWith(
                              11, 61, {{QStringLiteral("<#device>"), SelectedDisplayName()}}),
                          false, true);
    emit audioRecorderChanged(m_audioAvailable);
}

bool TDriveController::SelectRecorderByEntry(const QString& entryText)
{
    auto& burner = m_services.VrexBurner();
    const QString letter = DriveLetterOf(entryText);
    if (letter.isEmpty())
        return false;
    for (int i = 0; i < burner.GetDriveCount(); ++i) {
        // Device names compare exactly: "sr1" and "SR1" are not the same drive.
        if (DriveLetterOf(QString::fromStdString(burner.GetDriveDescription(i))) != letter)
            continue;
        if (!burner.SelectDriveByLetter(letter.toStdString()))
            return false;
        m_services.Settings().RecorderIndex = i;
        return burner.IsRecorder();
    }
    return false;
}

bool TDriveController::SelectFirstRecorder()
{
    auto& burner = m_services.VrexBurner();
    for (int i = 0; i < burner.GetDriveCount(); ++i) {
        if (burner.SelectDrive(i) && burner.IsRecorder()) {
            m_services.Settings().RecorderIndex = i;
            return true;
        }
    }
    return false;
}

bool TDriveController::SelectAudioRecorder(const QString& entryText)
{
    auto& cue = m_services.CueBurner();
    const QString letter = DriveLetterOf(entryText);
    if (!letter.isEmpty()) {
        for (const std::string& line : cue.DeviceList()) {
            if (DriveLetterOf(QString::fromStdString(line)) == letter) {
                cue.SelectDevice(line);
                return !cue.DeviceID().empty();
            }
        }
    }
    // Never another drive than the one shown: readiness and capacity are checked there.
    cue.SelectDevice(std::string());
    return false;
}

// ---- settings into the recorders

bool TDriveController::ApplyDataSettings()
{
    if (m_services.Job().Busy())
        return false;
    auto& burner = m_services.VrexBurner();
    const auto& settings = m_services.Settings();
    burner.SetJolietFileSystem(settings.DataJoliet);
    burner.SetISO9660v1999FS(settings.DataISO9660v1999);
    burner.SetUDFBridge(settings.DataUDFBridge);
    burner.SetRockRidge(settings.DataRockRidge);
    burner.SetRationalRock(settings.DataRockRidge && settings.DataRationalRock);
    const int mediumType = burner.MediumType();
    burner.SetSpeeds(0, WriteSpeedKBps(settings.WriteSpeedX, SpeedScaleFor(mediumType).factor));
    burner.SetFinalizeDisc(settings.CloseDisc);
    burner.SetCacheSize(uint32_t(std::max(settings.DataCacheSizeMB, 0)));
    burner.SetReplaceFile(true);
    burner.SetBurnProof(settings.DataUnderrunProtection);
    m_appliedWriteSpeed = burner.GetCurrentWriteSpeed();
    m_appliedMediumType = mediumType;
    return true;
}

bool TDriveController::ApplyAudioSettings()
{
    if (m_services.Job().Busy())
        return false;
    auto& cue = m_services.CueBurner();
    const auto& settings = m_services.Settings();
    cue.ReadSpeed = 0;
    cue.SetWriteSpeed(WriteSpeedKBps(settings.WriteSpeedX, SpeedScaleFor(drive::MediaCdR).factor));
    cue.SetCacheSize(int64_t(std::max(settings.AudioCacheSizeMB, 0)) * 1048576);
    cue.UnderrunProtection = settings.AudioUnderrunProtection;
    cue.PerformOPC = settings.AudioPerformOPC;
    cue.WriteMethod =
        settings.AudioWriteMethod == 0 ? audio::TWriteMethod::wmDAO : audio::TWriteMethod::wmTAO;
    cue.FinalizeDisc = settings.CloseDisc;
    return true;
}

// ---- the drive box

void TDriveController::DriveBoxActivated(int index)
{
    auto& settings = m_services.Settings();
    if (m_services.Job().Busy() || index < 0) {
        SelectBoxItem(settings.RecorderIndex);
        return;
    }
    settings.RecorderIndex = index;
    m_recorderSelected =
        SelectRecorderByEntry(m_driveBox.itemText(index)) || SelectFirstRecorder();
    if (!m_recorderSelected) {
        LogRecorderNotRecognized();
        return;
    }
    SelectBoxItem(settings.RecorderIndex);
    const bool audio = SelectAudioRecorder(SelectedDisplayName());
    if (!audio)
        m_services.AddLog(m_services.Langs().GetLangTextWith(
                              11, 61, {{QStringLiteral("<#device>"), SelectedDisplayName()}}),
                          false, true);
    if (audio != m_audioAvailable || !audio) {
        m_audioAvailable = audio;
        emit audioRecorderChanged(audio);
    }
    settings.WriteSpeedX = 0;
    emit driveChanged();
    m_services.AddLog(SelectedDisplayName() + QStringLiteral(" - ") + SelectedLetter() +
                          QStringLiteral(":"),
                      false, true);
    m_services.AddLog(m_services.Langs().GetLangText(11, 0), false, true);
    ApplyDataSettings();
    emit discChanged();
    ResetSpeedList();
}

void TDriveController::SelectBoxItem(int index)
{
    const QSignalBlocker blocker(m_driveBox);
    m_driveBox.setCurrentIndex(index < m_driveBox.count() ? index : -1);
}

void TDriveController::LogRecorderNotRecognized()
{
    m_services.AddLog(m_services.Langs().GetLangText(11, 69), false, true);
    m_services.AddHelpLink(QStringLiteral("unabletorecognizecdburner"), 0);
}

QString TDriveController::SelectedDisplayName() const
{
    if (m_driveBox.count() == 0)
        return {};
    const int index = m_services.Settings().RecorderIndex;
    return m_driveBox.itemText(index >= 0 && index < m_driveBox.count() ? index : 0);
}

QString TDriveController::SelectedLetter() const
{
    return DriveLetterOf(SelectedDisplayName());
}

// ---- the speed box

void TDriveController::ResetSpeedList()
{
    m_speedListBuilt = false;
    {
        const QSignalBlocker blocker(m_speedBox);
        m_speedBox.clear();
        m_speedBox.addItem(m_services.Langs().GetLangText(20, 5));
        m_speedBox.setCurrentIndex(0);
    }
    m_services.Settings().WriteSpeedX = 0;
}

void TDriveController::BuildSpeedList()
{
    if (m_speedListBuilt || m_services.Job().Busy())
        return;
    auto& burner = m_services.VrexBurner();
    const auto& languages = m_services.Langs();
    const QSignalBlocker blocker(m_speedBox);
    m_speedBox.clear();
    m_speedBox.addItem(languages.GetLangText(11, 74));
    m_speedBox.setCurrentIndex(0);
    m_services.AddLog(languages.GetLangText(11, 74), false, true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const uint16_t maximum = burner.CurrentMaxWriteSpeed();
    if (maximum == 0) {
        m_speedBox.clear();
        m_speedBox.addItem(languages.GetLangText(3, 45));
        m_speedBox.setCurrentIndex(0);
        return;
    }
    const SpeedScale scale = SpeedScaleFor(burner.MediumType());
    m_speedBox.clear();
    m_speedBox.addItem(languages.GetLangText(20, 5));
    m_speedBox.setCurrentIndex(0);
    if (!MediumIsReady(burner)) {
        m_services.AddLog(languages.GetLangText(11, 73), false, true);
        return;
    }

    const int wanted = m_services.Settings().WriteSpeedX;
    int selected = 0;
    // Drives round a request to a speed they support, so several requests may give one entry.
    for (int x = SpeedX(maximum, scale.factor); x >= 1; --x) {
        burner.SetSpeeds(0, WriteSpeedKBps(x, scale.factor));
        const uint16_t readBack = burner.GetCurrentWriteSpeed();
        const int granted = SpeedX(readBack, scale.factor);
        const QString text = SpeedEntryText(granted, readBack, scale.digitThreshold);
        int index = m_speedBox.findText(text);
        if (index < 0) {
            m_speedBox.addItem(text);
            index = m_speedBox.count() - 1;
        }
        if (wanted > 0 && granted == wanted)
            selected = index;
    }
    m_speedBox.setCurrentIndex(selected);
    m_speedListBuilt = true;
}

void TDriveController::SpeedBoxActivated(int index)
{
    m_services.Settings().WriteSpeedX = index <= 0 ? 0 : SpeedXFromEntry(m_speedBox.itemText(index));
}

// ---- eject, load, disc windows

bool TDriveController::RefuseWhileBusy()
{
    if (!m_services.Job().Busy())
        return false;
    m_services.AddLog(m_services.Langs().GetLangText(11, 60), false, true);
    return true;
}

bool TDriveController::Eject(bool log)
{
    if (RefuseWhileBusy())
        return false;
    auto& burner = m_services.VrexBurner();
    // The flush returns at once; a drive still writing its cache out answers the eject with
    // "not ready", so the eject waits until it is done.
    burner.FlushDriveCache();
    burner.WaitUntilReady();
    const bool ejected = burner.EjectMedium(false);
    if (log)
        m_services.AddLog(m_services.Langs().GetLangText(11, ejected ? 20 : 21), false, true);
    return ejected;
}

bool TDriveController::LoadTray(bool log)
{
    if (RefuseWhileBusy())
        return false;
    const bool loaded = m_services.VrexBurner().LoadMedium(false);
    if (log && loaded)
        m_services.AddLog(m_services.Langs().GetLangText(11, 22), false, true);
    return loaded;
}

bool TDriveController::EjectExecute()
{
    if (RefuseWhileBusy())
        return false;
    const bool ejected = Eject(true);
    emit discChanged();
    return ejected;
}

bool TDriveController::LoadTrayExecute()
{
    if (RefuseWhileBusy())
        return false;
    const bool loaded = LoadTray(true);
    emit discChanged();
    return loaded;
}

bool TDriveController::ShowDiscInfo()
{
    if (RefuseWhileBusy())
        return false;
    if (!m_discInfo)
        m_discInfo = new TFormDiscInfo(m_services);
    m_discInfo->LoadCaptions();
    m_discInfo->ResetDiscInfo();
    m_discInfo->RefreshDiscInfo();
    m_discInfo->show();
    m_discInfo->raise();
    m_discInfo->activateWindow();
    return true;
}

bool TDriveController::ShowSessions()
{
    if (RefuseWhileBusy())
        return false;
    if (m_services.VrexBurner().GetSessionCount() < 1) {
        m_services.Dialogs().ShowMessage(m_services.MainWidget(), MessageKind::Information,
                                         QString(), m_services.Langs().GetLangText(11, 100));
        return false;
    }
    TFormSessions window(m_services, m_services.MainWidget());
    connect(&window, &TFormSessions::sessionChosen, this,
            [this](int session) { m_sessionToImport = session; });
    window.exec();
    return true;
}

// ---- medium changes and jobs

void TDriveController::StartMediaChangeWatch(const QString& virtualRecorderFolder)
{
    if (!m_watcher) {
        m_watcher = new TMediaChangeWatcher(this);
        connect(m_watcher, &TMediaChangeWatcher::MediumChanged, this,
                &TDriveController::MediumChanged);
        m_watcher->WatchOpticalDrives();
    }
    if (!virtualRecorderFolder.isEmpty())
        m_watcher->WatchVirtualRecorder(virtualRecorderFolder,
                                        QLatin1String(kVirtualRecorderLetter));
}

void TDriveController::MediumChanged(const QString& deviceName)
{
    if (deviceName.isEmpty() || deviceName != SelectedLetter())
        return;
    if (m_services.Job().Busy()) {
        m_mediumChangePending = true;
        return;
    }
    RefreshMedium();
}

void TDriveController::RefreshMedium()
{
    m_mediumChangePending = false;
    if (m_discInfo && m_discInfo->isVisible()) {
        m_discInfo->ResetDiscInfo();
        m_discInfo->RefreshDiscInfo();
    }
    ResetSpeedList();
    emit discChanged();
}

void TDriveController::BusyChanged(bool busy)
{
    m_driveBox.setEnabled(!busy);
    m_speedBox.setEnabled(!busy);
    if (!busy && m_mediumChangePending)
        RefreshMedium();
}

} // namespace quillmere

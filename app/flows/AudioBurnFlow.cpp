#include "flows/AudioBurnFlow.h"

#include "CompilationSource.h"
#include "Confirmations.h"
#include "MainWindowServices.h"
#include "PowerOff.h"
#include "QtEventSink.h"
#include "UserDialogs.h"
#include "audio/AudioModule.h"
#include "audio/CueBurner.h"
#include "audio/CueSheetTracks.h"
#include "audio/DiscRoom.h"
#include "audio/conversion/CdTrackPath.h"
#include "core/AppFolders.h"
#include "core/Languages.h"
#include "core/TextHelpers.h"
#include "drive/MediaType.h"
#include "flows/DataJobDrive.h"
#include "flows/DriveHold.h"
#include "flows/WaveFolderChoice.h"
#include "recorder/DriveGuard.h"
#include "recorder/VrexBurnerPro.h"
#include "windows/BurnInProgress.h"
#include "windows/ShutDown.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <exception>

namespace quillmere {
namespace {

constexpr int64_t kAudioBytesPerSecond = 176400;
constexpr int64_t kAudioSectorBytes = 2352;
// Room kept free beside the converted files.
constexpr int64_t kTemporaryReserve = 10000000;
constexpr int kCueWriteDoneDelayMs = 100;
constexpr int kConversionPollMs = 250;
// How long Burn audio waits for durations the view is still computing.
constexpr int kDurationWaitMs = 120000;
constexpr int kMaximumTracks = 99;

PlaceholderList One(const char* name, const QString& value)
{
    return {{QString::fromLatin1(name), value}};
}

bool IsCdTrack(const QString& path)
{
    return conversion::ParseCdTrackPath(QFile::encodeName(path).toStdString()).has_value();
}

QString PathOf(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

conversion::NormalizeMode NormalizeModeOf(int setting)
{
    switch (setting) {
    case kAudioNormalizeAlbum:
        return conversion::NormalizeMode::Album;
    case kAudioNormalizeTrack:
        return conversion::NormalizeMode::Track;
    default:
        return conversion::NormalizeMode::Off;
    }
}

} // namespace

// What the recorder takes from the settings for an audio CD; the speed box's 1x is 176.46 KB/s.
void ApplyAudioJobSettings(audio::TCueBurner& burner, const SettingsRecord& settings)
{
    burner.ReadSpeed = 0;
    burner.SetWriteSpeed(settings.WriteSpeedX > 0
                             ? uint16_t(std::lround(settings.WriteSpeedX * 176.46))
                             : uint16_t(0));
    burner.SetCacheSize(int64_t(std::max(settings.AudioCacheSizeMB, 2)) * 1048576);
    burner.UnderrunProtection = settings.AudioUnderrunProtection;
    burner.PerformOPC = settings.AudioPerformOPC;
    burner.WriteMethod =
        settings.AudioWriteMethod == 1 ? audio::TWriteMethod::wmTAO : audio::TWriteMethod::wmDAO;
    burner.FinalizeDisc = settings.CloseDisc;
}

uint32_t PauseFrames(int pauseMs)
{
    if (pauseMs < 0)
        return 0;
    return uint32_t(std::trunc(double(pauseMs) / 1000.0 * 75.0));
}

AudioBurnFlow::AudioBurnFlow(IMainWindowServices& services, IDataJobDrive& drive,
                             AudioModule& module, QObject* parent)
    : QObject(parent), m_services(services), m_drive(drive), m_module(module)
{
    m_cueWriteDoneTimer.setSingleShot(true);
    m_cueWriteDoneTimer.setInterval(kCueWriteDoneDelayMs);
    connect(&m_cueWriteDoneTimer, &QTimer::timeout, this, &AudioBurnFlow::CueWriteDone);
    m_progressTimer.setInterval(kConversionPollMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &AudioBurnFlow::ShowConversionProgress);
    SetPowerOff(nullptr);
    m_startShutDown = [this] {
        TFormShutDown::Start(m_services, *m_powerOff, [this] {
            if (QWidget* main = m_services.MainWidget())
                main->close();
        });
    };
}

AudioBurnFlow::~AudioBurnFlow()
{
    // Only a recording of this flow makes the recorder call back into it; the recorder itself may
    // be gone already when the main window closes.
    if (m_audioRecordingRunning) {
        audio::TCueBurner& burner = m_services.CueBurner();
        burner.AbortWrite();
        burner.WaitForRecording();
        burner.OnWriteDone = nullptr;
    }
}

void AudioBurnFlow::SetPowerOff(IPowerOff* powerOff)
{
    if (!powerOff) {
        if (!m_ownPowerOff)
            m_ownPowerOff = std::make_unique<LogindPowerOff>();
        powerOff = m_ownPowerOff.get();
    }
    m_powerOff = powerOff;
}

void AudioBurnFlow::Log(const QString& text)
{
    m_services.AddLog(text, false, true);
}

AudioBurnFlow::Totals AudioBurnFlow::ReadCompilation() const
{
    Totals totals;
    m_services.Compilation().ForEachNode([&totals](const CompilationNode& node) {
        ++totals.nodes;
        if (node.data->IsFolder) {
            ++totals.folders;
            return;
        }
        if (audio::HasCueSheetExtension(QFile::encodeName(node.data->Path).toStdString())) {
            totals.sheets << node.data->Path;
            return;
        }
        if (!node.data->IsAudio || node.data->Duration < 0) {
            ++totals.nonAudio;
            return;
        }
        totals.seconds += node.data->Duration;
        totals.sources << node.data->Path;
    });
    return totals;
}

bool AudioBurnFlow::ReadDiscSheet(const Totals& totals)
{
    const Languages& texts = m_services.Langs();
    QString refusal;
    if (totals.sheets.size() > 1 || !totals.sources.isEmpty()) {
        refusal = texts.GetLangText(11, 176);
    } else {
        const QString& path = totals.sheets.front();
        auto read = audio::ReadCueSheet(QFile::encodeName(path).toStdString());
        if (!read) {
            refusal = texts.GetLangTextWith(
                11, 42, One("<#error>", QString::fromStdString(read.GetError().message)));
        } else {
            for (const audio::CueSheetSource& file : read->files)
                for (const audio::CueSheetTrack& track : file.tracks)
                    if (file.type == "BINARY" || !track.IsAudio())
                        refusal = texts.GetLangTextWith(11, 177, One("<#value>", path));
        }
        if (refusal.isEmpty()) {
            m_sheet = std::move(*read);
            m_sources.clear();
            for (const audio::CueSheetSource& file : m_sheet->files)
                m_sources << PathOf(file.path);
        }
    }
    if (refusal.isEmpty())
        return true;
    Log(refusal);
    m_services.Dialogs().ShowMessage(m_services.MainWidget(), MessageKind::Error,
                                     texts.GetLangText(17, 6), refusal);
    return false;
}

int AudioBurnFlow::TrackCount() const
{
    return m_sheet ? int(m_sheet->TrackCount()) : int(m_sources.size());
}

// A writable CD-R or CD-RW; otherwise the reason is logged (and shown when asked). With
// closeLeftOpen (only while the job holds the drive: the session may be another job's that is
// still writing) a last session an interrupted recording left open is closed first.
bool AudioBurnFlow::MediumIsAudioWritable(bool showMessage, bool closeLeftOpen)
{
    const Languages& texts = m_services.Langs();
    audio::TCueBurner& burner = m_services.CueBurner();
    const uint8_t medium = burner.GetDiscType();
    using Closing = drive::OpenSessionOutcome::Result;
    const bool audioMedium = medium == audio::dtCdR || medium == audio::dtCdRw;
    const drive::OpenSessionOutcome leftOpen = audioMedium && closeLeftOpen
                                                   ? burner.CloseIncompleteSession()
                                                   : drive::OpenSessionOutcome{};
    QString refusal;
    if (!audioMedium) {
        refusal = texts.GetLangText(11, 53);
        Log(refusal);
    } else if (leftOpen.result == Closing::NotClosed) {
        refusal = texts.GetLangTextWith(11, 194,
                                        One("<#error>", QString::fromStdString(leftOpen.Reason())));
        Log(refusal);
    } else if (!burner.IsDiscWritable() && leftOpen.result == Closing::Closed) {
        // A session cut off before its lead-out closes the disc when it is closed.
        refusal = texts.GetLangText(11, 195);
        Log(refusal);
    } else if (!burner.IsDiscWritable()) {
        refusal = texts.GetLangText(11, 51);
        Log(refusal);
        if (burner.IsDiscErasable()) {
            Log(texts.GetLangText(11, 52));
            refusal += QLatin1Char('\n') + texts.GetLangText(11, 52);
        }
    } else {
        if (leftOpen.result == Closing::Closed)
            Log(texts.GetLangText(11, 193));
        const int onDisc = audio::TracksOnDisc(burner);
        if (onDisc > 0 && burner.WriteMethod == audio::TWriteMethod::wmDAO)
            refusal = texts.GetLangTextWith(11, 162, One("<#value>", QString::number(onDisc)));
        else if (onDisc + TrackCount() > kMaximumTracks)
            refusal = texts.GetLangTextWith(
                11, 163, One("<#value>", QString::number(onDisc + TrackCount())));
        if (!refusal.isEmpty())
            Log(refusal);
    }
    if (refusal.isEmpty())
        return true;
    if (showMessage)
        m_services.Dialogs().ShowMessage(m_services.MainWidget(), MessageKind::Error,
                                         texts.GetLangText(17, 6), refusal);
    return false;
}

bool AudioBurnFlow::AskOverburn(int64_t needed, int64_t capacity)
{
    const Languages& texts = m_services.Langs();
    const QString noRoom = texts.GetLangText(11, 34);
    const QString files = texts.GetLangTextWith(11, 35, DurationTexts(double(needed) / kAudioBytesPerSecond));
    const QString free = texts.GetLangTextWith(11, 36, DurationTexts(double(capacity) / kAudioBytesPerSecond));
    Log(noRoom);
    Log(files);
    Log(free);
    const QString question = noRoom + QLatin1Char('\n') + files + QLatin1Char('\n') + free +
                             QLatin1Char('\n') + texts.GetLangText(11, 75);
    if (m_services.Dialogs().ShowMessage(m_services.MainWidget(), MessageKind::Question,
                                         texts.GetLangText(17, 6), question) != Answer::Yes)
        return false;
    Log(texts.GetLangText(11, 76));
    return true;
}

void AudioBurnFlow::BurnAudio()
{
    if (m_services.Job().Busy())
        return;
    const Languages& texts = m_services.Langs();
    SettingsRecord& settings = m_services.Settings();
    IUserDialogs& dialogs = m_services.Dialogs();
    QWidget* parent = m_services.MainWidget();
    try {
        m_drive.ApplyDataSettings();
        ApplyAudioJobSettings(m_services.CueBurner(), settings);
        if (!m_drive.EnsureMediumReady())
            return;
        // Durations still being computed would leave their files out.
        m_module.WaitForDurations(kDurationWaitMs);
        Totals totals = ReadCompilation();
        m_sources = totals.sources;
        m_folders = totals.folders;
        m_sheet.reset();
        if (!totals.sheets.isEmpty()) {
            if (!ReadDiscSheet(totals))
                return;
            // The disc as the sheet lays it out, its pauses included.
            m_services.CueBurner().WriteMethod = audio::TWriteMethod::wmDAO;
            totals.seconds = 0;
            for (const QString& source : m_sources)
                totals.seconds += std::max(m_module.AudioDuration(source), 0.0);
            for (const audio::CueSheetSource& file : m_sheet->files)
                for (const audio::CueSheetTrack& track : file.tracks)
                    totals.seconds += double(track.pregap + track.postgap) / 75.0;
        }
        if (m_sources.isEmpty()) {
            m_services.ShowMain();
            Log(texts.GetLangText(11, 54));
            return;
        }
        // Told before anything is converted; checked again before writing.
        if (!MediumIsAudioWritable(true, false))
            return;

        const int64_t needed = int64_t((totals.seconds + 2) * kAudioBytesPerSecond);
        const QString folder = ChooseWaveFolder(
            WaveFolderCandidates(settings.WavTempFolder, m_services.Folders()),
            needed + kTemporaryReserve);
        if (folder.isEmpty()) {
            const QString text = texts.GetLangText(11, 37);
            Log(text);
            dialogs.ShowMessage(parent, MessageKind::Error, texts.GetLangText(17, 6), text);
            m_services.AddHelpLink(QStringLiteral("insufficenttemporarywavspace"), 2);
            return;
        }
        if (settings.WavTempFolder != folder) {
            settings.WavTempFolder = folder;
            emit m_services.Signals().settingsChanged();
        }
        m_module.SetWaveFolder(folder);

        auto declined = [this] { m_services.SetTrayNumber(-1, QColor()); };
        if (totals.nonAudio > 0 &&
            !ConfirmAction(dialogs, parent, texts, settings.Confirmations[kConfirmAudioWithNonAudio],
                           kConfirmAudioWithNonAudio))
            return declined();
        PlaceholderList values = DurationTexts(double(needed) / kAudioBytesPerSecond);
        values.push_back({QStringLiteral("<#filesdirectories>"), QString::number(totals.nodes)});
        if (!ConfirmAction(dialogs, parent, texts, settings.Confirmations[kConfirmAudioBurn],
                           kConfirmAudioBurn, values))
            return declined();

        m_token = m_services.Job().Begin(JobKind::AudioConversion);
        if (!m_token)
            return;
        m_services.Job().Context().audioJob = true;
        // Nobody mounts, claims or sleeps the drive away while its CD is made. The audio
        // recorder works on the drive shown in the drive box, which the data recorder names.
        QString holdError;
        m_driveHold = HoldDriveForJob(
            m_services.VrexBurner(), QStringLiteral("Writing an audio CD"),
            [this](const QString& notice) { Log(notice); }, holdError);
        if (!holdError.isEmpty()) {
            Log(texts.GetLangTextWith(11, 42, One("<#error>", holdError)));
            return EndJob(false);
        }
        m_module.DeleteCreatedFiles();

        const int64_t freeFrames = audio::FreeFrames(m_services.CueBurner());
        const int64_t capacity = freeFrames < 0 ? -1 : freeFrames * kAudioSectorBytes;
        if (capacity >= 0 && needed > capacity && !AskOverburn(needed, capacity)) {
            EndJob(false);
            m_services.VrexBurner().EjectMedium(false);
            return;
        }
        StartConversion();
    } catch (const std::exception& error) {
        Log(texts.GetLangTextWith(11, 42, One("<#error>", QString::fromLocal8Bit(error.what()))));
        EndJob(false);
    }
}

void AudioBurnFlow::StartConversion()
{
    const Languages& texts = m_services.Langs();
    m_conversionRunning = true;
    m_conversionAborted = false;
    m_failed.clear();
    m_converted.clear();
    m_convertedTags.clear();
    m_writeError.clear();
    TFormBurnInProgress* window =
        TFormBurnInProgress::OpenProgressWindow(m_services, TProgressMode::Audio);
    connect(window, &TFormBurnInProgress::audioConversionAbortRequested, this, [this] {
        m_conversionAborted = true;
        m_module.AbortConversion();
    });
    QStringList present;
    for (const QString& source : m_sources)
        if (m_sheet || IsCdTrack(source) || QFileInfo(source).isFile())
            present << source; // a missing file of a CUE sheet fails its conversion
    m_sources = present;
    Log(texts.GetLangText(11, 99));
    if (m_sources.isEmpty()) {
        Log(texts.GetLangText(11, 54));
        return EndJob(false);
    }
    m_sourceIndex = 0;
    window->SetConversionFile(m_sources.front());
    // Normalising decodes every source twice: once to measure it, once to convert it.
    const int setting = m_services.Settings().AudioNormalize;
    m_normalize = NormalizeModeOf(setting);
    if (m_normalize != conversion::NormalizeMode::Off)
        Log(texts.GetLangTextWith(
            11, 187,
            One("<#value>", texts.GetLangText(11, setting == kAudioNormalizeAlbum ? 182 : 183))));
    window->SetConversionProgress(0, ConversionSteps());
    if (!m_module.StartConversion(
            m_sources, [this](const conversion::SourceEnd& end) { ConversionStep(end); },
            [this, token = m_token](const conversion::JobEnd& end) {
                if (m_services.Job().IsCurrent(token))
                    ConversionDone(end);
            },
            m_normalize)) {
        Log(texts.GetLangText(11, 46));
        return EndJob(false);
    }
    m_progressTimer.start();
}

void AudioBurnFlow::ShowConversionProgress()
{
    TFormBurnInProgress* window = TFormBurnInProgress::Current();
    const conversion::ConversionProgress* progress = m_module.Progress();
    if (!window || !progress)
        return;
    const int64_t index = int64_t(progress->sourceIndex.load());
    const bool measuring = progress->measuring.load();
    const uint64_t written = progress->bytesWritten.load();
    const uint64_t expected = progress->bytesExpected.load();
    const int64_t share =
        !measuring && expected > 0 ? int64_t(std::min<uint64_t>(99, written * 100 / expected)) : 0;
    window->SetConversionProgress(ConversionStepsBefore(index, measuring) + share,
                                  ConversionSteps());
    if (index < m_sources.size())
        window->SetConversionFile(m_sources[int(index)]);
}

// A hundred steps per source, and a hundred more for measuring it when normalising.
int64_t AudioBurnFlow::ConversionSteps() const
{
    const int64_t steps = int64_t(m_sources.size()) * 100;
    return m_normalize == conversion::NormalizeMode::Off ? steps : 2 * steps;
}

int64_t AudioBurnFlow::ConversionStepsBefore(int64_t index, bool measuring) const
{
    if (measuring || m_normalize == conversion::NormalizeMode::Off)
        return index * 100;
    return (int64_t(m_sources.size()) + index) * 100;
}

// The end of one source, on the GUI thread.
void AudioBurnFlow::ConversionStep(const conversion::SourceEnd& end)
{
    if (!m_token)
        return;
    const Languages& texts = m_services.Langs();
    const QString source = QString::fromStdString(end.source);
    if (end.Aborted()) {
        m_module.RemoveCreated(PathOf(end.wavPath)); // half a track is never recorded
        return;
    }
    ++m_sourceIndex;
    if (TFormBurnInProgress* window = TFormBurnInProgress::Current())
        window->SetConversionProgress(ConversionStepsBefore(m_sourceIndex, false),
                                      ConversionSteps());
    if (!end.Converted()) {
        const QString reason = QString::fromStdString(end.status.GetError().message);
        m_failed << QFileInfo(source).fileName() + QStringLiteral(" (") + reason + QLatin1Char(')');
        Log(texts.GetLangTextWith(11, 160, {{QStringLiteral("<#filename>"), source},
                                            {QStringLiteral("<#error>"), reason}}));
        return;
    }
    // The file the converter made (or the source itself when it is a CD-format WAVE): two
    // sources of the same name never share one.
    m_converted << PathOf(end.wavPath);
    conversion::AudioTags tags;
    if (!conversion::HasCdTrackExtension(end.source)) {
        if (auto read = conversion::ReadAudioTags(end.source))
            tags = *read;
    }
    if (!tags.isrc.empty() && !audio::IsIsrc(tags.isrc)) {
        Log(texts.GetLangTextWith(11, 192,
                                  {{QStringLiteral("<#value>"), QString::fromStdString(tags.isrc)},
                                   {QStringLiteral("<#filename>"), source}}));
        tags.isrc.clear();
    }
    m_convertedTags.push_back(tags);
    Log(texts.GetLangTextWith(12, 20, One("<#file>", QFileInfo(source).completeBaseName())));
    if (end.gain)
        Log(texts.GetLangTextWith(
            11, 188,
            {{QStringLiteral("<#file>"), QFileInfo(source).fileName()},
             {QStringLiteral("<#value>"),
              QString::asprintf("%+.1f", 20.0 * std::log10(*end.gain))}}));
}

void AudioBurnFlow::ConversionDone(const conversion::JobEnd& end)
{
    m_progressTimer.stop();
    m_conversionRunning = false;
    if (end.aborted || m_conversionAborted) {
        for (const conversion::SourceEnd& source : end.sources)
            if (source.Aborted())
                m_module.RemoveCreated(PathOf(source.wavPath));
        m_module.DeleteCreatedFiles();
        m_converted.clear();
        m_services.SetTrayStatus(m_services.Langs().GetLangText(10, 12));
        return EndJob(false);
    }
    // A CUE sheet's tracks lie in its files: without one of them it is not that disc.
    if (!m_failed.isEmpty() && (m_sheet || !AskToRecordWithoutFailed())) {
        if (m_sheet)
            Log(m_services.Langs().GetLangText(11, 178));
        m_module.DeleteCreatedFiles();
        return EndJob(false);
    }
    StartAudioRecording();
}

bool AudioBurnFlow::AskToRecordWithoutFailed()
{
    const Languages& texts = m_services.Langs();
    const QString question = texts.GetLangTextWith(
        11, 161, {{QStringLiteral("<#files>"), QString::number(m_failed.size())},
                  {QStringLiteral("<#filename>"), m_failed.join(QLatin1Char('\n'))}});
    QWidget* parent = TFormBurnInProgress::Current();
    if (!parent)
        parent = m_services.MainWidget();
    return m_services.Dialogs().ShowMessage(parent, MessageKind::Question, texts.GetLangText(17, 6),
                                            question) == Answer::Yes;
}

void AudioBurnFlow::ReportCdTextLimits(audio::TCueBurner& burner)
{
    const Languages& texts = m_services.Langs();
    if (!burner.CDCatalog.empty() && !audio::IsCatalogNumber(burner.CDCatalog))
        Log(texts.GetLangTextWith(11, 175, One("<#value>", QString::fromStdString(burner.CDCatalog))));
    // Track-at-once writes no CD-Text at all; the write method stays the one the user chose.
    if (burner.CdTextLostInTrackAtOnce()) {
        Log(burner.SupportsCdTextInSessionAtOnce() ? texts.GetLangText(11, 190)
                                                   : texts.GetLangText(11, 191));
        return;
    }
    if (!burner.WriteCdText)
        return;
    for (const std::string& text : burner.CdTextNotEncodable())
        Log(texts.GetLangTextWith(11, 174, One("<#value>", QString::fromStdString(text))));
}

// One track per converted file, its CD-Text from its source's tags.
bool AudioBurnFlow::LayOutFiles()
{
    const Languages& texts = m_services.Langs();
    audio::TCueBurner& burner = m_services.CueBurner();
    const uint32_t pause = PauseFrames(m_services.Settings().PauseBetweenTracksMs);
    for (const QString& wave : m_converted) {
        if (!burner.AddFile(QFile::encodeName(wave).toStdString(), audio::kFileCodeWave)) {
            Log(texts.GetLangTextWith(
                11, 42, One("<#error>", QString::fromStdString(burner.Layout().LastAddFileError()))));
            return false;
        }
        burner.AddTrack(0);
        burner.AddIndex(0, 0, 0);
        burner.SetPregap(pause);
        const size_t track = size_t(burner.Layout().TrackCount()) - 1;
        if (track < m_convertedTags.size()) {
            const conversion::AudioTags& tags = m_convertedTags[track];
            burner.SetTrackText(tags.title, tags.artist, tags.composer);
            burner.SetIsrc(tags.isrc);
        }
    }
    return true;
}

// The sheet's tracks behind each of its files, converted in its order.
bool AudioBurnFlow::LayOutSheet()
{
    const Languages& texts = m_services.Langs();
    audio::TCueBurner& burner = m_services.CueBurner();
    burner.SetRawSectors(false);
    for (int f = 0; f < int(m_converted.size()); ++f) {
        QString error;
        if (!burner.AddFile(QFile::encodeName(m_converted[f]).toStdString(), audio::kFileCodeWave))
            error = QString::fromStdString(burner.Layout().LastAddFileError());
        else
            error = QString::fromStdString(audio::AddCueSheetTracks(
                burner, m_sheet->files[size_t(f)], m_sheet->files[size_t(f)].path.string()));
        if (!error.isEmpty()) {
            Log(texts.GetLangTextWith(11, 42, One("<#error>", error)));
            return false;
        }
    }
    return true;
}

void AudioBurnFlow::StartAudioRecording()
{
    const Languages& texts = m_services.Langs();
    SettingsRecord& settings = m_services.Settings();
    audio::TCueBurner& burner = m_services.CueBurner();
    try {
        if (TFormBurnInProgress* window = TFormBurnInProgress::Current())
            window->StopPolling();
        if (m_converted.isEmpty()) {
            Log(texts.GetLangText(11, 54));
            return EndJob(false);
        }
        // The job holds the drive: the settings go in directly.
        ApplyAudioJobSettings(burner, settings);
        const QDateTime now = QDateTime::currentDateTime();
        const QString box = settings.VolumeName.trimmed();
        burner.CDTitle = ExpandAudioTags(box.isEmpty() ? settings.AudioTitleTemplate
                                                       : settings.VolumeName,
                                         settings, int(m_converted.size()), m_folders, now)
                             .toStdString();
        burner.CDSongWriter = settings.CDTextSongWriter.toStdString();
        burner.CDPerformer = settings.CDTextPerformer.toStdString();
        burner.CDCatalog = settings.CDTextCatalog.toStdString();
        if (m_sheet) {
            // What the sheet says of the disc comes first.
            burner.WriteMethod = audio::TWriteMethod::wmDAO;
            for (auto [field, value] : {std::pair{&burner.CDTitle, &m_sheet->title},
                                        std::pair{&burner.CDPerformer, &m_sheet->performer},
                                        std::pair{&burner.CDSongWriter, &m_sheet->songwriter},
                                        std::pair{&burner.CDCatalog, &m_sheet->catalog}})
                if (!value->empty())
                    *field = *value;
        }
        // The disc may have changed while the files were converted.
        m_sources = m_converted;
        if (!MediumIsAudioWritable(false, true))
            return EndJob(false);

        burner.ClearTracks();
        if (!(m_sheet ? LayOutSheet() : LayOutFiles())) {
            m_module.DeleteCreatedFiles();
            return EndJob(false);
        }
        ReportCdTextLimits(burner);

        m_services.Job().ChangeKind(m_token, JobKind::AudioRecording);
        m_audioRecordingRunning = true;
        const JobState::Token token = m_token;
        HandOverCueWriteDone(burner, m_services.EventSink(), [this, token](const std::string& error) {
            if (!m_services.Job().IsCurrent(token) || !m_audioRecordingRunning)
                return; // a late or second end of a job that has ended
            m_writeError = QString::fromStdString(error);
            m_cueWriteDoneTimer.start();
        });
        if (!burner.BurnCD()) {
            m_audioRecordingRunning = false;
            Log(texts.GetLangText(11, 46));
            const QString error = QString::fromStdString(burner.ErrorText());
            if (!error.isEmpty())
                Log(texts.GetLangTextWith(11, 42, One("<#error>", error)));
            m_module.DeleteCreatedFiles();
            return EndJob(false);
        }
        if (TFormBurnInProgress* window = TFormBurnInProgress::Current())
            window->BeginAudioWriting(burner.TotalBytes());
        m_services.SetTrayNumber(-1, QColor());
        Log(texts.GetLangText(11, 47));
        Log(texts.GetLangTextWith(11, 48, DurationTexts(double(burner.TotalBytes()) / kAudioBytesPerSecond)));
        Log(texts.GetLangTextWith(11, 49, One("<#device>", m_drive.SelectedDisplayName())));
        const uint8_t medium = burner.GetDiscType() == audio::dtCdRw ? drive::MediaCdRw : drive::MediaCdR;
        const double speed = burner.WriteSpeed() > 0 ? burner.WriteSpeed() / 176.4
                                                     : m_services.VrexBurner().GetCurrentWriteSpeed() / 176.4;
        Log(texts.GetLangTextWith(11, 50, {{QStringLiteral("<#medium>"), MediumTypeName(medium)},
                                           {QStringLiteral("<#speed>"), QString::number(speed, 'f', 1)}}));
    } catch (const std::exception& error) {
        Log(texts.GetLangTextWith(11, 42, One("<#error>", QString::fromLocal8Bit(error.what()))));
        if (!m_audioRecordingRunning) {
            m_module.DeleteCreatedFiles();
            EndJob(false);
        }
    }
}

void AudioBurnFlow::CueWriteDone()
{
    if (!m_token)
        return;
    const Languages& texts = m_services.Langs();
    SettingsRecord& settings = m_services.Settings();
    audio::TCueBurner& burner = m_services.CueBurner();
    burner.WaitForRecording();
    m_audioRecordingRunning = false;
    m_module.DeleteCreatedFiles();
    if (!m_writeError.isEmpty()) {
        TFormBurnInProgress::CloseProgressWindow();
        m_services.SetTrayNumber(-1, QColor());
        m_services.ShowMain();
        Log(texts.GetLangTextWith(11, 56, One("<#error>", m_writeError)));
        m_services.AddHelpLink(m_writeError, 2);
        m_services.SetTrayStatus(texts.GetLangText(10, 16));
        return EndJob(false);
    }
    ++settings.AudioVolumeIncrement;
    ++settings.AudioBurnCount;
    settings.LastMediumClass = 1;
    const JobContext context = m_services.Job().Context();
    TFormBurnInProgress::CloseProgressWindow();
    m_services.SetTrayNumber(-1, QColor());
    Log(texts.GetLangText(11, 57));
    m_services.SetTrayStatus(texts.GetLangText(10, 15));
    emit m_services.Signals().settingsChanged();
    m_driveHold.reset(); // an open device keeps the tray locked
    if (context.ejectAfterwards)
        m_services.VrexBurner().EjectMedium(false);
    if (!context.shutDownAfterwards)
        m_services.ShowMain();
    EndJob(true);
    if (context.shutDownAfterwards && m_startShutDown)
        m_startShutDown();
}

// Every way out of a job: the progress window closed, the main window back, no flag left set.
void AudioBurnFlow::EndJob(bool succeeded)
{
    m_progressTimer.stop();
    m_cueWriteDoneTimer.stop();
    if (m_conversionRunning) {
        m_module.AbortConversion();
        m_conversionRunning = false;
    }
    m_conversionAborted = false;
    m_audioRecordingRunning = false;
    TFormBurnInProgress::CloseProgressWindow();
    m_services.SetTrayNumber(-1, QColor());
    if (!succeeded)
        m_services.ShowMain();
    m_driveHold.reset();
    if (m_token) {
        m_services.Job().End(m_token);
        m_token = 0;
        emit jobEnded(succeeded);
    }
}

} // namespace quillmere

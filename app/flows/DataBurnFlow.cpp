#include "flows/DataBurnFlow.h"

#include <QCursor>

#include "BusyCursor.h"
#include "CompilationSource.h"
#include "Confirmations.h"
#include "MainWindowServices.h"
#include "PowerOff.h"
#include "QtEventSink.h"
#include "UserDialogs.h"
#include "core/Languages.h"
#include "core/TextHelpers.h"
#include "drive/MediaType.h"
#include "flows/DataJobDrive.h"
#include "flows/DriveHold.h"
#include "flows/OffGuiThread.h"
#include "image/EngineState.h"
#include "net/DriveInfoSubmission.h"
#include "net/SystemInfo.h"
#include "recorder/DriveGuard.h"
#include "recorder/VrexBurnerPro.h"
#include "windows/BurnInProgress.h"
#include "windows/ShutDown.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sys/stat.h>

namespace quillmere {
namespace {

constexpr int kWriteDoneDelayMs = 100;

PlaceholderList One(const char* name, const QString& value)
{
    return {{QString::fromLatin1(name), value}};
}

// "#,##0.00" megabytes of 2048-byte blocks.
QString BlocksInMegabytes(uint64_t blocks)
{
    return QLocale().toString(double(blocks) / 512.0, 'f', 2);
}

// The medium class the counters keep: 3 DVD, 4 DVD+R DL, 6 Blu-ray and HD DVD, 2 the rest.
int MediumClass(int mediumType)
{
    if (mediumType >= 4 && mediumType <= 11)
        return 3;
    if (mediumType == 12)
        return 4;
    if (mediumType >= 13 && mediumType <= 19)
        return 6;
    return 2;
}

void ProcessEventsWithoutInput()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    if (stat(QFile::encodeName(a).constData(), &first) != 0 ||
        stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

DataBurnFlow::DataBurnFlow(IMainWindowServices& services, IDataJobDrive& drive, QObject* parent)
    : QObject(parent), m_services(services), m_drive(drive)
{
    m_writeDoneTimer.setSingleShot(true);
    m_writeDoneTimer.setInterval(kWriteDoneDelayMs);
    connect(&m_writeDoneTimer, &QTimer::timeout, this, [this] { WriteDone(m_writeFailed); });
    SetPowerOff(nullptr);
    m_submission = new TDriveInfoSubmission(this);
    m_systemInfo = [this] {
        return BuildSystemInfo(QStringLiteral(QUILLMERE_VERSION), CollectMachineFacts(QString()),
                               ReadDriveFacts(m_services.VrexBurner(), m_drive.SelectedDisplayName()));
    };
    m_startShutDown = [this] {
        TFormShutDown::Start(m_services, *m_powerOff, [this] {
            if (QWidget* main = m_services.MainWidget())
                main->close();
        });
    };
}

void DataBurnFlow::SetPowerOff(IPowerOff* powerOff)
{
    if (!powerOff) {
        if (!m_ownPowerOff)
            m_ownPowerOff = std::make_unique<LogindPowerOff>();
        powerOff = m_ownPowerOff.get();
    }
    m_powerOff = powerOff;
}

// The recorder's handlers hold a guarded pointer to the flow, and the main window's close ends
// a running job before the recorder goes: nothing is left to undo here (the services may be
// gone already when the flow is freed with the main window).
DataBurnFlow::~DataBurnFlow() = default;

void DataBurnFlow::Log(const QString& text)
{
    m_services.AddLog(text, false, true);
}

bool DataBurnFlow::Begin(JobKind kind)
{
    m_token = m_services.Job().Begin(kind);
    m_writeFailed = false;
    return m_token != 0;
}

void DataBurnFlow::EndJob(bool succeeded)
{
    m_writeDoneTimer.stop();
    if (!m_partialImage.isEmpty()) {
        QFile::remove(m_partialImage); // ours: a build that did not complete
        m_partialImage.clear();
    }
    TFormBurnInProgress::CloseProgressWindow();
    m_services.SetTrayNumber(-1, QColor());
    m_services.ShowMain();
    m_driveHold.reset();
    if (m_token) {
        m_services.Job().End(m_token);
        m_token = 0;
        emit jobEnded(succeeded);
    }
}

// The start of a recorder job failed: the recorder's error text, read once.
void DataBurnFlow::LogStartFailure(int unableKey)
{
    const Languages& texts = m_services.Langs();
    Log(unableKey == 94 ? texts.GetLangText(11, 94) : texts.GetLangText(11, 45));
    JobContext& context = m_services.Job().Context();
    if (context.errorText.isEmpty())
        context.errorText = QString::fromStdString(m_services.VrexBurner().GetErrorText());
    if (!context.errorText.isEmpty())
        Log(texts.GetLangTextWith(11, 42, One("<#error>", context.errorText)));
}

// ---- Burn and Save image

void DataBurnFlow::RecordCompilation(bool toImage)
{
    if (m_services.Job().Busy())
        return;
    const Languages& texts = m_services.Langs();
    SettingsRecord& settings = m_services.Settings();
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    ICompilationSource& compilation = m_services.Compilation();
    IUserDialogs& dialogs = m_services.Dialogs();
    QWidget* parent = m_services.MainWidget();

    m_drive.ApplyDataSettings();
    m_kind = toImage ? Kind::ImageBuild : Kind::Data;
    if (!toImage && !m_drive.EnsureMediumReady())
        return;
    if (compilation.IsEmpty()) {
        m_services.ShowMain();
        Log(texts.GetLangText(11, 5));
        m_services.SetTrayNumber(-1, QColor());
        return;
    }
    int nodes = 0;
    int64_t bytes = 0;
    compilation.ForEachNode([&](const CompilationNode& node) {
        ++nodes;
        if (!node.data->IsFolder)
            bytes += node.data->Size;
    });
    // A declined question starts nothing; the tray shows the program's icon again.
    auto declined = [this] { m_services.SetTrayNumber(-1, QColor()); };
    if (!toImage) {
        PlaceholderList values = SizeTexts(bytes);
        values.push_back({QStringLiteral("<#filesdirectories>"), QString::number(nodes)});
        if (!ConfirmAction(dialogs, parent, texts, settings.Confirmations[kConfirmDataBurn],
                           kConfirmDataBurn, values))
            return declined();
        if (!burner.TestUnitReady())
            burner.LoadMedium(false);
        if (burner.GetFreeBlocks() > 0 && burner.GetSessionCount() >= 1 &&
            m_drive.SessionToImport() == 0 &&
            !ConfirmAction(dialogs, parent, texts, settings.Confirmations[kConfirmSessionsFound],
                           kConfirmSessionsFound))
            return declined();
        if (burner.FinalizeDisc() &&
            !ConfirmAction(dialogs, parent, texts, settings.Confirmations[kConfirmCloseDisc],
                           kConfirmCloseDisc))
            return declined();
    }
    QString target;
    if (toImage) {
        target = ChooseImageTarget();
        if (target.isEmpty())
            return;
    }

    if (!Begin(toImage ? JobKind::ImageBuilding : JobKind::DataRecording))
        return;
    try {
        burner.ClearCompilation();
        TFormBurnInProgress* window = TFormBurnInProgress::OpenProgressWindow(
            m_services, toImage ? TProgressMode::ImageBuild : TProgressMode::DataBurn);
        window->SetEjectBox(settings.EjectAfterDataBurn, !toImage);
        window->SetVerifyBox(settings.VerifyAfterBurn, !toImage);
        JobContext& context = m_services.Job().Context();
        context.imageJob = toImage;
        context.mediumType = toImage ? drive::MediaNone : burner.MediumType();
        context.writeSpeed = toImage ? 0 : burner.GetCurrentWriteSpeed();

        if (toImage)
            Log(texts.GetLangTextWith(11, 64, One("<#file>", target)));
        Log(texts.GetLangTextWith(11, 6, One("<#filesdirectories>", QString::number(nodes))));
        {
            BusyCursor busy;
            // The add batch of the job: its counters follow the copy, and the progress
            // window shows them.
            m_services.BeginAddBatch(true);
            CompilationCopyResult told;
            auto tell = [this, &told](const CompilationCopyResult& sofar) {
                m_services.CountAdded(sofar.files - told.files, sofar.folders - told.folders);
                told.files = sofar.files;
                told.folders = sofar.folders;
            };
            m_copy = CopyCompilation(compilation, burner, ProcessEventsWithoutInput,
                                     [&tell](const CompilationCopyResult& sofar) {
                                         tell(sofar);
                                         ProcessEventsWithoutInput();
                                     },
                                     settings.DataKeepLinks);
            tell(m_copy);
            m_services.EndAddBatch();
            ProcessEventsWithoutInput();
        }
        for (const CopyFailure& failure : m_copy.failures)
            Log(texts.GetLangTextWith(11, 140, {{QStringLiteral("<#filename>"), failure.path},
                                                {QStringLiteral("<#error>"), failure.reason}}));
        if (burner.FileCount() == 0 && burner.FolderCount() == 0) {
            Log(texts.GetLangText(11, 5));
            return EndJob(false);
        }
        if (!AskFailuresBeforeWriting())
            return EndJob(false);

        burner.SetVolumeID(VolumeName().toStdString());
        Log(texts.GetLangText(11, 7));
        if (toImage)
            return BuildImage(target);
        RecordOnDisc();
    } catch (const std::exception& error) {
        Log(texts.GetLangTextWith(11, 42, One("<#error>", QString::fromLocal8Bit(error.what()))));
        EndJob(false);
    }
}

bool DataBurnFlow::AskFailuresBeforeWriting()
{
    if (m_copy.failures.empty())
        return true;
    const Languages& texts = m_services.Langs();
    const QString text = texts.GetLangTextWith(
        11, 141, One("<#files>", QString::number(m_copy.failures.size())));
    return m_services.Dialogs().ShowMessage(TFormBurnInProgress::Current(), MessageKind::Question,
                                            texts.GetLangText(17, 22), text) == Answer::Yes;
}

QString DataBurnFlow::ChooseImageTarget()
{
    const Languages& texts = m_services.Langs();
    FileRequest request;
    request.title = texts.GetLangText(1, 6);
    request.filter = QStringLiteral("ISO Files (*.iso)");
    QString target = m_services.Dialogs().SaveFileName(m_services.MainWidget(), request);
    if (target.trimmed().isEmpty())
        return {};
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".iso");
    // The old image is replaced only by the recorder's own write; a source of the compilation
    // is never a target.
    if (IsCompilationSource(target)) {
        m_services.ShowMain();
        const QString refusal = texts.GetLangTextWith(11, 144, One("<#file>", target));
        Log(refusal);
        m_services.Dialogs().ShowMessage(m_services.MainWidget(), MessageKind::Error,
                                         texts.GetLangText(1, 6), refusal);
        return {};
    }
    return target;
}

bool DataBurnFlow::IsCompilationSource(const QString& path) const
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false; // a new file is nobody's source
    bool found = false;
    m_services.Compilation().ForEachNode([&](const CompilationNode& node) {
        if (found || node.data->IsFolder || node.data->Path.isEmpty())
            return;
        found = QFileInfo(node.data->Path).canonicalFilePath() == canonical ||
                SameFile(node.data->Path, path);
    });
    return found;
}

QString DataBurnFlow::VolumeName() const
{
    const SettingsRecord& settings = m_services.Settings();
    const QString box = settings.VolumeName.trimmed();
    return ExpandVolumeTags(box.isEmpty() ? settings.DataVolumeNameTemplate : settings.VolumeName,
                            settings, m_copy.files, m_copy.folders,
                            QDateTime::currentDateTime());
}

// The image is built beside the target under a name of its own and takes the target's name
// only when it is complete, so that a failed or aborted build leaves an older image in place.
static QString PartialImageName(const QString& target)
{
    const QFileInfo info(target);
    for (int attempt = 0;; ++attempt) {
        const QString name = info.dir().filePath(
            QStringLiteral(".%1.%2-%3.part")
                .arg(info.fileName())
                .arg(QCoreApplication::applicationPid())
                .arg(attempt));
        if (!QFileInfo::exists(name))
            return name;
    }
}

void DataBurnFlow::BuildImage(const QString& target)
{
    const Languages& texts = m_services.Langs();
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    m_imagePath = target;
    m_partialImage = PartialImageName(target);
    {
        BusyCursor busy;
        RunOffGuiThread([&burner] { burner.PrepareImage(); });
    }
    const uint32_t sectors = burner.TotalSectors();
    if (TFormBurnInProgress* window = TFormBurnInProgress::Current())
        window->SetProgressMaximum(sectors);
    Log(texts.GetLangTextWith(11, 86, One("<#size>", BlocksInMegabytes(sectors))));
    Log(texts.GetLangText(11, 8));
    WatchWriteDone();
    const std::string partial = QFile::encodeName(m_partialImage).toStdString();
    if (!StartOffGuiThread([&burner, &partial] { return burner.SaveImageFile(partial); })) {
        m_partialImage.clear(); // not created
        JobContext& context = m_services.Job().Context();
        if (context.errorText.isEmpty())
            context.errorText = QString::fromStdString(burner.GetErrorText());
        Log(texts.GetLangTextWith(11, 89, One("<#error>", context.errorText)));
        m_services.SetTrayStatus(texts.GetLangText(10, 19));
        EndJob(false);
    }
}

bool DataBurnFlow::ImportChosenSession()
{
    const int session = m_drive.SessionToImport();
    if (session <= 0)
        return true;
    const Languages& texts = m_services.Langs();
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    const int32_t filesBefore = burner.FileCount();
    const int32_t foldersBefore = burner.FolderCount();
    {
        BusyCursor busy;
        burner.ImportSession(uint16_t(session), "\\");
    }
    for (const std::string& anomaly : burner.LastImportAnomalies())
        Log(texts.GetLangTextWith(11, 142, One("<#error>", QString::fromStdString(anomaly))));
    if (burner.FileCount() > filesBefore || burner.FolderCount() > foldersBefore)
        return true;
    // Nothing came from the old session: its files would be missing from the new one.
    const QString text = texts.GetLangTextWith(11, 143, One("<#session>", QString::number(session)));
    Log(text);
    return m_services.Dialogs().ShowMessage(TFormBurnInProgress::Current(), MessageKind::Question,
                                            texts.GetLangText(17, 22), text) == Answer::Yes;
}

bool DataBurnFlow::AskOverburn(uint32_t imageSectors, uint32_t freeBlocks)
{
    const Languages& texts = m_services.Langs();
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    Log(texts.GetLangText(11, 23));
    if (burner.IsErasable())
        Log(texts.GetLangText(11, 52));
    const QString files = texts.GetLangTextWith(11, 24, One("<#size>", BlocksInMegabytes(imageSectors)));
    const QString free = texts.GetLangTextWith(11, 25, One("<#size>", BlocksInMegabytes(freeBlocks)));
    Log(files);
    Log(free);
    const QString question = texts.GetLangText(11, 23) + QLatin1Char('\n') + files +
                             QLatin1Char('\n') + free + texts.GetLangText(11, 75);
    if (m_services.Dialogs().ShowMessage(TFormBurnInProgress::Current(), MessageKind::Question,
                                         texts.GetLangText(17, 22), question) != Answer::Yes)
        return false;
    Log(texts.GetLangText(11, 76));
    return true;
}

bool DataBurnFlow::HoldDrive(const QString& why)
{
    QString error;
    m_driveHold = HoldDriveForJob(m_services.VrexBurner(), why,
                                  [this](const QString& notice) { Log(notice); }, error);
    if (error.isEmpty())
        return true;
    Log(m_services.Langs().GetLangTextWith(11, 42, One("<#error>", error)));
    return false;
}

void DataBurnFlow::RecordOnDisc()
{
    const Languages& texts = m_services.Langs();
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    if (!ImportChosenSession())
        return EndJob(false);
    {
        BusyCursor busy;
        RunOffGuiThread([&burner] { burner.PrepareImage(); });
    }
    const uint32_t sectors = burner.TotalSectors();
    if (sectors == 0) {
        LogStartFailure(45);
        return EndJob(false);
    }
    const uint32_t freeBlocks = burner.GetFreeBlocks();
    if (freeBlocks < sectors && !AskOverburn(sectors, freeBlocks)) {
        EndJob(false);
        burner.EjectMedium(false);
        return;
    }
    ProcessEventsWithoutInput();
    Log(texts.GetLangText(11, 8));
    if (TFormBurnInProgress* window = TFormBurnInProgress::Current())
        window->SetProgressMaximum(sectors);
    const JobContext& context = m_services.Job().Context();
    Log(texts.GetLangTextWith(11, 9, One("<#size>", BlocksInMegabytes(sectors))));
    Log(texts.GetLangTextWith(11, 10, One("<#device>", m_drive.SelectedDisplayName())));
    Log(texts.GetLangTextWith(
        11, 26,
        {{QStringLiteral("<#medium>"), MediumTypeName(int(context.mediumType))},
         {QStringLiteral("<#speed>"),
          QString::number(context.writeSpeed / drive::SpeedFactorKBps(uint8_t(context.mediumType)),
                          'f', 1)}}));
    if (!HoldDrive(QStringLiteral("Writing a disc")))
        return EndJob(false);
    WatchWriteDone();
    if (!StartOffGuiThread([&burner] { return burner.WriteDisc(); })) {
        LogStartFailure(45);
        EndJob(false);
    }
}

// ---- Burn image

void DataBurnFlow::BurnImage(const QString& givenPath)
{
    if (m_services.Job().Busy())
        return;
    const Languages& texts = m_services.Langs();
    SettingsRecord& settings = m_services.Settings();
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    IUserDialogs& dialogs = m_services.Dialogs();
    QWidget* parent = m_services.MainWidget();

    m_drive.ApplyDataSettings();
    m_kind = Kind::ImageBurn;
    if (!m_drive.EnsureMediumReady())
        return;
    QString path = givenPath;
    if (path.isEmpty()) {
        FileRequest request;
        request.title = texts.GetLangText(1, 5);
        request.filter = QStringLiteral("ISO Files (*.iso)");
        path = dialogs.OpenFileName(parent, request);
        if (path.isEmpty())
            return;
    }
    const QFileInfo image(path);
    if (!image.isFile())
        return;
    if (!ConfirmAction(dialogs, parent, texts, settings.Confirmations[kConfirmBurnImage],
                       kConfirmBurnImage, One("<#file>", path)))
        return;

    // An image is written from the disc's first block: only a blank or an overwritable disc
    // takes it without ruining what is there.
    const drive::TMediaType medium = burner.MediumType();
    auto& device = burner.Device();
    const bool blank = device.ReadDiscInformation() && device.DiscInfo.DiscStatus() == 0;
    if (!burner.IsDiscWritable() || !(blank || drive::IsOverwritableMedium(uint8_t(medium)))) {
        const QString refusal =
            texts.GetLangTextWith(11, 145, One("<#medium>", MediumTypeName(int(medium))));
        Log(texts.GetLangText(11, 94));
        Log(refusal);
        dialogs.ShowMessage(parent, MessageKind::Error, texts.GetLangText(17, 20), refusal);
        return;
    }
    const uint64_t imageSectors = (uint64_t(image.size()) + 2047) / 2048;
    const uint32_t freeBlocks = blank || !drive::IsOverwritableMedium(uint8_t(medium))
                                    ? burner.GetFreeBlocks()
                                    : burner.GetDiscCapacity();

    if (!Begin(JobKind::ImageRecording))
        return;
    try {
        m_imagePath = path;
        TFormBurnInProgress* window =
            TFormBurnInProgress::OpenProgressWindow(m_services, TProgressMode::ImageBurn);
        window->SetImageFile(path);
        JobContext& context = m_services.Job().Context();
        context.imageJob = true;
        context.mediumType = medium;
        context.writeSpeed = burner.GetCurrentWriteSpeed();
        Log(texts.GetLangTextWith(11, 63, One("<#file>", path)));
        ProcessEventsWithoutInput();
        if (imageSectors > freeBlocks && !AskOverburn(uint32_t(std::min<uint64_t>(imageSectors, UINT32_MAX)), freeBlocks))
            return EndJob(false);
        if (!burner.TestUnitReady())
            burner.LoadMedium(false);
        burner.SetVolumeID(VolumeName().toStdString());
        if (!HoldDrive(QStringLiteral("Writing a disc image")))
            return EndJob(false);
        WatchWriteDone();
        const std::string image = QFile::encodeName(path).toStdString();
        if (!StartOffGuiThread([&burner, &image] { return burner.BurnImageFile(image); })) {
            LogStartFailure(94);
            return EndJob(false);
        }
        const uint32_t sectors = burner.TotalSectors();
        window = TFormBurnInProgress::Current();
        if (window)
            window->SetProgressMaximum(sectors);
        Log(texts.GetLangTextWith(11, 87, One("<#size>", BlocksInMegabytes(sectors))));
        Log(texts.GetLangTextWith(11, 95, One("<#device>", m_drive.SelectedDisplayName())));
        Log(texts.GetLangTextWith(
            11, 93,
            {{QStringLiteral("<#medium>"), MediumTypeName(int(medium))},
             {QStringLiteral("<#speed>"),
              QString::number(context.writeSpeed / drive::SpeedFactorKBps(uint8_t(medium)), 'f',
                              1)}}));
    } catch (const std::exception& error) {
        Log(texts.GetLangTextWith(11, 42, One("<#error>", QString::fromLocal8Bit(error.what()))));
        EndJob(false);
    }
}

// ---- the end of a job

void DataBurnFlow::WatchWriteDone()
{
    const JobState::Token token = m_token;
    const QPointer<DataBurnFlow> self(this);
    // Set before the start: the worker takes its copy of the handler when it ends.
    m_services.VrexBurner().OnWriteDone = [this, self, token](recorder::TVrexBurnerPro*, uint8_t,
                                                              bool failed) {
        if (!self || !m_services.Job().IsCurrent(token))
            return; // a late event of a job that has ended
        m_writeFailed = failed;
        JobContext& context = m_services.Job().Context();
        context.failed = failed;
        if (failed && context.errorText.isEmpty())
            context.errorText = QString::fromStdString(m_services.VrexBurner().GetErrorText());
        m_drive.SetSessionToImport(0);
        if (m_starting)
            m_endWhileStarting = true;
        else
            m_writeDoneTimer.start();
    };
}

bool DataBurnFlow::StartOffGuiThread(const std::function<bool()>& start)
{
    struct Started
    {
        bool& flag;
        ~Started() { flag = false; }
    } started{m_starting};
    m_starting = true;
    m_endWhileStarting = false;
    const bool running = RunOffGuiThread(start);
    m_starting = false;
    // An end that came while the start was still on its way: the job's end runs now. After a
    // start that failed, the caller ends the job itself.
    if (running && m_endWhileStarting)
        m_writeDoneTimer.start();
    return running;
}

void DataBurnFlow::WriteDone(bool failed)
{
    if (!m_token)
        return;
    const Languages& texts = m_services.Langs();
    SettingsRecord& settings = m_services.Settings();
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    burner.WaitForJob();
    const JobContext context = m_services.Job().Context();
    if (!failed && !m_partialImage.isEmpty()) {
        // rename(2) replaces an older image in one step.
        if (std::rename(QFile::encodeName(m_partialImage).constData(),
                        QFile::encodeName(m_imagePath).constData()) == 0) {
            m_partialImage.clear();
        } else {
            m_services.Job().Context().errorText =
                m_imagePath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return WriteDone(true);
        }
    }
    if (failed) {
        TFormBurnInProgress::CloseProgressWindow();
        m_services.SetTrayNumber(-1, QColor());
        m_services.ShowMain();
        const PlaceholderList error = One("<#error>", context.errorText);
        if (m_kind == Kind::ImageBurn) {
            Log(texts.GetLangTextWith(11, 91, error));
            m_services.SetTrayStatus(texts.GetLangText(10, 22));
        } else if (m_kind == Kind::ImageBuild) {
            Log(texts.GetLangTextWith(11, 89, error));
            m_services.SetTrayStatus(texts.GetLangText(10, 19));
        } else {
            Log(texts.GetLangTextWith(11, 17, error));
            m_services.SetTrayStatus(texts.GetLangText(10, 6));
        }
        m_services.AddHelpLink(context.errorText, 1);
        return EndJob(false);
    }
    ++settings.DataVolumeIncrement;
    ++settings.DataBurnCount;
    settings.LastMediumClass = MediumClass(int(burner.JobMediumType()));
    if (m_kind == Kind::ImageBurn) {
        Log(texts.GetLangText(11, 92));
        m_services.SetTrayStatus(texts.GetLangText(10, 21));
    } else if (m_kind == Kind::ImageBuild) {
        Log(texts.GetLangText(11, 90));
        m_services.SetTrayStatus(texts.GetLangText(10, 18));
    } else {
        Log(texts.GetLangText(11, 18));
        m_services.SetTrayStatus(texts.GetLangText(10, 5));
    }
    if (!context.verifyAfterwards || m_kind != Kind::Data)
        return FinishAfterJob(context.ejectAfterwards && m_kind != Kind::ImageBuild,
                              context.shutDownAfterwards);
    StartVerification();
}

void DataBurnFlow::StartVerification()
{
    const Languages& texts = m_services.Langs();
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    m_services.Settings().LastMediumClass = 5;
    m_services.Job().ChangeKind(m_token, JobKind::Verification);
    // The boxes carry over from the recording into its verification.
    const JobContext before = m_services.Job().Context();
    TFormBurnInProgress* window =
        TFormBurnInProgress::OpenProgressWindow(m_services, TProgressMode::Verify);
    window->SetEjectBox(before.ejectAfterwards, true);
    window->SetVerifyBox(true, false);
    window->SetSpeedMaximum(burner.GetMaxReadSpeed());
    Log(texts.GetLangTextWith(11, 30,
                              {{QStringLiteral("<#files>"), QString::number(m_copy.files)},
                               {QStringLiteral("<#directories>"), QString::number(m_copy.folders)}}));
    const JobState::Token token = m_token;
    const QPointer<DataBurnFlow> self(this);
    burner.OnVerifyDone = [this, self, token](recorder::TVrexBurnerPro*, uint8_t, int32_t fileId,
                                              bool failed) {
        if (self && m_services.Job().IsCurrent(token))
            VerifyDone(fileId, failed);
    };
    if (!burner.VerifyDisc(1, true)) {
        LogStartFailure(45);
        EndJob(false);
    }
}

void DataBurnFlow::VerifyDone(int32_t fileId, bool failed)
{
    const Languages& texts = m_services.Langs();
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    if (fileId >= 0) {
        const QString source = QString::fromStdString(burner.FileSourcePath(fileId));
        if (TFormBurnInProgress* window = TFormBurnInProgress::Current())
            window->SetVerifiedFile(source);
        if (failed)
            Log(texts.GetLangTextWith(
                11, 27,
                {{QStringLiteral("<#filename>"), source},
                 {QStringLiteral("<#mediumfilename>"),
                  QString::fromStdU16String(burner.FileName(fileId))}}));
        return;
    }
    const JobContext context = m_services.Job().Context();
    m_services.SetTrayNumber(-1, QColor());
    const uint32_t code = burner.GetErrorCode();
    const PlaceholderList counts{{QStringLiteral("<#files>"), QString::number(m_copy.files)},
                                 {QStringLiteral("<#directories>"), QString::number(m_copy.folders)}};
    if (code != image::kErrorAborted) {
        if (failed) {
            m_services.SetTrayStatus(texts.GetLangText(10, 10));
            Log(texts.GetLangTextWith(11, 29, counts));
        } else {
            m_services.SetTrayStatus(texts.GetLangText(10, 9));
            Log(texts.GetLangTextWith(11, 28, counts));
        }
    }
    burner.OnVerifyDone = nullptr;
    FinishAfterJob(context.ejectAfterwards, context.shutDownAfterwards);
    if (!failed && code != image::kErrorAborted && !context.shutDownAfterwards)
        OfferDriveInfo();
}

// After a good verification the user may add the drive to the maker's list of drives known to
// work. The post runs in the background; only an accepted, non-empty reply is shown.
void DataBurnFlow::OfferDriveInfo()
{
    SettingsRecord& settings = m_services.Settings();
    // Without an address there is nobody to ask for.
    if (settings.DriveListAddress.trimmed().isEmpty() || m_submission->Running())
        return;
    const Languages& texts = m_services.Langs();
    IUserDialogs& dialogs = m_services.Dialogs();
    QWidget* parent = m_services.MainWidget();
    if (!ConfirmAction(dialogs, parent, texts, settings.Confirmations[kConfirmSendRecorderInfo],
                       kConfirmSendRecorderInfo))
        return;
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    if (!burner.TestUnitReady() && !burner.TestUnitReady()) {
        dialogs.ShowMessage(parent, MessageKind::Warning, texts.GetLangText(17, 12),
                            texts.GetLangText(11, 66));
        return;
    }
    const bool started = m_submission->SubmitDriveInfo(
        settings.DriveListAddress, m_systemInfo ? m_systemInfo() : QString(),
        QStringLiteral(QUILLMERE_VERSION),
        [this](const QString& reply) {
            m_services.Dialogs().ShowMessage(m_services.MainWidget(), MessageKind::Information,
                                             m_services.Langs().GetLangText(17, 12), reply);
        },
        [this](const QString& line) { Log(line); });
    if (!started)
        Log(texts.GetLangTextWith(11, 42, One("<#error>", settings.DriveListAddress)));
}

void DataBurnFlow::FinishAfterJob(bool eject, bool shutDown)
{
    TFormBurnInProgress::CloseProgressWindow();
    m_services.SetTrayNumber(-1, QColor());
    m_services.ShowMain();
    m_driveHold.reset();
    if (eject)
        m_services.VrexBurner().EjectMedium(false);
    EndJob(true);
    if (shutDown && m_startShutDown)
        m_startShutDown();
}

} // namespace quillmere

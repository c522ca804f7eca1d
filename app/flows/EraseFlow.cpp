#include "flows/EraseFlow.h"

#include "Confirmations.h"
#include "MainWindowServices.h"
#include "core/Languages.h"
#include "core/TextHelpers.h"
#include "drive/MediaType.h"
#include "flows/DriveController.h"
#include "flows/MediumReadiness.h"
#include "flows/SpeedList.h"
#include "recorder/DriveGuard.h"
#include "recorder/VrexBurnerPro.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace quillmere {

TEraseFlow::TEraseFlow(IMainWindowServices& services, TDriveController& drives, QObject* parent)
    : QObject(parent), m_services(services), m_drives(drives)
{
    m_doneTimer.setSingleShot(true);
    m_doneTimer.setInterval(100);
    connect(&m_doneTimer, &QTimer::timeout, this, &TEraseFlow::EraseDoneTimer);
    m_progressTimer.setInterval(500);
    connect(&m_progressTimer, &QTimer::timeout, this, &TEraseFlow::ShowProgress);
}

TEraseFlow::~TEraseFlow()
{
    m_services.VrexBurner().OnEraseDone = nullptr;
}

bool TEraseFlow::StartErase()
{
    try {
        return Start();
    } catch (...) {
        // Nothing may cross the event loop; a started job is ended so the program stays usable.
        StopProgress();
        EndJob();
        return false;
    }
}

bool TEraseFlow::Start()
{
    if (m_drives.RefuseWhileBusy())
        return false;
    auto& burner = m_services.VrexBurner();
    auto& settings = m_services.Settings();
    const auto& languages = m_services.Langs();
    if (!EnsureMediumReady(m_services))
        return false;
    const int mediumType = burner.MediumType();
    if (!burner.IsErasable() && mediumType != drive::MediaDvdRam) {
        m_services.AddLog(languages.GetLangText(11, 11), false, true);
        return false;
    }
    const bool quick = settings.QuickErase;
    const ConfirmationIndex question = quick ? kConfirmQuickErase : kConfirmFullErase;
    if (!ConfirmAction(m_services.Dialogs(), m_services.MainWidget(), languages,
                       settings.Confirmations[question], question))
        return false;

    const PlaceholderList placeholders = {
        {QStringLiteral("<#medium>"), MediumTypeName(mediumType)},
        {QStringLiteral("<#speed>"),
         QString::number(SpeedX(burner.GetCurrentWriteSpeed(), SpeedScaleFor(mediumType).factor))},
    };
    m_drives.ApplyDataSettings();

    m_token = m_services.Job().Begin(JobKind::Erase);
    if (m_token == 0)
        return false;
    m_quick = quick;
    m_failed = false;
    JobContext& context = m_services.Job().Context();
    context.eraseKind = quick ? 1 : 0;
    context.writeSpeed = m_drives.AppliedWriteSpeed();
    context.mediumType = drive::TMediaType(mediumType);
    context.ejectAfterwards = settings.EjectAfterDataBurn;

    if (!HoldRealDrive()) {
        EndJob();
        return false;
    }
    const JobState::Token token = m_token;
    burner.OnEraseDone = [this, token](recorder::TVrexBurnerPro*, uint8_t, bool failed) {
        EraseDone(token, failed);
    };
    if (!burner.EraseDisc(quick ? 1 : 0)) {
        m_services.AddLog(languages.GetLangText(11, quick ? 43 : 44), false, true);
        const QString error = QString::fromStdString(burner.GetErrorText());
        if (!error.isEmpty())
            m_services.AddLog(languages.GetLangTextWith(11, 42, {{QStringLiteral("<#error>"), error}}),
                              false, true);
        EndJob();
        return false;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The progress window of job kind 1 takes over here once it exists; until then the status
    // bar and the tray carry the progress.
    m_started.start();
    m_progressTimer.start();
    ShowProgress();
    m_services.AddLog(languages.GetLangText(11, quick ? 12 : 13), false, true);
    m_services.AddLog(languages.GetLangTextWith(11, 58, placeholders), false, true);
    return true;
}

bool TEraseFlow::HoldRealDrive()
{
    // Nothing else (the desktop's automounter, another burner) may claim a kernel drive while
    // it is blanked; the virtual recorder needs no such hold.
    const drive::TSCSIDevice& device = m_services.VrexBurner().Device();
    if (!device.PassThroughMode || device.CurrentLetter.empty() || device.CurrentLetter == "?")
        return true;
    const auto tell = [this](const std::string& text) {
        m_services.AddLog(QString::fromStdString(text), false, true);
    };
    auto guard = recorder::DriveGuard::Acquire("/dev/" + device.CurrentLetter, "Erasing a disc", tell);
    if (!guard) {
        m_services.AddLog(m_services.Langs().GetLangTextWith(
                              11, 42, {{QStringLiteral("<#error>"),
                                        QString::fromStdString(guard.GetError().message)}}),
                          false, true);
        return false;
    }
    m_hold = std::move(guard.Value());
    return true;
}

void TEraseFlow::EndJob()
{
    m_hold.reset();
    m_services.Job().End(m_token);
    m_token = 0;
}

int TEraseFlow::EstimatedProgress(int mediumType, bool quick, double elapsedSeconds,
                                  uint16_t writeSpeedKBps)
{
    double rate = 176.46;
    double typical = quick ? 2.75 : 25.0;
    if (drive::IsDvdMedium(uint8_t(mediumType))) {
        rate = 1385;
        typical = quick ? 1.1 : 12.5;
    } else if (drive::IsBdOrHdDvdMedium(uint8_t(mediumType))) {
        rate = 4495;
        typical = quick ? 0.55 : 6.25;
    }
    const double percent = std::round(elapsedSeconds * writeSpeedKBps / rate / typical);
    return int(std::clamp(percent, 0.0, 100.0));
}

void TEraseFlow::ShowProgress()
{
    const JobContext& context = m_services.Job().Context();
    const int percent = EstimatedProgress(context.mediumType, m_quick,
                                          double(m_started.elapsed() / 1000), context.writeSpeed);
    m_services.SetTrayStatus(m_services.Langs().GetLangTextWith(
        10, 1, {{QStringLiteral("<#value>"), QString::number(percent)}}));
    m_services.SetTrayNumber(percent, QColor(128, 0, 0));
}

void TEraseFlow::StopProgress()
{
    m_progressTimer.stop();
}

void TEraseFlow::EraseDone(JobState::Token token, bool failed)
{
    // A late event of an erase that already ended belongs to no job.
    if (!m_services.Job().IsCurrent(token))
        return;
    m_failed = failed;
    m_doneTimer.start();
}

void TEraseFlow::EraseDoneTimer()
{
    m_doneTimer.stop();
    auto& burner = m_services.VrexBurner();
    const auto& languages = m_services.Langs();
    const QString error = QString::fromStdString(burner.GetErrorText());
    StopProgress();
    m_services.SetTrayNumber(-1, QColor());
    const JobContext context = m_services.Job().Context();
    if (m_failed) {
        m_services.AddLog(
            languages.GetLangTextWith(11, 14, {{QStringLiteral("<#error>"), error}}), false, true);
        m_services.AddHelpLink(error, 3);
        m_services.SetTrayStatus(languages.GetLangText(10, 3));
    } else {
        ++m_services.Settings().EraseCount;
        m_services.AddLog(languages.GetLangText(11, 15), false, true);
        m_services.SetTrayStatus(languages.GetLangText(10, 2));
    }
    burner.OnEraseDone = nullptr;
    EndJob();
    if (context.ejectAfterwards)
        m_drives.Eject(false);
    m_drives.RefreshMedium();
    emit eraseEnded(m_failed, context.shutDownAfterwards);
}

} // namespace quillmere

#include "windows/BurnInProgress.h"

#include "DisplayFormats.h"
#include "JobState.h"
#include "MainWindowServices.h"
#include "PlainText.h"
#include "SafeTextBrowser.h"
#include "UserDialogs.h"
#include "audio/CueBurner.h"
#include "core/Languages.h"
#include "image/TextCodec.h"
#include "recorder/EngineCodes.h"
#include "recorder/VrexBurnerPro.h"
#include "windows/OnlinePanel.h"
#include "windows/ProgressFigures.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTime>
#include <QVBoxLayout>
#include <QWindow>

namespace quillmere {
namespace {

QPointer<TFormBurnInProgress> g_current;

constexpr int kPollInterval = 333;
constexpr int kErasePollInterval = 500;
constexpr int kClientWidth = 468;
constexpr int kOuterHeight = 550;
// A verification logs one line per differing file; the log keeps the newest lines.
constexpr int kMaximumLogLines = 20000;

using EngineStatus = recorder::EngineStatusCode;

QString FileNameOnly(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString BaseNameOnly(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

QProgressBar* NewGauge(const QColor& color, const QString& accessibleName, QWidget* parent)
{
    auto* gauge = new QProgressBar(parent);
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->setTextVisible(false);
    gauge->setAccessibleName(accessibleName);
    gauge->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }")
                             .arg(color.name()));
    return gauge;
}

void SetGauge(QProgressBar* gauge, int64_t position, int64_t maximum)
{
    const GaugeValues values = ScaleForGauge(position, maximum);
    gauge->setRange(0, values.maximum > 0 ? values.maximum : 1);
    gauge->setValue(values.position);
}

QMetaObject::Connection ConnectBox(QCheckBox* box, std::function<void(bool)> write)
{
    return QObject::connect(box, &QCheckBox::toggled, box, std::move(write));
}

} // namespace

TFormBurnInProgress* TFormBurnInProgress::Current()
{
    return g_current.data();
}

TFormBurnInProgress::TFormBurnInProgress(IMainWindowServices& services)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      m_services(services)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FormBurnInProgress"));
    m_started.start();
    BuildControls();
    resize(kClientWidth, kOuterHeight);
    const SettingsRecord& settings = services.Settings();
    if (settings.ProgressWindowTop != -10000 || settings.ProgressWindowLeft != -10000)
        move(settings.ProgressWindowLeft, settings.ProgressWindowTop);
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_timer.setInterval(kPollInterval);
    connect(&m_timer, &QTimer::timeout, this, &TFormBurnInProgress::Tick);
    connect(&services.Signals(), &ServiceSignals::languageChanged, this,
            &TFormBurnInProgress::ApplyCaptions);
}

TFormBurnInProgress::~TFormBurnInProgress()
{
    if (g_current == this)
        g_current = nullptr;
}

void TFormBurnInProgress::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    m_log = new SafeTextBrowser(this);
    m_log->setAccessibleName(QStringLiteral("Job log"));
    m_log->setContextMenuPolicy(Qt::NoContextMenu);
    m_log->document()->setMaximumBlockCount(kMaximumLogLines);
    m_log->SetLinkHandler([this](const QUrl& url) { m_services.OpenUrl(url.toString(), false); });
    layout->addWidget(m_log, 1);

    auto panel = [&](QWidget*& holder) {
        holder = new QWidget(this);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(holder);
        return row;
    };
    auto label = [&](QWidget* parent, const QString& accessibleName) {
        QLabel* created = NewPlainLabel(QString(), parent);
        created->setAccessibleName(accessibleName);
        return created;
    };

    QHBoxLayout* row = panel(m_panelProgress);
    m_progressCaption = label(m_panelProgress, QStringLiteral("Progress caption"));
    m_progress = NewGauge(Qt::red, QStringLiteral("Progress"), m_panelProgress);
    m_progressLabel = label(m_panelProgress, QStringLiteral("Job step"));
    row->addWidget(m_progressCaption);
    row->addWidget(m_progress, 1);
    row->addWidget(m_progressLabel);

    row = panel(m_panelDriveBuffer);
    m_driveBufferCaption = label(m_panelDriveBuffer, QStringLiteral("Burner buffer caption"));
    m_driveBuffer = NewGauge(QColor(0, 255, 0), QStringLiteral("Burner buffer"),
                             m_panelDriveBuffer);
    row->addWidget(m_driveBufferCaption);
    row->addWidget(m_driveBuffer, 1);

    row = panel(m_panelSoftwareBuffer);
    m_softwareBufferCaption =
        label(m_panelSoftwareBuffer, QStringLiteral("Software buffer caption"));
    m_softwareBuffer = NewGauge(Qt::blue, QStringLiteral("Software buffer"),
                                m_panelSoftwareBuffer);
    row->addWidget(m_softwareBufferCaption);
    row->addWidget(m_softwareBuffer, 1);

    row = panel(m_panelSpeed);
    m_speedCaption = label(m_panelSpeed, QStringLiteral("Speed caption"));
    m_speedGauge = NewGauge(QColor(0, 255, 255), QStringLiteral("Speed"), m_panelSpeed);
    m_speedGauge->setTextVisible(true);
    m_speedGauge->setAlignment(Qt::AlignCenter);
    m_speedLabel = label(m_panelSpeed, QStringLiteral("Speed in KB/s"));
    m_speedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_speedLabel->setMinimumWidth(
        m_speedLabel->fontMetrics().horizontalAdvance(QStringLiteral("00000/00000 KB/sec")));
    row->addWidget(m_speedCaption);
    row->addWidget(m_speedGauge, 1);
    row->addWidget(m_speedLabel);

    row = panel(m_panelTime);
    m_elapsedCaption = label(m_panelTime, QStringLiteral("Elapsed caption"));
    m_elapsed = label(m_panelTime, QStringLiteral("Time elapsed"));
    m_elapsed->setStyleSheet(QStringLiteral("color: blue;"));
    m_remainingCaption = label(m_panelTime, QStringLiteral("Remaining caption"));
    m_remaining = label(m_panelTime, QStringLiteral("Time remaining"));
    m_remaining->setStyleSheet(QStringLiteral("color: red;"));
    row->addWidget(m_elapsedCaption);
    row->addWidget(m_elapsed);
    row->addStretch(1);
    row->addWidget(m_remainingCaption);
    row->addWidget(m_remaining);

    row = panel(m_panelAmount);
    m_amountCaption = label(m_panelAmount, QStringLiteral("Data amount caption"));
    m_amount = label(m_panelAmount, QStringLiteral("Data amount"));
    row->addWidget(m_amountCaption);
    row->addWidget(m_amount, 1);

    row = panel(m_panelFile);
    m_fileCaption = label(m_panelFile, QStringLiteral("File caption"));
    m_file = label(m_panelFile, QStringLiteral("Current file"));
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_fileCaption);
    row->addWidget(m_file, 1);

    m_verifyBox = new QCheckBox(this);
    m_verifyBox->setAccessibleName(QStringLiteral("Verify data"));
    m_ejectBox = new QCheckBox(this);
    m_ejectBox->setAccessibleName(QStringLiteral("Eject disc when finished"));
    m_shutDownBox = new QCheckBox(this);
    m_shutDownBox->setAccessibleName(QStringLiteral("Shutdown computer when finished"));
    layout->addWidget(m_verifyBox);
    layout->addWidget(m_ejectBox);
    layout->addWidget(m_shutDownBox);

    m_abortButton = new QPushButton(this);
    m_abortButton->setAccessibleName(QStringLiteral("Abort"));
    layout->addWidget(m_abortButton, 0, Qt::AlignHCenter);
    connect(m_abortButton, &QPushButton::clicked, this, &QWidget::close);

    // The online panel (72 pixels until its page says otherwise) below everything else.
    m_onlineTimer.setInterval(5000);
    m_onlinePanel = m_services.NewOnlinePanel(m_onlineTimer, this);
    if (m_onlinePanel) {
        m_onlinePanel->setFixedHeight(72);
        m_onlinePanel->hide();
        layout->addWidget(m_onlinePanel);
    }

    ConnectBox(m_verifyBox, [this](bool checked) {
        m_services.Settings().VerifyAfterBurn = checked;
        m_services.Job().Context().verifyAfterwards = checked;
    });
    ConnectBox(m_ejectBox, [this](bool checked) {
        m_services.Settings().EjectAfterDataBurn = checked;
        m_services.Job().Context().ejectAfterwards = checked;
    });
    ConnectBox(m_shutDownBox,
               [this](bool checked) { m_services.Job().Context().shutDownAfterwards = checked; });
}

TFormBurnInProgress* TFormBurnInProgress::OpenProgressWindow(IMainWindowServices& services,
                                                             TProgressMode mode)
{
    if (!g_current)
        g_current = new TFormBurnInProgress(services);
    TFormBurnInProgress* window = g_current;
    window->Prepare(mode);
    services.HideMain();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void TFormBurnInProgress::Prepare(TProgressMode mode)
{
    m_mode = TProgressMode::None;
    for (QLabel* unknown : {m_amount, m_file, m_speedLabel})
        SetPlainText(unknown, QStringLiteral("???"));
    m_speedGauge->setFormat(QStringLiteral("???"));
    m_file->setToolTip(QString());
    SetPlainText(m_progressLabel, QString());
    for (QProgressBar* gauge : {m_progress, m_driveBuffer, m_softwareBuffer, m_speedGauge}) {
        gauge->setRange(0, 100);
        gauge->setValue(0);
    }
    m_progressMaximum = 0;
    m_progressPosition = 0;
    FLastStatus = 0;
    FEstimator = TgfglTimeEstimator();
    FEstimator.Start(Now());
    m_mode = mode;
    m_audioPhase = mode == TProgressMode::Audio ? AudioPhase::Converting : AudioPhase::None;
    m_verifiedFile.clear();
    if (mode == TProgressMode::Erase) {
        FEraseStart = Now();
        m_progressMaximum = 100;
    }
    const JobContext& context = m_services.Job().Context();
    if (mode == TProgressMode::ImageBurn) {
        SetEjectBox(m_services.Settings().EjectAfterDataBurn, true);
        SetVerifyBox(m_services.Settings().VerifyAfterBurn, false);
    }
    // The shut-down box belongs to the job: a new job starts with it as the context says.
    const QSignalBlocker blocker(m_shutDownBox);
    m_shutDownBox->setChecked(context.shutDownAfterwards);
    ApplyPanels();
    ApplyCaptions();
    m_timer.setInterval(kPollInterval);
    m_timer.start();
}

void TFormBurnInProgress::ApplyPanels()
{
    const TProgressMode mode = m_mode;
    const bool audioWriting = mode == TProgressMode::Audio && m_audioPhase == AudioPhase::Writing;
    const bool dataBurn = mode == TProgressMode::DataBurn;
    const bool imageBurn = mode == TProgressMode::ImageBurn;
    m_panelDriveBuffer->setVisible(dataBurn || imageBurn || audioWriting);
    m_panelSoftwareBuffer->setVisible(dataBurn || imageBurn || audioWriting);
    m_panelAmount->setVisible(dataBurn || imageBurn || audioWriting ||
                              mode == TProgressMode::ImageBuild || mode == TProgressMode::Verify);
    m_panelFile->setVisible(mode == TProgressMode::Audio || dataBurn ||
                            mode == TProgressMode::ImageBuild || mode == TProgressMode::Verify);
    m_panelSpeed->setVisible(dataBurn || imageBurn || mode == TProgressMode::Verify);
    m_verifyBox->setVisible(dataBurn);
    m_ejectBox->setVisible(mode != TProgressMode::ImageBuild);
    m_shutDownBox->setVisible(true);
}

void TFormBurnInProgress::ApplyCaptions()
{
    const Languages& texts = m_services.Langs();
    QString caption;
    QString abort;
    QString fileLine;
    switch (m_mode) {
    case TProgressMode::Erase:
        caption = texts.GetLangText(12, 16);
        abort = texts.GetLangText(12, 8);
        break;
    case TProgressMode::Audio:
        caption = m_audioPhase == AudioPhase::Writing ? texts.GetLangText(12, 18)
                                                      : texts.GetLangText(12, 19);
        abort = texts.GetLangText(12, 26);
        fileLine = texts.GetLangText(12, 14);
        break;
    case TProgressMode::DataBurn:
        caption = texts.GetLangText(12, 17);
        abort = texts.GetLangText(12, 7);
        fileLine = texts.GetLangText(12, 29);
        break;
    case TProgressMode::ImageBurn:
        caption = texts.GetLangText(12, 43);
        abort = texts.GetLangText(12, 37);
        break;
    case TProgressMode::ImageBuild:
        caption = texts.GetLangText(12, 44);
        abort = texts.GetLangText(12, 35);
        fileLine = texts.GetLangText(12, 29);
        break;
    case TProgressMode::Verify:
        caption = texts.GetLangText(12, 30);
        abort = texts.GetLangText(12, 33);
        fileLine = texts.GetLangText(12, 46);
        break;
    case TProgressMode::None:
        break;
    }
    setWindowTitle(caption);
    m_abortButton->setText(abort);
    SetPlainText(m_fileCaption, fileLine);
    const bool verifying = m_mode == TProgressMode::Verify;
    SetPlainText(m_amountCaption, verifying ? texts.GetLangText(12, 45) : texts.GetLangText(12, 10));
    SetPlainText(m_speedCaption, verifying ? texts.GetLangText(12, 42) : texts.GetLangText(12, 41));
    SetPlainText(m_progressCaption, texts.GetLangText(12, 0));
    SetPlainText(m_driveBufferCaption, texts.GetLangText(12, 1));
    SetPlainText(m_softwareBufferCaption, texts.GetLangText(12, 2));
    m_verifyBox->setText(texts.GetLangText(12, 4));
    SetPlainText(m_elapsedCaption, texts.GetLangText(12, 31));
    SetPlainText(m_remainingCaption, texts.GetLangText(12, 32));
    m_shutDownBox->setText(texts.GetLangText(12, 39));
    m_ejectBox->setText(texts.GetLangText(12, 40));
}

void TFormBurnInProgress::SetVerifyBox(bool checked, bool enabled)
{
    m_verifyBox->setChecked(checked);
    m_services.Job().Context().verifyAfterwards = checked;
    m_verifyBox->setEnabled(enabled);
}

void TFormBurnInProgress::SetEjectBox(bool checked, bool enabled)
{
    m_ejectBox->setChecked(checked);
    m_services.Job().Context().ejectAfterwards = checked;
    m_ejectBox->setEnabled(enabled);
}

void TFormBurnInProgress::SetVerifiedFile(const QString& fullName)
{
    m_verifiedFile = fullName;
}

void TFormBurnInProgress::SetProgressMaximum(int64_t maximum)
{
    m_progressMaximum = maximum;
    SetGauge(m_progress, m_progressPosition, maximum);
}

void TFormBurnInProgress::ShowCopyProgress(const QString& caption, int64_t files, int64_t allFiles)
{
    setWindowTitle(caption);
    SetGauge(m_progress, files, allFiles);
}

void TFormBurnInProgress::EndCopyProgress()
{
    ApplyCaptions();
    SetGauge(m_progress, m_progressPosition, m_progressMaximum);
}

void TFormBurnInProgress::SetSpeedMaximum(int kbps)
{
    m_speedGauge->setRange(0, kbps > 0 ? kbps : 1);
}

void TFormBurnInProgress::SetConversionProgress(int64_t position, int64_t maximum)
{
    m_progressPosition = position;
    m_progressMaximum = maximum;
    SetGauge(m_progress, position, maximum);
    UpdateTimeLabels();
}

void TFormBurnInProgress::SetConversionFile(const QString& path)
{
    const QString name = FileNameOnly(path);
    SetPlainText(m_file, name);
    m_file->setToolTip(PlainToolTip(name));
}

void TFormBurnInProgress::BeginAudioWriting(int64_t totalBytes)
{
    m_timer.stop();
    m_audioPhase = AudioPhase::Writing;
    FCurrentTrackFile.clear();
    SetPlainText(m_file, QStringLiteral("???"));
    m_file->setToolTip(PlainToolTip(QStringLiteral("???")));
    m_progressPosition = 0;
    m_progressMaximum = totalBytes;
    SetGauge(m_progress, 0, totalBytes);
    SetPlainText(m_elapsed, QString());
    SetPlainText(m_remaining, QString());
    m_driveBuffer->setValue(0);
    m_softwareBuffer->setValue(0);
    ApplyPanels();
    ApplyCaptions();
    FEstimator = TgfglTimeEstimator();
    FEstimator.Start(Now());
    SetEjectBox(m_services.Settings().EjectAfterDataBurn, true);
    m_timer.start();
}

void TFormBurnInProgress::StopPolling()
{
    m_timer.stop();
}

void TFormBurnInProgress::CloseProgressWindow()
{
    TFormBurnInProgress* window = g_current;
    if (!window)
        return;
    IMainWindowServices& services = window->m_services;
    window->m_timer.stop();
    for (QProgressBar* gauge : {window->m_progress, window->m_driveBuffer, window->m_softwareBuffer})
        gauge->setValue(0);
    SetPlainText(window->m_elapsed, QString());
    SetPlainText(window->m_remaining, QString());
    window->FClosingByProgram = true;
    window->close();
    g_current = nullptr;
    services.SetTrayNumber(-1, QColor());
    services.ShowMain();
}

// ---- the log

void TFormBurnInProgress::AppendLogLine(const QString& text, bool noBreak, bool withTime)
{
    QString line = HtmlEscaped(text);
    if (withTime)
        line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" - ") +
               line;
    AppendLogHtml(line + (noBreak ? QString() : QStringLiteral("<br>")));
}

void TFormBurnInProgress::AppendLogHtml(const QString& html)
{
    if (FLogNotReady)
        FPendingLog += html;
    else
        WriteLogHtml(html);
}

void TFormBurnInProgress::WriteLogHtml(const QString& html)
{
    if (html.trimmed().isEmpty())
        return;
    // Each finished line is a block of its own, so that the document keeps the newest lines.
    QTextCursor cursor(m_log->document());
    cursor.movePosition(QTextCursor::End);
    const QStringList lines = html.split(QStringLiteral("<br>"));
    for (int i = 0; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1;
        if (last && lines[i].isEmpty())
            break;
        if (!m_lineOpen && !m_log->document()->isEmpty())
            cursor.insertBlock();
        cursor.insertHtml(lines[i]);
        m_lineOpen = last;
    }
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}

QString TFormBurnInProgress::PlainLogText() const
{
    return m_log->toPlainText() + FPendingLog;
}

// ---- showing and closing

void TFormBurnInProgress::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FClosingByProgram = false;
    if (m_onlinePanel && !m_onlineStarted) {
        m_onlineStarted = true;
        m_onlinePanel->LoadOnlinePanel();
    }
    if (FLogNotReady) {
        FLogNotReady = false;
        const QString pending = FPendingLog;
        FPendingLog.clear();
        WriteLogHtml(pending);
    }
}

void TFormBurnInProgress::changeEvent(QEvent* event)
{
    // Minimising the job window minimises the program: the main window is hidden meanwhile.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        m_services.HideMain();
    if (event->type() == QEvent::WindowStateChange && m_onlinePanel)
        m_onlinePanel->FollowWindowState(isMinimized());
    QWidget::changeEvent(event);
}

bool TFormBurnInProgress::AskToAbort()
{
    const Languages& texts = m_services.Langs();
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    const auto status = EngineStatus(burner.EngineStatus());
    QString question;
    QString logLine;
    std::function<void()> abort;
    if (m_audioPhase == AudioPhase::Writing) {
        question = texts.GetLangText(12, 27);
        logLine = texts.GetLangText(11, 55);
        abort = [this] { m_services.CueBurner().AbortWrite(); };
    } else if (m_audioPhase == AudioPhase::Converting) {
        question = texts.GetLangText(12, 22);
        logLine = texts.GetLangText(11, 41);
        abort = [this] { emit audioConversionAbortRequested(); };
    } else if (status == EngineStatus::EraseStarted || status == EngineStatus::EraseWritingZeros ||
               (m_mode == TProgressMode::Erase && status != EngineStatus::VerificationStarted)) {
        question = texts.GetLangText(12, 21);
        logLine = texts.GetLangText(11, 40);
        abort = [&burner] { burner.Abort(); };
    } else if (status == EngineStatus::VerificationStarted || m_mode == TProgressMode::Verify) {
        question = texts.GetLangText(12, 34);
        logLine = texts.GetLangText(11, 85);
        abort = [&burner] { burner.Abort(); };
    } else {
        question = texts.GetLangText(12, 9);
        logLine = texts.GetLangText(11, 39);
        abort = [&burner] { burner.Abort(); };
    }
    if (m_services.Dialogs().ShowMessage(this, MessageKind::Question, windowTitle(), question) !=
        Answer::Yes)
        return false;
    m_services.AddLog(logLine, false, true);
    abort();
    return true;
}

void TFormBurnInProgress::closeEvent(QCloseEvent* event)
{
    SettingsRecord& settings = m_services.Settings();
    settings.ProgressWindowTop = y();
    settings.ProgressWindowLeft = x();
    if (FClosingByProgram || !m_services.Job().Busy()) {
        m_timer.stop();
        if (g_current == this)
            g_current = nullptr;
        event->accept();
        return;
    }
    if (!AskToAbort()) {
        event->ignore();
        return;
    }
    // The job winds down in the recorder; it ends with the recorder's end event, which the
    // flow waits for. The main window comes back meanwhile, its job entries still refused.
    m_timer.stop();
    if (g_current == this)
        g_current = nullptr;
    m_services.ShowMain();
    event->accept();
}

// ---- polling

void TFormBurnInProgress::SetTray(int percent, const QColor& color)
{
    const bool showIcon = FTrayBlink;
    FTrayBlink = !FTrayBlink;
    if (showIcon)
        m_services.SetTrayNumber(-1, QColor());
    else
        m_services.SetTrayNumber(std::min(percent, 99), color);
}

void TFormBurnInProgress::UpdateTimeLabels()
{
    const double now = Now();
    if (FEstimator.Maximum() != m_progressMaximum) {
        FEstimator.SetMaximum(m_progressMaximum);
        FEstimator.SetPosition(m_progressPosition, now);
        FEstimator.Start(now);
    } else {
        FEstimator.SetPosition(m_progressPosition, now);
    }
    SetPlainText(m_elapsed, MinutesSecondsText(int64_t(FEstimator.Elapsed(now))));
    const double left = FEstimator.TimeLeft(now);
    SetPlainText(m_remaining, left < 1 ? QStringLiteral("???") : MinutesSecondsText(int64_t(left)));
}

void TFormBurnInProgress::ShowSpeedFactor()
{
    m_speedGauge->setFormat(
        SpeedFactorText(m_speedGauge->value(), int(m_services.Job().Context().mediumType)));
}

void TFormBurnInProgress::ShowSpeed(int measured, int maximum, bool firstPoll)
{
    // The recorder's measured speed is the one up to its previous sample: the first poll of a
    // phase has none yet, and the speed stays unknown, as before the job, until the next.
    if (firstPoll) {
        m_speedGauge->setValue(0);
        SetPlainText(m_speedLabel, QStringLiteral("???"));
        m_speedGauge->setFormat(QStringLiteral("???"));
        return;
    }
    m_speedGauge->setValue(std::min(measured, m_speedGauge->maximum()));
    SetPlainText(m_speedLabel,
                 QStringLiteral("%1/%2 KB/sec").arg(m_speedGauge->value()).arg(maximum));
    ShowSpeedFactor();
}

void TFormBurnInProgress::Tick()
{
    if (m_audioPhase == AudioPhase::Writing) {
        TickAudioWriting();
        return;
    }
    if (m_audioPhase == AudioPhase::Converting) {
        m_services.SetTrayStatus(m_services.Langs().GetLangTextWith(
            10, 11, {{QStringLiteral("<#value>"),
                      QString::number(PercentOf(m_progressPosition, m_progressMaximum))}}));
        SetTray(PercentOf(m_progressPosition, m_progressMaximum), Qt::white);
        return;
    }
    const uint16_t status = m_services.VrexBurner().EngineStatus();
    switch (EngineStatus(status)) {
    case EngineStatus::EraseStarted:
    case EngineStatus::EraseWritingZeros:
        TickErase();
        break;
    case EngineStatus::VerificationStarted:
        TickVerify();
        break;
    case EngineStatus::Writing:
        TickWriting();
        break;
    case EngineStatus::Closing:
        if (FLastStatus != status)
            TickClosing();
        break;
    case EngineStatus::WritingGaveUp:
        if (FLastStatus != status)
            TickGaveUp();
        return; // the window is closing
    default:
        break;
    }
    FLastStatus = status;
}

void TFormBurnInProgress::TickAudioWriting()
{
    audio::TCueBurner& burner = m_services.CueBurner();
    const int64_t written = burner.WrittenBytes();
    const int64_t total = burner.TotalBytes();
    if (written > 0)
        SetPlainText(m_amount, DataAmountText(written / 1048576.0, total / 1048576.0, QLocale()));
    const QString track = QString::fromStdString(burner.CurrentFileName());
    if (track != FCurrentTrackFile) {
        FCurrentTrackFile = track;
        const QString line = QString::number(burner.CurrentTrack()) + QStringLiteral(" - ") +
                             BaseNameOnly(track);
        SetPlainText(m_file, line);
        m_file->setToolTip(PlainToolTip(line));
    }
    m_progressPosition = written;
    m_progressMaximum = total;
    SetGauge(m_progress, written, total);
    SetPlainText(m_progressLabel, m_services.Langs().GetLangText(12, 48));
    UpdateTimeLabels();
    SetGauge(m_softwareBuffer, burner.GetCacheFill(), 100);
    const int64_t bufferSize = burner.DeviceBufferSize();
    SetGauge(m_driveBuffer, bufferSize - int64_t(burner.DeviceFreeBufferSize()), bufferSize);
    const int percent = PercentOf(written, total);
    m_services.SetTrayStatus(m_services.Langs().GetLangTextWith(
        10, 14,
        {{QStringLiteral("<#value>"), QString::number(percent)},
         {QStringLiteral("<#filename>"), BaseNameOnly(FCurrentTrackFile)},
         {QStringLiteral("<#tracknumber>"), QString::number(burner.CurrentTrack())}}));
    SetTray(percent, QColor(255, 255, 0));
}

void TFormBurnInProgress::TickErase()
{
    m_timer.setInterval(kErasePollInterval);
    const JobContext& context = m_services.Job().Context();
    // Whole seconds, as the clock shows them.
    const double seconds = std::floor(Now() - FEraseStart);
    const int percent = EraseProgressPercent(seconds, context.writeSpeed,
                                             int(context.mediumType), context.eraseKind == 1);
    m_progressMaximum = 100;
    m_progressPosition = percent;
    SetGauge(m_progress, percent, 100);
    SetPlainText(m_progressLabel, m_services.Langs().GetLangText(12, 49));
    UpdateTimeLabels();
    m_services.SetTrayStatus(m_services.Langs().GetLangTextWith(
        10, 1, {{QStringLiteral("<#value>"), QString::number(percent)}}));
    SetTray(percent, QColor(128, 0, 0));
}

void TFormBurnInProgress::TickVerify()
{
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    const int32_t index = burner.ReadingFileIndex();
    const QString file = index >= 0 ? QString::fromStdU16String(burner.FileName(index))
                                    : m_verifiedFile;
    SetPlainText(m_file, file.isEmpty() ? QStringLiteral("???") : FileNameOnly(file));
    m_file->setToolTip(PlainToolTip(file));
    const int64_t verified = burner.VerifiedSectors();
    const int64_t total = burner.VerifyTotalSectors();
    if (verified > 0)
        SetPlainText(m_amount, DataAmountText(verified / 512.0, total / 512.0, QLocale()));
    m_progressPosition = verified;
    m_progressMaximum = total;
    SetGauge(m_progress, verified, total);
    SetPlainText(m_progressLabel, m_services.Langs().GetLangText(12, 50));
    ShowSpeed(burner.MeasuredReadSpeed(), m_speedGauge->maximum(),
              FLastStatus != uint16_t(EngineStatus::VerificationStarted));
    UpdateTimeLabels();
    const int percent = PercentOf(verified, total);
    m_services.SetTrayStatus(m_services.Langs().GetLangTextWith(
        10, 8, {{QStringLiteral("<#value>"), QString::number(percent)}}));
    SetTray(percent, QColor(0, 255, 0));
}

void TFormBurnInProgress::TickWriting()
{
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    const JobContext& context = m_services.Job().Context();
    if (m_mode == TProgressMode::ImageBurn) {
        SetPlainText(m_file, m_imageFile);
        m_file->setToolTip(PlainToolTip(m_imageFile));
    } else {
        const int32_t index = burner.WritingFileIndex();
        const QString file =
            index >= 0 ? QString::fromStdString(burner.FileSourcePath(index)) : QString();
        SetPlainText(m_file, file.isEmpty() ? QStringLiteral("???") : FileNameOnly(file));
        m_file->setToolTip(PlainToolTip(file));
    }
    const int64_t written = burner.SectorsWritten();
    const int64_t total = burner.TotalSectors();
    if (written > 0)
        SetPlainText(m_amount, DataAmountText(written / 512.0, total / 512.0, QLocale()));
    SetGauge(m_softwareBuffer, burner.CacheFill(), burner.CacheCapacity());
    m_progressPosition = written;
    m_progressMaximum = total;
    SetGauge(m_progress, written, total);
    SetPlainText(m_progressLabel, m_services.Langs().GetLangText(12, 51));
    const int speedMaximum = context.writeSpeed > 0 ? context.writeSpeed : 1;
    m_speedGauge->setRange(0, speedMaximum);
    ShowSpeed(burner.MeasuredWriteSpeed(), context.writeSpeed,
              FLastStatus != uint16_t(EngineStatus::Writing));
    UpdateTimeLabels();
    if (m_mode == TProgressMode::ImageBuild)
        SetGauge(m_driveBuffer, 100, 100);
    else
        SetGauge(m_driveBuffer, burner.BufferFill(), burner.BufferSize());
    const int percent = PercentOf(written, total);
    const PlaceholderList value{{QStringLiteral("<#value>"), QString::number(percent)}};
    const Languages& texts = m_services.Langs();
    if (m_mode == TProgressMode::ImageBurn)
        m_services.SetTrayStatus(texts.GetLangTextWith(10, 20, value));
    else if (m_mode == TProgressMode::ImageBuild)
        m_services.SetTrayStatus(texts.GetLangTextWith(10, 17, value));
    else
        m_services.SetTrayStatus(texts.GetLangTextWith(10, 4, value));
    SetTray(percent, Qt::black);
}

void TFormBurnInProgress::TickClosing()
{
    recorder::TVrexBurnerPro& burner = m_services.VrexBurner();
    const double total = burner.TotalSectors() / 512.0;
    SetPlainText(m_amount, DataAmountText(total, total, QLocale()));
    m_driveBuffer->setValue(0);
    SetPlainText(m_progressLabel, m_services.Langs().GetLangText(12, 52));
    m_softwareBuffer->setValue(0);
    m_progressPosition = m_progressMaximum = 100;
    SetGauge(m_progress, 100, 100);
    m_speedGauge->setValue(0);
    SetPlainText(m_remaining, QStringLiteral("..."));
    SetPlainText(m_speedLabel, QStringLiteral("???"));
    m_speedGauge->setFormat(QStringLiteral("???"));
    m_services.AddLog(m_services.Langs().GetLangText(11, 16), false, true);
    m_services.SetTrayStatus(m_services.Langs().GetLangText(10, 7));
    m_services.SetTrayNumber(-1, QColor());
}

void TFormBurnInProgress::TickGaveUp()
{
    m_timer.stop();
    // The recorder's error text clears when read: it is read once into the job, where the
    // end of the job finds it.
    JobContext& context = m_services.Job().Context();
    if (context.errorText.isEmpty())
        context.errorText = QString::fromStdString(m_services.VrexBurner().GetErrorText());
    m_services.AddLog(context.errorText + QStringLiteral(" Burner Error Aborting"), false, true);
    CloseProgressWindow();
}

} // namespace quillmere

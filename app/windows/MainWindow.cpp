#include "MainWindow.h"

#include "BusyCursor.h"
#include "CommandPanel.h"
#include "CustomizeToolbarWindow.h"
#include "DropWindow.h"
#include "GettingStartedPanel.h"
#include "MainLog.h"
#include "MainToolbar.h"
#include "PlainText.h"
#include "PowerOff.h"
#include "PrintWindow.h"
#include "flows/AudioBurnWiring.h"
#include "flows/DataBurnWiring.h"
#include "QtUserDialogs.h"
#include "SafeTextBrowser.h"
#include "TopLevelCompilation.h"
#include "windows/BurnInProgress.h"
#include "windows/CompilationArea.h"
#include "windows/CompilationView.h"
#include "windows/DiscSpacePanel.h"
#include "TrayIcon.h"
#include "UrlOpener.h"
#include "UrlPolicy.h"
#include "audio/CueBurner.h"
#include "core/TextHelpers.h"
#include "flows/DriveController.h"
#include "flows/EraseFlow.h"
#include "flows/TranslationMail.h"
#include "flows/MediumReadiness.h"
#include "net/SystemInfo.h"
#include "net/Connectivity.h"
#include "net/UpdateCheck.h"
#include "windows/BrowserWindow.h"
#include "windows/OnlinePanel.h"
#include "windows/ReportBugsWindow.h"
#include "recorder/VrexBurnerPro.h"
#include "windows/DriveComboBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QScreen>

namespace quillmere {
namespace {

QIcon StandardIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

void SetIcons(MainActions& actions)
{
    const std::pair<ActionId, QStyle::StandardPixmap> icons[] = {
        {ActionId::NewCompilation, QStyle::SP_FileIcon},
        {ActionId::LoadProject, QStyle::SP_DialogOpenButton},
        {ActionId::SaveProject, QStyle::SP_DialogSaveButton},
        {ActionId::FlyWindow, QStyle::SP_DesktopIcon},
        {ActionId::AddFilesFolders, QStyle::SP_FileDialogNewFolder},
        {ActionId::Paste, QStyle::SP_FileDialogContentsView},
        {ActionId::DeleteSelected, QStyle::SP_DialogDiscardButton},
        {ActionId::DeleteAll, QStyle::SP_TrashIcon},
        {ActionId::Rename, QStyle::SP_FileDialogDetailedView},
        {ActionId::NewFolder, QStyle::SP_DirIcon},
        {ActionId::Burn, QStyle::SP_DriveCDIcon},
        {ActionId::BurnAudio, QStyle::SP_MediaVolume},
        {ActionId::BurnImage, QStyle::SP_DriveDVDIcon},
        {ActionId::SaveImage, QStyle::SP_DriveHDIcon},
        {ActionId::ImportSession, QStyle::SP_ArrowDown},
        {ActionId::EraseDisc, QStyle::SP_DialogResetButton},
        {ActionId::DiscInfo, QStyle::SP_MessageBoxInformation},
        {ActionId::Eject, QStyle::SP_MediaSeekForward},
        {ActionId::LoadTray, QStyle::SP_MediaSeekBackward},
        {ActionId::Settings, QStyle::SP_FileDialogListView},
        {ActionId::Print, QStyle::SP_FileDialogInfoView},
        {ActionId::Help, QStyle::SP_DialogHelpButton},
        {ActionId::Exit, QStyle::SP_DialogCloseButton},
        {ActionId::OnlineRecorderCheck, QStyle::SP_BrowserReload},
        {ActionId::SelectAll, QStyle::SP_DialogApplyButton},
        {ActionId::CollapseAll, QStyle::SP_ToolBarVerticalExtensionButton},
        {ActionId::ExpandAll, QStyle::SP_ToolBarHorizontalExtensionButton},
        {ActionId::Properties, QStyle::SP_FileDialogInfoView},
    };
    for (const auto& [id, pixmap] : icons)
        actions.Get(id)->setIcon(StandardIcon(pixmap));
}

} // namespace

TFormMasterKVX::TFormMasterKVX(MainWindowDependencies dependencies, QWidget* parent)
    : QMainWindow(parent), m_dependencies(std::move(dependencies)),
      m_folders(m_dependencies.folders), m_compilation(std::make_unique<TopLevelCompilation>())
{
    setObjectName(QStringLiteral("FormMasterKVX"));
    if (m_dependencies.dialogs) {
        m_dialogs = m_dependencies.dialogs;
    } else {
        m_ownDialogs = std::make_unique<QtUserDialogs>(m_languages);
        m_dialogs = m_ownDialogs.get();
    }
    if (m_dependencies.urlOpener) {
        m_urlOpener = m_dependencies.urlOpener;
    } else {
        m_ownUrlOpener = std::make_unique<DesktopUrlOpener>();
        m_urlOpener = m_ownUrlOpener.get();
    }
    if (m_dependencies.powerOff) {
        m_powerOff = m_dependencies.powerOff;
    } else {
        m_ownPowerOff = std::make_unique<LogindPowerOff>();
        m_powerOff = m_ownPowerOff.get();
    }
    m_vrexBurner = std::make_unique<recorder::TVrexBurnerPro>(&m_sink);
    m_cueBurner = std::make_unique<audio::TCueBurner>();

    m_actions = new MainActions(this);
    SetIcons(*m_actions);
    setWindowIcon(StandardIcon(QStyle::SP_DriveCDIcon));
    BuildLayout();
    BuildMenus();
    m_drives = std::make_unique<TDriveController>(*this, *m_commandPanel->DriveBox(),
                                                  *m_commandPanel->SpeedBox());
    m_drives->SetAspiLibraryPath(QString::fromStdString(m_dependencies.aspiLibraryPath));
    m_erase = std::make_unique<TEraseFlow>(*this, *m_drives);
    m_mailer = std::make_unique<TTranslationMailer>(
        [this](const QString& line) { AddLog(line, false, true); });
    ConnectActions();
    ConnectOnlineServices();
    ConnectCompilation();
    ConnectDrives();
    const DataBurnPlugIn dataBurn = PlugInDataBurn(*this);
    PlugInAudioBurn(*this, *dataBurn.drive);

    TimerRefreshStatus.setInterval(500);
    for (QTimer* oneShot : {&TimerWriteDone, &TimerCueWriteDone, &TimerEraseDone}) {
        oneShot->setInterval(100);
        oneShot->setSingleShot(true);
    }
    TimerShowShutdown.setInterval(300);
    TimerShowShutdown.setSingleShot(true);
    TimerClose.setInterval(1);
    TimerClose.setSingleShot(true);
    TimerAutoUpdate.setInterval(5000);
    TimerAutoUpdate.setSingleShot(true);
    TimerisConnectedToInternet.setInterval(5000);
    connect(&TimerRefreshStatus, &QTimer::timeout, this, &TFormMasterKVX::RefreshStatus);
    connect(&TimerClose, &QTimer::timeout, this, &QWidget::close);
    connect(&m_job, &JobState::busyChanged, this, [this](bool busy) {
        RefreshActionStates(false);
        if (!busy && m_closeWhenJobEnds)
            TimerClose.start();
    });
}

TFormMasterKVX::~TFormMasterKVX()
{
    // The compilation uses the window's services: it goes while they are all still there.
    m_compilation = std::make_unique<TopLevelCompilation>();
    delete m_compilationPart;
    m_compilationPart = nullptr;
    // The flows use the recorders and the boxes; then the recorders join their workers, which
    // may still post to the sink.
    m_mailer.reset(); // stops and joins the mail threads
    delete m_onlinePanel; // it uses the connectivity check
    m_onlinePanel = nullptr;
    m_connectivity.reset(); // stops and joins the pings
    m_erase.reset();
    m_drives.reset();
    m_cueBurner.reset();
    m_vrexBurner.reset();
}

void TFormMasterKVX::BuildLayout()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_commandPanel = new CommandPanel(central);
    layout->addWidget(m_commandPanel);

    m_toolbarWidget = new QToolBar(central);
    m_toolbarWidget->setObjectName(QStringLiteral("ToolBarMain"));
    m_toolbarWidget->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbarWidget->setIconSize(QSize(24, 24));
    m_toolbarWidget->setMovable(false);
    m_toolbarWidget->setFloatable(false);
    layout->addWidget(m_toolbarWidget);
    m_toolbar = std::make_unique<MainToolbar>(m_toolbarWidget, *m_actions);

    m_compilationArea = new QStackedWidget(central);
    m_compilationArea->setObjectName(QStringLiteral("AreaCompilation"));
    m_gettingStarted = new GettingStartedPanel(m_compilationArea);
    m_compilationArea->addWidget(m_gettingStarted);
    layout->addWidget(m_compilationArea, 1);

    auto* discSpace = new QFrame(central);
    discSpace->setObjectName(QStringLiteral("PanelDiscSpace"));
    discSpace->setFrameShape(QFrame::StyledPanel);
    discSpace->setFixedHeight(52);
    m_discSpacePanel = discSpace;
    layout->addWidget(m_discSpacePanel);

    m_logPanel = new QWidget(central);
    m_logPanel->setObjectName(QStringLiteral("PanelLog"));
    m_logPanel->setFixedHeight(122);
    auto* logLayout = new QHBoxLayout(m_logPanel);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(2);
    BuildOnlineServices();
    m_onlinePanel->setParent(m_logPanel);
    m_onlinePanel->setFixedSize(240, 122);
    m_onlinePanel->hide();
    logLayout->addWidget(m_onlinePanel);
    m_logView = new SafeTextBrowser(m_logPanel);
    m_logView->setObjectName(QStringLiteral("WebBrowserLog"));
    logLayout->addWidget(m_logView, 1);
    layout->addWidget(m_logPanel);
    m_log = new MainLog(m_logView, this);
    m_log->SetOpener([this](const QString& address) { OpenUrl(address, true); });

    setCentralWidget(central);

    const int widths[] = {180, 200, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = NewPlainLabel(QString(), this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        statusBar()->addWidget(panel, i == 2 ? 1 : 0);
        m_statusPanels[size_t(i)] = panel;
    }

    setMinimumSize(700, 480);
    resize(950, 648);
}

void TFormMasterKVX::BuildMenus()
{
    MainActions& a = *m_actions;
    const auto add = [&](QMenu* menu, std::initializer_list<ActionId> ids) {
        for (ActionId id : ids)
            menu->addAction(a.Get(id));
    };
    m_menus[0] = menuBar()->addMenu(QString());
    add(m_menus[0], {ActionId::NewCompilation, ActionId::LoadProject, ActionId::SaveProject,
                     ActionId::Print, ActionId::FlyWindow});
    m_menus[0]->addSeparator();
    add(m_menus[0], {ActionId::Exit});
    m_menus[1] = menuBar()->addMenu(QString());
    add(m_menus[1], {ActionId::AddFilesFolders, ActionId::Paste, ActionId::DeleteSelected,
                     ActionId::DeleteAll, ActionId::Rename, ActionId::NewFolder,
                     ActionId::SelectAll, ActionId::CollapseAll, ActionId::ExpandAll,
                     ActionId::Properties});
    m_menus[2] = menuBar()->addMenu(QString());
    add(m_menus[2], {ActionId::Burn, ActionId::BurnAudio, ActionId::BurnImage,
                     ActionId::SaveImage, ActionId::ImportSession, ActionId::EraseDisc,
                     ActionId::DiscInfo, ActionId::Eject, ActionId::LoadTray,
                     ActionId::OnlineRecorderCheck});
    m_menus[3] = menuBar()->addMenu(QString());
    add(m_menus[3], {ActionId::Language, ActionId::Settings, ActionId::BugReport,
                     ActionId::CustomizeToolbar});
    m_menus[4] = menuBar()->addMenu(QString());
    add(m_menus[4], {ActionId::ShowLog, ActionId::HideLog, ActionId::Restore, ActionId::Minimize});
    m_helpMenu = menuBar()->addMenu(QString());
    add(m_helpMenu, {ActionId::Help, ActionId::HomePage, ActionId::Update, ActionId::About});
    m_helpMenu->addSeparator();
    m_versionEntry = m_helpMenu->addAction(QString());
    m_versionEntry->setEnabled(false);

    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("PopupMenuTray"));
    add(m_trayMenu, {ActionId::Restore, ActionId::Minimize, ActionId::FlyWindow, ActionId::Burn,
                     ActionId::BurnAudio, ActionId::EraseDisc});
    m_trayMenu->addSeparator();
    add(m_trayMenu, {ActionId::Exit});
    m_tray = new TrayController(windowIcon(), m_trayMenu, this);
    connect(m_tray, &TrayController::doubleClicked, this, &TFormMasterKVX::BringToFront);
}

void TFormMasterKVX::ConnectActions()
{
    MainActions& a = *m_actions;
    const auto on = [&](ActionId id, auto slot) {
        connect(a.Get(id), &QAction::triggered, this, slot);
        a.SetBuilt(id, true);
    };
    on(ActionId::Exit, [this] { close(); });
    on(ActionId::ShowLog, [this] {
        m_settings.ShowLog = !m_settings.ShowLog;
        ApplyShowLog();
    });
    on(ActionId::HideLog, [this] {
        m_settings.ShowLog = !m_settings.ShowLog;
        ApplyShowLog();
    });
    on(ActionId::Restore, [this] { BringToFront(); });
    on(ActionId::Print, [this] { ShowPrintWindow(*this); });
    on(ActionId::FlyWindow, [this] {
        TFormDrop* drop = OpenDropWindow(*this, m_actions->Get(ActionId::Burn), m_actions->Get(ActionId::BurnAudio));
        if (m_compilationPart)
            connect(m_compilationPart, &quillmere::CompilationArea::totalsChanged, drop, &TFormDrop::RefreshTotals,
                    Qt::UniqueConnection);
    });
    on(ActionId::CustomizeToolbar, [this] {
        TFormCustomizeEasyToolbar window(m_languages, *m_toolbar, m_settings.ToolbarButtons,
                                         SettingsRecord().ToolbarButtons, [this] { ArrangeToolbar(); }, this);
        window.exec();
    });
    on(ActionId::Minimize, [this] { showMinimized(); });
    on(ActionId::Help, [this] { OpenUrl(m_addresses.help, false); });
    on(ActionId::HomePage, [this] { OpenUrl(m_addresses.homePage, false); });
    on(ActionId::About, [this] {
        m_dialogs->ShowMessage(this, MessageKind::Information, m_languages.GetLangText(2, 22),
                               m_languages.GetLangText(0, 3) + QStringLiteral(" V.") +
                                   QStringLiteral(QUILLMERE_VERSION));
    });
    connect(m_gettingStarted->HelpButton(), &QPushButton::clicked, a.Get(ActionId::Help),
            &QAction::trigger);
    ConnectSettings();
    for (int i = 0; i < kActionCount; ++i)
        addAction(a.Get(ActionId(i))); // shortcuts work while the menus are closed

    on(ActionId::EraseDisc, [this] { m_erase->StartErase(); });
    on(ActionId::Eject, [this] { m_drives->EjectExecute(); });
    on(ActionId::LoadTray, [this] { m_drives->LoadTrayExecute(); });
    on(ActionId::DiscInfo, [this] { m_drives->ShowDiscInfo(); });
    on(ActionId::ImportSession, [this] { m_drives->ShowSessions(); });
    on(ActionId::BugReport, [this] { ShowBugReport(); });

    connect(m_commandPanel->VolumeName(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_settings.VolumeName = text; });
    connect(m_commandPanel->CloseDisc(), &QCheckBox::toggled, this, [this](bool on) {
        m_settings.CloseDisc = on;
        m_vrexBurner->SetFinalizeDisc(on);
        m_cueBurner->FinalizeDisc = on;
    });
    connect(m_commandPanel->QuickErase(), &QCheckBox::toggled, this,
            [this](bool on) { m_settings.QuickErase = on; });
}

void TFormMasterKVX::ShowBugReport()
{
    if (!EnsureMediumReady(*this))
        return;
    const QString info = SystemInfoText();
    auto* window = new TFormReportBugs(
        m_languages, *m_dialogs, m_settings.BugFormAddress, info,
        [this](const QString& address, const QStringList& encoded, const QStringList& raw) {
            OpenBrowserWindow(m_languages, *m_urlOpener, address, encoded, raw, this);
        },
        this);
    window->show();
}

QString TFormMasterKVX::SystemInfoText()
{
    return BuildSystemInfo(QStringLiteral(QUILLMERE_VERSION),
                           CollectMachineFacts(QString::fromStdString(m_dependencies.aspiLibraryPath)),
                           ReadDriveFacts(*m_vrexBurner, m_drives->SelectedDisplayName()));
}

void TFormMasterKVX::ConnectCompilation()
{
    auto* part = new quillmere::CompilationArea(*this, this);
    m_compilationPart = part;
    SetCompilation(std::make_unique<CompilationAreaSource>(*part), &part->View());
    auto* discLayout = new QVBoxLayout(m_discSpacePanel);
    discLayout->setContentsMargins(0, 0, 0, 0);
    discLayout->addWidget(&part->DiscSpace());
    part->AcceptFileDropsOn(*this);
    part->volumeName = [this] { return m_commandPanel->VolumeName()->text(); };
    connect(part, &quillmere::CompilationArea::volumeNameLoaded, this, [this](const QString& name) {
        m_commandPanel->VolumeName()->setText(name);
        m_settings.VolumeName = name;
    });
    connect(part, &quillmere::CompilationArea::firstAddition, this, &TFormMasterKVX::ShowCompilationView);
    connect(part, &quillmere::CompilationArea::totalsChanged, this,
            [this](const QString& size, const QString& duration) {
                SetPlainText(m_statusPanels[0], size);
                SetPlainText(m_statusPanels[1], duration);
            });
    connect(part, &quillmere::CompilationArea::addBatchCaption, this,
            [this](const QString& caption) { UpdateCaption(caption); });
    // The window's Ctrl+V serves the view too.
    part->ActionPaste->setShortcut(QKeySequence());
    const std::pair<ActionId, QAction*> served[] = {
        {ActionId::NewCompilation, part->ActionNewCompilation},
        {ActionId::LoadProject, part->ActionLoadProject},
        {ActionId::SaveProject, part->ActionSaveProject},
        {ActionId::AddFilesFolders, part->ActionAddFiles},
        {ActionId::Paste, part->ActionPaste},
        {ActionId::DeleteSelected, part->ActionDeleteSelected},
        {ActionId::DeleteAll, part->ActionDeleteAll},
        {ActionId::Rename, part->ActionRename},
        {ActionId::NewFolder, part->ActionNewFolder},
        {ActionId::SelectAll, part->ActionSelectAll},
        {ActionId::CollapseAll, part->ActionCollapseAll},
        {ActionId::ExpandAll, part->ActionExpandAll},
        {ActionId::Properties, part->ActionProperties},
    };
    for (const auto& [id, own] : served) {
        connect(m_actions->Get(id), &QAction::triggered, own, &QAction::trigger);
        m_actions->SetBuilt(id, true);
        m_compilationActions[size_t(id)] = own;
        connect(own, &QAction::changed, this, [this] { RefreshActionStates(false); });
    }
}

void TFormMasterKVX::ConnectDrives()
{
    connect(m_drives.get(), &TDriveController::discChanged, this, [this] {
        RefreshTotals();
        emit selectedMediumChanged();
    });
    connect(m_drives.get(), &TDriveController::driveChanged, this, [this] {
        TakeRecorderNames();
        UpdateCaption();
    });
    connect(m_drives.get(), &TDriveController::audioRecorderChanged, this, [this](bool available) {
        m_audioRecorderAvailable = available;
        RefreshActionStates(false);
    });
}

void TFormMasterKVX::TakeRecorderNames()
{
    if (!m_drives->RecorderReady()) {
        m_recorderDescription.clear();
        m_recorderLetter.clear();
        return;
    }
    m_recorderDescription = m_drives->SelectedDisplayName().trimmed();
    m_recorderLetter = m_drives->SelectedLetter();
}

void TFormMasterKVX::ApplyCaptions()
{
    m_actions->ApplyCaptions(m_languages);
    m_commandPanel->ApplyCaptions(m_languages);
    m_gettingStarted->ApplyCaptions(m_languages);
    m_menus[0]->setTitle(m_languages.GetLangText(8, 0));
    m_menus[1]->setTitle(m_languages.GetLangText(8, 1));
    m_menus[2]->setTitle(m_languages.GetLangText(8, 2));
    m_menus[3]->setTitle(m_languages.GetLangText(8, 4));
    m_menus[4]->setTitle(m_languages.GetLangText(8, 5));
    m_helpMenu->setTitle(m_languages.GetLangText(8, 3));
    m_versionEntry->setText(m_languages.GetLangText(0, 3) + QStringLiteral(" V.") +
                            QStringLiteral(QUILLMERE_VERSION));
    m_toolbarWidget->setAccessibleName(m_languages.GetLangText(8, 4));
    m_logView->setAccessibleName(m_languages.GetLangText(2, 50));
    m_discSpacePanel->setAccessibleName(m_languages.GetLangText(19, 3));
    m_statusPanels[0]->setAccessibleName(m_languages.GetLangText(19, 3));
    m_statusPanels[1]->setAccessibleName(m_languages.GetLangText(19, 6));
    m_statusPanels[2]->setAccessibleName(m_languages.GetLangText(10, 0));
    m_compilationArea->setAccessibleName(m_languages.GetLangText(6, 0));
    m_onlinePanel->setAccessibleName(m_languages.GetLangText(11, 173));
    m_onlinePanel->View()->setAccessibleName(m_languages.GetLangText(11, 173));
    RefreshTotals();
    emit m_signals.languageChanged();
}

void TFormMasterKVX::ArrangeToolbar()
{
    m_toolbar->ArrangeToolbar(m_settings.ToolbarButtons);
    for (QAction* action : m_toolbarWidget->actions())
        if (QWidget* button = m_toolbarWidget->widgetForAction(action))
            button->setAccessibleName(action->text());
}

void TFormMasterKVX::ApplyShowLog()
{
    m_logPanel->setVisible(m_settings.ShowLog);
    m_actions->Get(ActionId::ShowLog)->setVisible(!m_settings.ShowLog);
    m_actions->Get(ActionId::HideLog)->setVisible(m_settings.ShowLog);
}

void TFormMasterKVX::RefreshActionStates(bool)
{
    const bool busy = m_job.Busy();
    for (int i = 0; i < kActionCount; ++i) {
        const ActionId id = ActionId(i);
        bool enabled = m_actions->Built(id) && !(busy && MainActions::StartsJobOrDriveCommand(id));
        if (const QAction* own = m_compilationActions[size_t(id)])
            enabled = enabled && own->isEnabled();
        if (id == ActionId::Help)
            enabled = enabled && OpenableWebUrl(m_addresses.help).isValid();
        if (id == ActionId::HomePage)
            enabled = enabled && OpenableWebUrl(m_addresses.homePage).isValid();
        if (id == ActionId::Update)
            enabled = enabled && OpenableWebUrl(m_settings.UpdateInfoAddress).isValid();
        if (id == ActionId::BurnAudio)
            enabled = enabled && m_audioRecorderAvailable; // never on another drive than shown
        if (id == ActionId::Restore)
            enabled = isMinimized() || !isVisible();
        if (id == ActionId::Minimize)
            enabled = isVisible() && !isMinimized();
        m_actions->Get(id)->setEnabled(enabled);
    }
    m_gettingStarted->HelpButton()->setEnabled(m_actions->Get(ActionId::Help)->isEnabled());
    // No drive command from the window while a job owns the drive.
    m_commandPanel->DriveBox()->setEnabled(!busy);
    m_commandPanel->SpeedBox()->setEnabled(!busy);
    m_commandPanel->VolumeName()->setEnabled(!busy);
    m_commandPanel->CloseDisc()->setEnabled(!busy);
    m_commandPanel->QuickErase()->setEnabled(!busy);
}

Status TFormMasterKVX::SaveConfig()
{
    StoreConfig(m_settings, QStringLiteral(QUILLMERE_VERSION), m_config);
    return m_config.SaveConfig(m_folders.configFile);
}

void TFormMasterKVX::AddLog(const QString& text, bool noBreak, bool withTime)
{
    m_log->AddLog(text, noBreak, withTime);
}

void TFormMasterKVX::AddHelpLink(const QString& errorName, int kind)
{
    m_log->AddHelpLink(errorName, kind, m_addresses.help, m_languages.GetLangText(11, 67),
                       m_languages.GetLangText(11, 68));
}

void TFormMasterKVX::SetTrayStatus(const QString& text)
{
    m_tray->SetTip(text);
    SetPlainText(m_statusPanels[2], text);
}

void TFormMasterKVX::SetTrayNumber(int number, const QColor& color)
{
    m_tray->SetTrayNumber(number, color);
}

void TFormMasterKVX::OpenUrl(const QString& address, bool)
{
    // Both ways end in the desktop's browser; only web addresses are handed to it.
    const QUrl url = OpenableWebUrl(address);
    if (!url.isValid())
        return;
    m_urlOpener->Open(url);
}

void TFormMasterKVX::ShowMain()
{
    show();
    raise();
}

void TFormMasterKVX::HideMain()
{
    hide();
}

void TFormMasterKVX::BringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    RefreshActionStates(false);
}

void TFormMasterKVX::UpdateCaption(const QString& text)
{
    QString caption = m_languages.GetLangText(0, 0);
    if (m_recorderDescription.isEmpty()) {
        setWindowTitle(caption + QStringLiteral(" - DRIVE NOT FOUND"));
        return;
    }
    caption += QStringLiteral(" - ") + m_recorderDescription;
    if (!m_recorderLetter.isEmpty())
        caption += QStringLiteral(" - ") + m_recorderLetter + u':';
    if (!text.isEmpty())
        caption += QStringLiteral(" - ") + text;
    setWindowTitle(caption);
}

void TFormMasterKVX::BeginAddBatch(bool forJob)
{
    m_batchFiles = 0;
    m_batchFolders = 0;
    m_batchForJob = forJob;
    m_batchRunning = true;
    m_batchAllFiles = 0;
    if (forJob)
        m_compilation->ForEachNode([this](const CompilationNode& node) {
            m_batchAllFiles += node.data->IsFolder ? 0 : 1;
        });
    TimerRefreshStatus.start();
}

void TFormMasterKVX::CountAdded(int files, int folders)
{
    m_batchFiles += files;
    m_batchFolders += folders;
}

void TFormMasterKVX::EndAddBatch()
{
    RefreshStatus();
    TimerRefreshStatus.stop();
    m_batchRunning = false;
    m_busyCursor.reset();
    if (!m_batchForJob)
        UpdateCaption();
    else if (TFormBurnInProgress* window = TFormBurnInProgress::Current())
        window->EndCopyProgress();
    RefreshTotals();
    RefreshActionStates(false);
}

void TFormMasterKVX::RefreshStatus()
{
    if (!m_batchRunning)
        return;
    SetTrayNumber(-1, Qt::black);
    const QString text = m_languages.GetLangTextWith(
        12, 11,
        {{QStringLiteral("<#files>"), QString::number(m_batchFiles)},
         {QStringLiteral("<#directories>"), QString::number(m_batchFolders)}});
    // A batch of a job shows its count in the progress window.
    if (!m_batchForJob)
        UpdateCaption(text);
    else if (TFormBurnInProgress* window = TFormBurnInProgress::Current())
        window->ShowCopyProgress(text, m_batchFiles, m_batchAllFiles);
}

void TFormMasterKVX::RefreshTotals()
{
    if (m_compilationPart) {
        // The status texts of the compilation (15/0, and 15/1 or 15/2).
        SetPlainText(m_statusPanels[0], m_compilationPart->SizeStatusText());
        SetPlainText(m_statusPanels[1], m_compilationPart->DurationStatusText());
        return;
    }
    int64_t bytes = 0;
    double seconds = 0;
    m_compilation->ForEachNode([&](const CompilationNode& node) {
        bytes += node.data->Size;
        if (node.data->Duration > 0)
            seconds += node.data->Duration;
    });
    SetPlainText(m_statusPanels[0], FormatSize(kUnitAuto, 2, bytes));
    const DurationParts parts = SplitDuration(seconds);
    SetPlainText(m_statusPanels[1], parts.minutes + u':' + parts.seconds.rightJustified(2, u'0'));
}

void TFormMasterKVX::SetCompilation(std::unique_ptr<ICompilationSource> source, QWidget* view)
{
    if (source)
        m_compilation = std::move(source);
    if (view) {
        if (m_compilationView)
            m_compilationArea->removeWidget(m_compilationView);
        m_compilationView = view;
        m_compilationArea->addWidget(view);
    }
    RefreshTotals();
}

void TFormMasterKVX::ShowCompilationView()
{
    if (m_compilationView)
        m_compilationArea->setCurrentWidget(m_compilationView);
}

void TFormMasterKVX::MediumChangedIn(const QString& letter)
{
    // Held while a job owns the drive, applied at its end.
    m_drives->MediumChanged(letter);
}

void TFormMasterKVX::SetBusyCursor(bool busy)
{
    if (busy && !m_busyCursor)
        m_busyCursor = std::make_unique<BusyCursor>();
    else if (!busy)
        m_busyCursor.reset();
}

void TFormMasterKVX::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        RefreshActionStates(false);
        m_onlinePanel->FollowWindowState(isMinimized());
    }
}

std::vector<ScreenArea> TFormMasterKVX::Screens() const
{
    if (!m_dependencies.screens.empty())
        return m_dependencies.screens;
    std::vector<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        ScreenArea entry{area.left(), area.top(), area.width(), area.height()};
        if (screen == QGuiApplication::primaryScreen())
            screens.insert(screens.begin(), entry);
        else
            screens.push_back(entry);
    }
    return screens;
}

} // namespace quillmere

// The main window's online services: the connectivity check, its online panel and the update
// check. Each needs its address setting; while that is empty the service is off and nothing is
// contacted.

#include "SafeTextBrowser.h"
#include "UrlOpener.h"
#include "UserDialogs.h"
#include "net/Connectivity.h"
#include "net/HostList.h"
#include "net/UpdateCheck.h"
#include "windows/BrowserWindow.h"
#include "windows/MainWindow.h"
#include "windows/OnlinePanel.h"

namespace quillmere {

QWidget* TFormMasterKVX::OnlinePanel() const
{
    return m_onlinePanel;
}

TOnlinePanel* TFormMasterKVX::NewOnlinePanel(QTimer& pollTimer, QWidget* parent)
{
    TOnlinePanel::Hooks hooks;
    hooks.panelBase = [this] { return m_settings.OnlinePanelAddress; };
    hooks.lastMediumClass = [this] { return m_settings.LastMediumClass; };
    hooks.storeHostList = [this](const QStringList& hosts) { m_settings.OnlinePanelList = hosts; };
    hooks.openOwnBrowser = [this](const QUrl& url) {
        OpenBrowserWindow(m_languages, *m_urlOpener, url.toString(), {}, {}, this);
    };
    hooks.openDesktop = [this](const QUrl& url) { m_urlOpener->Open(url); };
    hooks.log = [this](const QString& line) { AddLog(line, false, true); };
    auto* panel = new TOnlinePanel(*m_connectivity, pollTimer, m_languages, std::move(hooks), parent);
    panel->setObjectName(QStringLiteral("PanelOnline"));
    panel->setAccessibleName(m_languages.GetLangText(11, 173));
    panel->View()->setAccessibleName(m_languages.GetLangText(11, 173));
    return panel;
}

void TFormMasterKVX::BuildOnlineServices()
{
    m_connectivity = std::make_unique<TConnectivity>();
    if (m_dependencies.systemOnline)
        m_connectivity->SetSystemOnline(m_dependencies.systemOnline);
    m_updateCheck = std::make_unique<TUpdateCheck>();
    m_onlinePanel = NewOnlinePanel(TimerisConnectedToInternet, nullptr);
}

void TFormMasterKVX::ConnectOnlineServices()
{
    QAction* update = m_actions->Get(ActionId::Update);
    connect(update, &QAction::triggered, this, [this] { CheckForUpdate(true); });
    m_actions->SetBuilt(ActionId::Update, true);
    connect(&TimerAutoUpdate, &QTimer::timeout, this, [this] { CheckForUpdate(false); });
    connect(m_updateCheck.get(), &TUpdateCheck::answered, this,
            [this](const UpdateAnswer& answer) { UpdateAnswered(answer, m_manualUpdateCheck); });
}

void TFormMasterKVX::StartOnlineServices()
{
    m_connectivity->SetHosts(BuildHostList(m_settings.OnlinePanelList, m_settings.ConnectivityHosts));
    if (m_settings.AutoUpdate)
        TimerAutoUpdate.start();
}

void TFormMasterKVX::CheckForUpdate(bool manual)
{
    if (m_updateCheck->Running()) {
        m_manualUpdateCheck = m_manualUpdateCheck || manual;
        return;
    }
    m_manualUpdateCheck = manual;
    m_updateCheck->Check(m_settings.UpdateInfoAddress, QStringLiteral(QUILLMERE_VERSION));
}

void TFormMasterKVX::UpdateAnswered(const UpdateAnswer& answer, bool manual)
{
    const auto tell = [this](const QString& text) {
        m_dialogs->ShowMessage(this, MessageKind::Information, m_languages.GetLangText(0, 3), text);
    };
    const auto value = [](const QString& text) { return PlaceholderList{{QStringLiteral("<#value>"), text}}; };
    switch (answer.outcome) {
    case UpdateOutcome::Newer:
        tell(m_languages.GetLangTextWith(1, 21, value(answer.newestVersion)));
        break;
    case UpdateOutcome::Current:
        if (manual)
            tell(m_languages.GetLangText(1, 24));
        break;
    case UpdateOutcome::HostUnreachable:
        if (manual)
            tell(m_languages.GetLangTextWith(1, 22, value(answer.detail)));
        break;
    case UpdateOutcome::InformationMissing:
        if (manual)
            tell(m_languages.GetLangTextWith(1, 23, value(answer.detail)));
        break;
    }
}

} // namespace quillmere

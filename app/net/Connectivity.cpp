#include "Connectivity.h"

#include <QNetworkInformation>

namespace quillmere {
namespace {

bool DesktopSaysOnline()
{
    // No backend (no NetworkManager, a container): the pings decide alone.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(
        QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* information = loaded ? QNetworkInformation::instance() : nullptr;
    return information && information->reachability() == QNetworkInformation::Reachability::Online;
}

} // namespace

TConnectivity::TConnectivity(QObject* parent) : QObject(parent), m_systemOnline(DesktopSaysOnline)
{
    connect(&m_checker, &THostChecker::link, this, [this] {
        m_online = true;
        emit onlineChanged(true);
    });
    connect(&m_checker, &THostChecker::noLink, this, [this](const QString& reason) {
        emit hostFailed(m_checker.Host(), reason);
        CheckNextHost();
    });
}

void TConnectivity::SetHosts(const QStringList& hosts)
{
    m_hosts = hosts;
    m_nextIndex = 1;
    m_online = false;
}

bool TConnectivity::IsOnline() const
{
    return m_online || (m_systemOnline && m_systemOnline());
}

void TConnectivity::CheckNextHost()
{
    if (m_nextIndex > m_hosts.size() || m_checker.Running())
        return;
    m_checker.SetHost(m_hosts[m_nextIndex - 1]);
    ++m_nextIndex;
    m_checker.Check();
}

} // namespace quillmere

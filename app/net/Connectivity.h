#pragma once
// Whether the computer is online, for the online panels: the desktop's network status says so,
// or one host of the connectivity list answered a ping. Hosts are tried one after the other
// until one answers or the list is exhausted.

#include "HostChecker.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace quillmere {

class TConnectivity final : public QObject
{
    Q_OBJECT
public:
    explicit TConnectivity(QObject* parent = nullptr);

    // A new list for this run: the index goes back to the first host, the online flag is cleared.
    void SetHosts(const QStringList& hosts);
    const QStringList& Hosts() const { return m_hosts; }
    // 1-based index of the next host to try.
    int NextIndex() const { return m_nextIndex; }

    // The desktop's own view; by default the network information backend's reachability.
    void SetSystemOnline(std::function<bool()> systemOnline) { m_systemOnline = std::move(systemOnline); }

    bool IsOnline() const;
    // Pings the next host of the list; nothing when the list is exhausted.
    void CheckNextHost();

    THostChecker& Checker() { return m_checker; }

signals:
    void onlineChanged(bool online);
    // Every failed host, with the reason (for the log of a curious user; not shown by default).
    void hostFailed(const QString& host, const QString& reason);

private:
    THostChecker m_checker;
    QStringList m_hosts;
    int m_nextIndex = 1;
    bool m_online = false;
    std::function<bool()> m_systemOnline;
};

} // namespace quillmere

#pragma once
// THostChecker: is a host reachable? One ICMP echo request per check, on a worker thread of its
// own; the answer ("link" or "no link") arrives on the thread that owns the checker.
//
// The echo goes through an unprivileged ICMP datagram socket where net.ipv4.ping_group_range
// admits the user's group, else through a raw socket (CAP_NET_RAW); with neither the host
// counts as unreachable. A raw socket sees every ICMP packet of the host, so only an echo reply
// from the pinged address with the request's identifier and sequence number counts.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <list>
#include <stop_token>
#include <thread>

namespace quillmere {

enum class IcmpSocketKind
{
    Automatic, // datagram, else raw
    Datagram,
    Raw
};

struct PingOptions
{
    int timeoutMs = 1500;
    int ttl = 64;
    int payloadBytes = 1;
    IcmpSocketKind socketKind = IcmpSocketKind::Automatic;
};

struct PingOutcome
{
    bool reply = false;
    bool raw = false;      // sent through a raw socket
    uint16_t identifier = 0;
    uint16_t sequence = 0;
    QString reason;        // why no reply counted
};

// One echo request to host (a dotted IPv4 address, else a name looked up), waiting for its
// reply until the time-out (which covers the lookup too) or a stop request. Blocks: run it on
// a worker.
PingOutcome PingHost(const QString& host, const PingOptions& options, std::stop_token stop = {});

class THostChecker final : public QObject
{
    Q_OBJECT
public:
    explicit THostChecker(QObject* parent = nullptr);
    // Stops the running pings (each ends within a tenth of a second) and joins them.
    ~THostChecker() override;

    void SetHost(const QString& host) { m_host = host; }
    const QString& Host() const { return m_host; }
    PingOptions& Options() { return m_options; }
    // Answers arriving from now on are dropped (the program is ending).
    void Shutdown();

    // Starts one check of the host; "link" or "noLink" follows once its ping has ended.
    void Check();
    bool Running() const { return !m_workers.empty(); }

signals:
    void link();
    void noLink(const QString& reason);

private:
    void PingEnded(std::list<std::jthread>::iterator worker, const PingOutcome& outcome);

    QString m_host;
    PingOptions m_options;
    std::list<std::jthread> m_workers;
    std::atomic<bool> m_shutdown{false};
};

} // namespace quillmere

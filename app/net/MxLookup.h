#pragma once
// The mail exchangers of a domain: an MX query to each DNS server in turn until one answers with
// records; the exchangers sorted by preference (RFC 5321 5.1: lowest first, answer order among
// equals), or the domain itself when it has none.

#include <QString>
#include <QStringList>
#include <chrono>

namespace quillmere {

struct DnsServer
{
    QString address; // IPv4 or IPv6 literal
    quint16 port = 53;
};

struct MxRecord
{
    int preference = 0;
    QString exchanger;
};

// The system's DNS servers (resolv.conf), then the fallback server when one is configured.
QList<DnsServer> SystemDnsServers(const QString& fallbackServer);

// The records of the first server that answers with at least one (unsorted, as answered); an
// empty list when none does. `found` tells whether a server answered that the domain has none.
QList<MxRecord> QueryMx(const QString& domain, const QList<DnsServer>& servers,
                        std::chrono::seconds timeout, bool* answeredWithoutRecords = nullptr);

// The hosts to try for a domain, in order: exchangers by preference, else the domain itself.
QStringList MailHostsFor(const QString& domain, const QList<DnsServer>& servers,
                         std::chrono::seconds timeout = std::chrono::seconds(15));

// Stable sort by preference.
QStringList OrderExchangers(QList<MxRecord> records);

} // namespace quillmere

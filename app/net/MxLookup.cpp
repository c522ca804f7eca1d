#include "net/MxLookup.h"

#include <QHostAddress>
#include <algorithm>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <resolv.h>

namespace quillmere {
namespace {

// One MX query to one server. nullopt when the server did not answer usefully.
std::optional<QList<MxRecord>> QueryOneServer(const QByteArray& domain, const DnsServer& server,
                                              std::chrono::seconds timeout)
{
    QHostAddress address;
    if (!address.setAddress(server.address) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt; // res_state's own list holds IPv4 servers only

    struct __res_state state = {};
    if (res_ninit(&state) != 0)
        return std::nullopt;
    state.nscount = 1;
    state.nsaddr_list[0].sin_family = AF_INET;
    state.nsaddr_list[0].sin_port = htons(server.port);
    state.nsaddr_list[0].sin_addr.s_addr = htonl(address.toIPv4Address());
    // Two tries within the time-out: the first waits half of it.
    state.retry = 2;
    state.retrans = std::max<int>(1, int(timeout.count() / 2));
    state.options &= ~(RES_DNSRCH | RES_DEFNAMES);

    unsigned char answer[NS_MAXMSG];
    const int length =
        res_nquery(&state, domain.constData(), ns_c_in, ns_t_mx, answer, sizeof answer);
    const int error = state.res_h_errno;
    res_nclose(&state);
    if (length < 0)
        return error == HOST_NOT_FOUND || error == NO_DATA
                   ? std::optional<QList<MxRecord>>(QList<MxRecord>())
                   : std::nullopt;

    ns_msg message;
    if (ns_initparse(answer, length, &message) != 0)
        return std::nullopt;
    QList<MxRecord> records;
    const int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; ++i) {
        ns_rr record;
        if (ns_parserr(&message, ns_s_an, i, &record) != 0)
            break;
        if (ns_rr_type(record) != ns_t_mx || ns_rr_rdlen(record) < 3)
            continue;
        const unsigned char* data = ns_rr_rdata(record);
        char name[NS_MAXDNAME];
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 2, name, sizeof name) < 0)
            continue;
        const QString exchanger = QString::fromLatin1(name);
        if (!exchanger.isEmpty())
            records << MxRecord{int(ns_get16(data)), exchanger};
    }
    return records;
}

} // namespace

QList<DnsServer> SystemDnsServers(const QString& fallbackServer)
{
    QList<DnsServer> servers;
    struct __res_state state = {};
    if (res_ninit(&state) == 0) {
        for (int i = 0; i < state.nscount && i < MAXNS; ++i) {
            const sockaddr_in& entry = state.nsaddr_list[i];
            if (entry.sin_family != AF_INET)
                continue;
            char text[INET_ADDRSTRLEN];
            if (inet_ntop(AF_INET, &entry.sin_addr, text, sizeof text))
                servers << DnsServer{QString::fromLatin1(text), ntohs(entry.sin_port)};
        }
        res_nclose(&state);
    }
    const QString fallback = fallbackServer.trimmed();
    if (!fallback.isEmpty())
        servers << DnsServer{fallback, 53};
    return servers;
}

QList<MxRecord> QueryMx(const QString& domain, const QList<DnsServer>& servers,
                        std::chrono::seconds timeout, bool* answeredWithoutRecords)
{
    if (answeredWithoutRecords)
        *answeredWithoutRecords = false;
    const QByteArray name = domain.toLatin1();
    for (const DnsServer& server : servers) {
        const std::optional<QList<MxRecord>> records = QueryOneServer(name, server, timeout);
        if (!records)
            continue;
        if (!records->isEmpty())
            return *records;
        if (answeredWithoutRecords)
            *answeredWithoutRecords = true;
    }
    return {};
}

QStringList OrderExchangers(QList<MxRecord> records)
{
    std::stable_sort(records.begin(), records.end(), [](const MxRecord& a, const MxRecord& b) {
        return a.preference < b.preference;
    });
    QStringList hosts;
    for (const MxRecord& record : records)
        if (!hosts.contains(record.exchanger))
            hosts << record.exchanger;
    return hosts;
}

QStringList MailHostsFor(const QString& domain, const QList<DnsServer>& servers,
                         std::chrono::seconds timeout)
{
    bool answeredWithoutRecords = false;
    const QStringList hosts =
        OrderExchangers(QueryMx(domain, servers, timeout, &answeredWithoutRecords));
    if (!hosts.isEmpty())
        return hosts;
    // No exchanger: the domain's own address is the implicit one (RFC 5321 5.1), but only when
    // a server said so; when every server failed there is nothing to go on.
    return answeredWithoutRecords ? QStringList{domain} : QStringList();
}

} // namespace quillmere

#include "HostChecker.h"

#include <QMetaObject>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quillmere {
namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;
constexpr int kStopSliceMs = 100;

// RFC 1071 Internet checksum.
uint16_t InternetChecksum(const std::vector<uint8_t>& bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (bytes.size() % 2)
        sum += uint32_t(bytes.back()) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// RFC 792 echo request: type, code, checksum, identifier, sequence number, data.
std::vector<uint8_t> EchoRequest(uint16_t identifier, uint16_t sequence, int payloadBytes)
{
    std::vector<uint8_t> packet(8 + size_t(std::max(0, payloadBytes)), 0);
    packet[0] = kEchoRequest;
    packet[4] = uint8_t(identifier >> 8);
    packet[5] = uint8_t(identifier);
    packet[6] = uint8_t(sequence >> 8);
    packet[7] = uint8_t(sequence);
    for (size_t i = 8; i < packet.size(); ++i)
        packet[i] = uint8_t('Q' + i - 8);
    const uint16_t checksum = InternetChecksum(packet);
    packet[2] = uint8_t(checksum >> 8);
    packet[3] = uint8_t(checksum);
    return packet;
}

uint16_t NextIdentifier()
{
    static std::atomic<uint16_t> counter{0};
    return uint16_t((uint16_t(getpid()) << 4) ^ counter.fetch_add(1));
}

uint16_t NextSequence()
{
    static std::atomic<uint16_t> counter{0};
    return uint16_t(counter.fetch_add(1) + 1);
}

using Clock = std::chrono::steady_clock;

// A dotted address directly, otherwise a name lookup. The lookup runs on a thread of its own
// that is left behind when the deadline passes or a stop is requested: the resolver cannot be
// interrupted, and a silent name server must not hold the check or the program's exit.
bool Resolve(const QString& host, in_addr& address, QString& reason, Clock::time_point deadline,
             std::stop_token stop)
{
    const QByteArray name = host.toUtf8();
    if (inet_pton(AF_INET, name.constData(), &address) == 1)
        return true;
    struct Lookup
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int error = 0;
        in_addr address{};
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, name] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_RAW;
        addrinfo* found = nullptr;
        const int error = getaddrinfo(name.constData(), nullptr, &hints, &found);
        const std::lock_guard lock(lookup->mutex);
        lookup->error = error != 0 ? error : (found ? 0 : EAI_NONAME);
        if (found) {
            lookup->address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
            freeaddrinfo(found);
        }
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    std::unique_lock lock(lookup->mutex);
    while (!lookup->finished) {
        if (stop.stop_requested()) {
            reason = QStringLiteral("stopped");
            return false;
        }
        if (Clock::now() >= deadline) {
            reason = QStringLiteral("cannot resolve %1: no answer in time").arg(host);
            return false;
        }
        lookup->done.wait_for(lock, std::chrono::milliseconds(kStopSliceMs));
    }
    if (lookup->error != 0) {
        reason = QStringLiteral("cannot resolve %1: %2").arg(host, QString::fromUtf8(gai_strerror(lookup->error)));
        return false;
    }
    address = lookup->address;
    return true;
}

QString ErrnoText(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(error)));
}

class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

int OpenIcmpSocket(IcmpSocketKind kind, bool& raw, QString& reason)
{
    if (kind != IcmpSocketKind::Raw) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            raw = false;
            return fd;
        }
        reason = ErrnoText("ICMP datagram socket (net.ipv4.ping_group_range)", errno);
        if (kind == IcmpSocketKind::Datagram)
            return -1;
    }
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        raw = true;
        return fd;
    }
    reason += (reason.isEmpty() ? QString() : QStringLiteral("; ")) +
              ErrnoText("raw ICMP socket (CAP_NET_RAW)", errno);
    return -1;
}

// Whether a received packet is the reply to our request. A raw socket delivers the IP header
// and every ICMP message of the host; a datagram socket only the ICMP part of the replies the
// kernel matched to it (identifier rewritten to the socket's own).
bool IsOurReply(const uint8_t* data, size_t size, bool raw, const sockaddr_in& from,
                const in_addr& target, uint16_t identifier, uint16_t sequence)
{
    if (from.sin_addr.s_addr != target.s_addr)
        return false;
    size_t offset = 0;
    if (raw) {
        if (size < 20 || (data[0] >> 4) != 4)
            return false;
        offset = size_t(data[0] & 0x0F) * 4;
        if (offset < 20 || data[9] != IPPROTO_ICMP)
            return false;
        // The IP header's source must be the pinged address too.
        in_addr source;
        std::memcpy(&source, data + 12, 4);
        if (source.s_addr != target.s_addr)
            return false;
    }
    if (size < offset + 8)
        return false;
    const uint8_t* icmp = data + offset;
    if (icmp[0] != kEchoReply || icmp[1] != 0)
        return false;
    const uint16_t gotIdentifier = uint16_t(icmp[4] << 8 | icmp[5]);
    const uint16_t gotSequence = uint16_t(icmp[6] << 8 | icmp[7]);
    return gotSequence == sequence && (!raw || gotIdentifier == identifier);
}

} // namespace

PingOutcome PingHost(const QString& host, const PingOptions& options, std::stop_token stop)
{
    PingOutcome outcome;
    // The time-out covers the name lookup and the echo together.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    in_addr target{};
    if (!Resolve(host.trimmed(), target, outcome.reason, deadline, stop))
        return outcome;
    if (stop.stop_requested()) {
        outcome.reason = QStringLiteral("stopped");
        return outcome;
    }
    const Socket socket(OpenIcmpSocket(options.socketKind, outcome.raw, outcome.reason));
    if (socket.Fd() < 0)
        return outcome;
    outcome.reason.clear();
    const int ttl = options.ttl;
    setsockopt(socket.Fd(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);

    outcome.identifier = NextIdentifier();
    outcome.sequence = NextSequence();
    const std::vector<uint8_t> request = EchoRequest(outcome.identifier, outcome.sequence, options.payloadBytes);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    if (sendto(socket.Fd(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) < 0) {
        outcome.reason = ErrnoText("echo request", errno);
        return outcome;
    }

    std::vector<uint8_t> buffer(1500);
    while (!stop.stop_requested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            outcome.reason = QStringLiteral("no echo reply within %1 ms").arg(options.timeoutMs);
            return outcome;
        }
        pollfd waiting{socket.Fd(), POLLIN, 0};
        const int ready = poll(&waiting, 1, int(std::min<long long>(left, kStopSliceMs)));
        if (ready < 0 && errno != EINTR) {
            outcome.reason = ErrnoText("waiting for the echo reply", errno);
            return outcome;
        }
        if (ready <= 0)
            continue;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got = recvfrom(socket.Fd(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            outcome.reason = ErrnoText("reading the echo reply", errno);
            return outcome;
        }
        if (IsOurReply(buffer.data(), size_t(got), outcome.raw, from, target, outcome.identifier,
                       outcome.sequence)) {
            outcome.reply = true;
            return outcome;
        }
    }
    outcome.reason = QStringLiteral("stopped");
    return outcome;
}

THostChecker::THostChecker(QObject* parent) : QObject(parent) {}

THostChecker::~THostChecker()
{
    Shutdown();
    m_workers.clear(); // each stops and is joined
}

void THostChecker::Shutdown()
{
    m_shutdown = true;
    for (std::jthread& worker : m_workers)
        worker.request_stop();
}

void THostChecker::Check()
{
    if (m_shutdown || Running())
        return;
    m_workers.emplace_back();
    const auto worker = std::prev(m_workers.end());
    *worker = std::jthread([this, worker, host = m_host, options = m_options](std::stop_token stop) {
        const PingOutcome outcome = PingHost(host, options, stop);
        if (!stop.stop_requested())
            QMetaObject::invokeMethod(this, [this, worker, outcome] { PingEnded(worker, outcome); },
                                      Qt::QueuedConnection);
    });
}

void THostChecker::PingEnded(std::list<std::jthread>::iterator worker, const PingOutcome& outcome)
{
    m_workers.erase(worker); // its thread has posted this as its last act: the join is short
    if (m_shutdown)
        return;
    // One ping per check: its end is the end of the check.
    if (outcome.reply)
        emit link();
    else
        emit noLink(outcome.reason);
}

} // namespace quillmere

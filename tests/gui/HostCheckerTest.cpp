// The ICMP host checker and the connectivity state, on real sockets inside a private network
// namespace: loopback answers, an address without a route does not, and a crafted ICMP error
// or a foreign echo reply is never taken for the answer.

#include "PrivateNetwork.h"
#include "net/Connectivity.h"
#include "net/HostChecker.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace quillmere;
using namespace quillmere::test;

namespace {

uint16_t Checksum(std::vector<uint8_t> bytes)
{
    uint32_t sum = 0;
    if (bytes.size() % 2)
        bytes.push_back(0);
    for (size_t i = 0; i < bytes.size(); i += 2)
        sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

std::vector<uint8_t> IcmpMessage(uint8_t type, uint8_t code, uint16_t identifier, uint16_t sequence,
                                 const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> packet = {type, code, 0, 0, uint8_t(identifier >> 8), uint8_t(identifier),
                                   uint8_t(sequence >> 8), uint8_t(sequence)};
    packet.insert(packet.end(), data.begin(), data.end());
    const uint16_t sum = Checksum(packet);
    packet[2] = uint8_t(sum >> 8);
    packet[3] = uint8_t(sum);
    return packet;
}

// Waits on a raw socket for the checker's echo request to 127.0.0.1; returns the whole IP
// packet.
std::vector<uint8_t> CatchEchoRequest(int raw)
{
    std::vector<uint8_t> buffer(1500);
    for (int tries = 0; tries < 50; ++tries) {
        pollfd waiting{raw, POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        const ssize_t got = recv(raw, buffer.data(), buffer.size(), 0);
        if (got < 28)
            continue;
        const size_t header = size_t(buffer[0] & 0x0F) * 4;
        if (buffer[header] == 8)
            return {buffer.begin(), buffer.begin() + got};
    }
    return {};
}

} // namespace

TEST(HostChecker, LoopbackAnswersAndAnAddressWithoutRouteDoesNot)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    // A new namespace admits no group to datagram ICMP: that kind alone cannot ping, and says why.
    PingOptions datagramOnly;
    datagramOnly.socketKind = IcmpSocketKind::Datagram;
    const PingOutcome refused = PingHost(QStringLiteral("127.0.0.1"), datagramOnly);
    EXPECT_FALSE(refused.reply);
    EXPECT_NE(refused.reason.indexOf(QStringLiteral("ping_group_range")), -1) << refused.reason.toStdString();

    const std::string group = std::to_string(getgid());
    const bool datagramAllowed = SetNamespaceSysctl("/proc/sys/net/ipv4/ping_group_range", group + " " + group);

    struct Case
    {
        const char* host;
        IcmpSocketKind kind;
        bool reply;
    };
    std::vector<Case> cases = {
        {"127.0.0.1", IcmpSocketKind::Raw, true},
        {"127.0.0.1", IcmpSocketKind::Automatic, true},
        {"192.0.2.1", IcmpSocketKind::Automatic, false}, // no route in the namespace
        {"name.invalid", IcmpSocketKind::Automatic, false},
    };
    if (datagramAllowed)
        cases.push_back({"127.0.0.1", IcmpSocketKind::Datagram, true});
    else
        ADD_FAILURE() << "ping_group_range of the namespace could not be set";
    for (const Case& c : cases) {
        PingOptions options;
        options.socketKind = c.kind;
        const PingOutcome outcome = PingHost(QString::fromLatin1(c.host), options);
        EXPECT_EQ(outcome.reply, c.reply) << c.host << ": " << outcome.reason.toStdString();
        EXPECT_EQ(outcome.reason.isEmpty(), c.reply) << c.host;
        if (c.kind == IcmpSocketKind::Automatic && c.reply) {
            EXPECT_EQ(outcome.raw, !datagramAllowed);
        }
    }
}

TEST(HostChecker, OnlyTheMatchingEchoReplyCounts)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    // The kernel stays silent, so that only what the test sends reaches the checker.
    ASSERT_TRUE(SetNamespaceSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
    const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    ASSERT_GE(raw, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    enum class Answer
    {
        HostUnreachable,   // an ICMP error quoting the request, as a router sends it
        ForeignReply,      // an echo reply with another identifier
        OtherSequence,     // an echo reply to another request
        MatchingReply
    };
    const std::pair<Answer, bool> cases[] = {
        {Answer::HostUnreachable, false},
        {Answer::ForeignReply, false},
        {Answer::OtherSequence, false},
        {Answer::MatchingReply, true},
    };
    for (const auto& [answer, counted] : cases) {
        PingOptions options;
        options.socketKind = IcmpSocketKind::Raw;
        options.timeoutMs = 1000;
        auto ping = std::async(std::launch::async, [options] { return PingHost(QStringLiteral("127.0.0.1"), options); });
        const std::vector<uint8_t> request = CatchEchoRequest(raw);
        ASSERT_FALSE(request.empty());
        const size_t header = size_t(request[0] & 0x0F) * 4;
        const uint16_t identifier = uint16_t(request[header + 4] << 8 | request[header + 5]);
        const uint16_t sequence = uint16_t(request[header + 6] << 8 | request[header + 7]);
        const std::vector<uint8_t> payload(request.begin() + long(header) + 8, request.end());
        std::vector<uint8_t> message;
        switch (answer) {
        case Answer::HostUnreachable: {
            // RFC 792: unused word, then the original IP header and its first 8 data bytes.
            std::vector<uint8_t> quoted(request.begin(), request.begin() + long(header) + 8);
            message = IcmpMessage(3, 1, 0, 0, quoted);
            break;
        }
        case Answer::ForeignReply:
            message = IcmpMessage(0, 0, uint16_t(identifier + 1), sequence, payload);
            break;
        case Answer::OtherSequence:
            message = IcmpMessage(0, 0, identifier, uint16_t(sequence + 1), payload);
            break;
        case Answer::MatchingReply:
            message = IcmpMessage(0, 0, identifier, sequence, payload);
            break;
        }
        ASSERT_GT(sendto(raw, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&loopback),
                         sizeof loopback), 0);
        const PingOutcome outcome = ping.get();
        EXPECT_EQ(outcome.reply, counted) << int(answer) << ": " << outcome.reason.toStdString();
        EXPECT_EQ(outcome.identifier, identifier);
    }
    close(raw);
}

TEST(HostChecker, HostsAreTriedInOrderUntilOneAnswers)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    TConnectivity connectivity;
    connectivity.SetSystemOnline([] { return false; });
    QSignalSpy failed(&connectivity, &TConnectivity::hostFailed);
    QSignalSpy online(&connectivity, &TConnectivity::onlineChanged);

    connectivity.SetHosts({"192.0.2.1", "192.0.2.2", "127.0.0.1", "192.0.2.3"});
    EXPECT_FALSE(connectivity.IsOnline());
    connectivity.CheckNextHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectivity.IsOnline(); }, 10000));
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0][0].toString(), "192.0.2.1");
    EXPECT_EQ(failed[1][0].toString(), "192.0.2.2");
    EXPECT_EQ(online.size(), 1);
    EXPECT_EQ(connectivity.NextIndex(), 4); // the fourth host was never tried

    // Only unreachable hosts: the list runs out and stays offline; more calls do nothing.
    connectivity.SetHosts({"192.0.2.1"});
    EXPECT_FALSE(connectivity.IsOnline());
    connectivity.CheckNextHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.size() == 3; }, 10000));
    connectivity.CheckNextHost();
    QTest::qWait(200);
    EXPECT_FALSE(connectivity.IsOnline());
    EXPECT_FALSE(connectivity.Checker().Running());
    EXPECT_EQ(failed.size(), 3);
    EXPECT_EQ(connectivity.NextIndex(), 2);
}

TEST(HostChecker, AnswersAfterShutdownAreDropped)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    ASSERT_TRUE(SetNamespaceSysctl("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"));
    auto checker = std::make_unique<THostChecker>();
    checker->SetHost(QStringLiteral("127.0.0.1"));
    QSignalSpy link(checker.get(), &THostChecker::link);
    QSignalSpy noLink(checker.get(), &THostChecker::noLink);
    checker->Check();
    EXPECT_TRUE(checker->Running());
    checker->Shutdown();
    QTest::qWait(300);
    EXPECT_EQ(link.size() + noLink.size(), 0);
    // A ping waiting for its 1.5-second time-out ends well before it when the checker goes.
    const auto started = std::chrono::steady_clock::now();
    checker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
}

TEST(HostChecker, ASilentNameServerHoldsNeitherTheCheckNorTheExit)
{
    QUILLMERE_PRIVATE_NETWORK_TEST();
    // A name server on loopback that reads nothing and answers nothing.
    const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(53);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0) << std::strerror(errno);
    if (const auto reason = UseResolverConfiguration("nameserver 127.0.0.1\noptions timeout:5 attempts:2\n"))
        GTEST_SKIP() << *reason;

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    const PingOutcome outcome = PingHost(QStringLiteral("slow.example"), PingOptions{});
    EXPECT_FALSE(outcome.reply);
    // The lookup itself ran out of time (the name server was asked and kept silent).
    EXPECT_NE(outcome.reason.indexOf(QStringLiteral("slow.example: no answer in time")), -1)
        << outcome.reason.toStdString();
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(3000));

    auto checker = std::make_unique<THostChecker>();
    checker->SetHost(QStringLiteral("slower.example"));
    checker->Check();
    QTest::qWait(200);
    const auto closing = Clock::now();
    checker.reset();
    EXPECT_LT(Clock::now() - closing, std::chrono::milliseconds(1000));
    close(silent);
}

#include "MailServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmere::test {
namespace {

int BoundSocket(int type, const char* address, quint16 port, quint16& boundPort)
{
    const int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address, &sa.sin_addr);
    if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(s);
        return -1;
    }
    socklen_t length = sizeof sa;
    getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length);
    boundPort = ntohs(sa.sin_port);
    return s;
}

bool Readable(int s, int milliseconds)
{
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, milliseconds) > 0;
}

} // namespace

SmtpSink::SmtpSink(const char* address, quint16 port, bool offerAuth) : m_offerAuth(offerAuth)
{
    m_socket = BoundSocket(SOCK_STREAM, address, port, m_port);
    if (m_socket >= 0 && listen(m_socket, 8) == 0)
        m_thread = std::thread([this] { Serve(); });
}

SmtpSink::~SmtpSink()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        close(m_socket);
}

std::vector<SmtpSink::Session> SmtpSink::Sessions() const
{
    std::lock_guard lock(m_mutex);
    return m_sessions;
}

void SmtpSink::Serve()
{
    while (!m_stop) {
        if (!Readable(m_socket, 50))
            continue;
        const int client = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++m_connections;
        Talk(client);
        close(client);
    }
}

void SmtpSink::Talk(int client)
{
    const auto say = [client](const QByteArray& line) {
        const QByteArray out = line + "\r\n";
        (void)!write(client, out.constData(), size_t(out.size()));
    };
    QByteArray buffer;
    const auto readLine = [&](QByteArray& line) {
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n");
            if (end >= 0) {
                line = buffer.left(end);
                buffer.remove(0, end + 2);
                return true;
            }
            if (m_stop || !Readable(client, 5000))
                return false;
            char chunk[4096];
            const ssize_t n = read(client, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            buffer.append(chunk, n);
        }
    };
    Session session;
    say("220 sink ESMTP");
    QByteArray line;
    while (readLine(line)) {
        const QByteArray verb = line.left(4).toUpper();
        if (verb == "EHLO") {
            say("250-sink");
            if (m_offerAuth)
                say("250-AUTH PLAIN LOGIN");
            say("250 8BITMIME");
        } else if (verb == "HELO") {
            say("250 sink");
        } else if (verb == "AUTH") {
            session.authTried = true;
            say("235 accepted");
        } else if (verb == "MAIL") {
            session.mailFrom = line.mid(line.indexOf(':') + 1).trimmed();
            say("250 ok");
        } else if (verb == "RCPT") {
            session.recipients << line.mid(line.indexOf(':') + 1).trimmed();
            say("250 ok");
        } else if (verb == "DATA") {
            say("354 go on");
            QByteArray data;
            while (readLine(line) && line != ".")
                data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
            session.data = data;
            say("250 queued");
            std::lock_guard lock(m_mutex);
            m_sessions.push_back(session);
        } else if (verb == "QUIT") {
            say("221 bye");
            return;
        } else {
            say("502 not here");
        }
    }
}

DnsStub::DnsStub(std::vector<std::pair<int, QByteArray>> records, Mode mode)
    : m_records(std::move(records)), m_mode(mode)
{
    m_socket = BoundSocket(SOCK_DGRAM, "127.0.0.1", 0, m_port);
    if (m_socket >= 0)
        m_thread = std::thread([this] { Serve(); });
}

DnsStub::~DnsStub()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        close(m_socket);
}

void DnsStub::Serve()
{
    while (!m_stop) {
        if (!Readable(m_socket, 50))
            continue;
        unsigned char query[512];
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t n = recvfrom(m_socket, query, sizeof query, 0,
                                   reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (n < 12)
            continue;
        ++m_questions;
        if (m_mode == Mode::Silent)
            continue;
        // The question ends after its name (labels up to the zero byte) and type and class.
        ssize_t end = 12;
        while (end < n && query[end] != 0)
            end += query[end] + 1;
        end += 5;
        if (end > n)
            continue;
        QByteArray answer(reinterpret_cast<const char*>(query), end);
        answer[2] = char(0x81); // response, recursion desired
        answer[3] = char(0x80); // recursion available, no error
        answer[6] = char(m_records.size() >> 8);
        answer[7] = char(m_records.size() & 0xff);
        answer[8] = answer[9] = answer[10] = answer[11] = 0;
        for (const auto& [preference, name] : m_records) {
            QByteArray exchanger;
            for (const QByteArray& label : name.split('.'))
                exchanger += char(label.size()) + label;
            exchanger += '\0';
            answer += QByteArray("\xc0\x0c\x00\x0f\x00\x01\x00\x00\x00\x3c", 10); // MX IN 60 s
            const int length = 2 + int(exchanger.size());
            answer += char(length >> 8);
            answer += char(length & 0xff);
            answer += char(preference >> 8);
            answer += char(preference & 0xff);
            answer += exchanger;
        }
        sendto(m_socket, answer.constData(), size_t(answer.size()), 0,
               reinterpret_cast<sockaddr*>(&peer), peerLength);
    }
}

} // namespace quillmere::test

#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmere {
namespace {

uint32_t U32At(const QByteArray& bytes, qsizetype at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

QByteArray Frame(uint32_t message, const QByteArray& payload)
{
    QByteArray frame(8, '\0');
    qToLittleEndian<uint32_t>(message, frame.data());
    qToLittleEndian<uint32_t>(uint32_t(payload.size()), frame.data() + 4);
    return frame + payload;
}

// The peer is this user (the socket folder is the user's, but a socket in the temporary folder
// could be reached by others were its mode changed).
bool PeerIsThisUser(QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

// Reads one frame with a deadline; false when none came complete.
bool ReadFrame(QLocalSocket& socket, QDeadlineTimer deadline, uint32_t& message,
               QByteArray& payload)
{
    QByteArray buffer;
    while (true) {
        if (buffer.size() >= 8) {
            const uint32_t length = U32At(buffer, 4);
            if (length > kMaxMessageBytes)
                return false;
            if (uint32_t(buffer.size()) >= 8 + length) {
                message = U32At(buffer, 0);
                payload = buffer.mid(8, length);
                return true;
            }
        }
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState)
            return false;
        if (socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            buffer += socket.readAll();
        else if (socket.state() != QLocalSocket::ConnectedState)
            buffer += socket.readAll();
    }
}

bool Exchange(QLocalSocket& socket, uint32_t message, const QByteArray& payload,
              QByteArray* answer, QString& error)
{
    socket.write(Frame(message, payload));
    if (!socket.waitForBytesWritten(5000) && socket.bytesToWrite() > 0) {
        error = QStringLiteral("the running instance did not take the message: ") +
                socket.errorString();
        return false;
    }
    uint32_t replied = 0;
    QByteArray body;
    if (!ReadFrame(socket, QDeadlineTimer(10000), replied, body) || replied != message) {
        error = QStringLiteral("the running instance did not acknowledge the message");
        return false;
    }
    if (answer)
        *answer = body;
    return true;
}

} // namespace

QString InstanceSocketPath()
{
    const QString name = QStringLiteral("KVX_Vey_Instance-%1").arg(::getuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + u'/' + name;
    return QDir::tempPath() + u'/' + name;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InstanceLock::Acquire(const QString& socketPath)
{
    if (m_fd >= 0)
        return true;
    const QByteArray lockPath = QFile::encodeName(socketPath + QStringLiteral(".lock"));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

InstanceServer::InstanceServer(QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::Accept);
}

bool InstanceServer::Listen(const QString& socketPath)
{
    // Only the holder of the lock listens, so a socket file found here is a crashed instance's.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

void InstanceServer::Accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.erase(socket); });
        if (!PeerIsThisUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        if (socket->bytesAvailable() > 0)
            ReadFrom(socket);
    }
}

void InstanceServer::ReadFrom(QLocalSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    while (buffer.size() >= 8) {
        const uint32_t message = U32At(buffer, 0);
        const uint32_t length = U32At(buffer, 4);
        if (length > kMaxMessageBytes) {
            socket->abort();
            return;
        }
        if (uint32_t(buffer.size()) < 8 + length)
            return;
        const QByteArray payload = buffer.mid(8, length);
        buffer.remove(0, qsizetype(8 + length));
        switch (message) {
        case kMessageProbe:
            socket->write(Frame(message, QByteArray(kProbeAnswer)));
            break;
        case kMessageRestore:
            socket->write(Frame(message, {}));
            emit restoreRequested();
            break;
        case kMessageCommandText:
            // Acknowledged at once; the text is handled from the event loop, never inside a
            // modal question that happens to be open.
            socket->write(Frame(message, {}));
            emit commandTextReceived(QString::fromUtf8(payload));
            break;
        default:
            socket->abort();
            return;
        }
    }
}

bool SendToRunningInstance(const QString& socketPath, const QString& commandText, int retryMs,
                           QString& error)
{
    QLocalSocket socket;
    const QDeadlineTimer deadline(retryMs);
    while (true) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000))
            break;
        if (deadline.hasExpired()) {
            error = QStringLiteral("cannot reach the running instance at ") + socketPath + ": " +
                    socket.errorString();
            return false;
        }
        QThread::msleep(50);
    }
    if (!Exchange(socket, kMessageRestore, {}, nullptr, error))
        return false;
    if (!commandText.isEmpty() &&
        !Exchange(socket, kMessageCommandText, commandText.toUtf8(), nullptr, error))
        return false;
    socket.disconnectFromServer();
    return true;
}

QString ProbeRunningInstance(const QString& socketPath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    QByteArray answer;
    QString error;
    if (!Exchange(socket, kMessageProbe, {}, &answer, error))
        return {};
    return QString::fromUtf8(answer);
}

} // namespace quillmere

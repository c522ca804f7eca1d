#pragma once
// One running program per user. The first start holds a lock file and listens on a local socket
// in the user's runtime folder ("KVX_Vey_Instance-<uid>", reachable only by that user); a later
// start finds the lock taken, sends its messages to the socket and ends.
//
// Messages, each framed as message number and length (32-bit, little-endian) and UTF-8 text:
//   32969: presence probe, answered "234539";
//   32970: restore and bring the window forward;
//   32971: a command text for HandleCommandText.
// Every message is acknowledged with a frame of its own number once received.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>

class QLocalServer;
class QLocalSocket;

namespace quillmere {

inline constexpr uint32_t kMessageProbe = 32969;
inline constexpr uint32_t kMessageRestore = 32970;
inline constexpr uint32_t kMessageCommandText = 32971;
inline constexpr const char* kProbeAnswer = "234539";
inline constexpr uint32_t kMaxMessageBytes = 16 * 1024 * 1024;

// "$XDG_RUNTIME_DIR/KVX_Vey_Instance-<uid>", or the same in the temporary folder.
QString InstanceSocketPath();

// The lock that makes an instance the first one; held until the object is destroyed (or the
// process ends, also by a crash).
class InstanceLock
{
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds it.
    bool Acquire(const QString& socketPath);
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);

    // Listens at the path (a left-over socket of a crashed instance is removed first).
    bool Listen(const QString& socketPath);
    QString ErrorText() const { return m_error; }

signals:
    void restoreRequested();
    void commandTextReceived(const QString& text);

private:
    void Accept();
    void ReadFrom(QLocalSocket* socket);

    QLocalServer* m_server;
    QString m_error;
    std::map<QLocalSocket*, QByteArray> m_buffers; // what each connection sent so far
};

// A second start's side: sends the restore message and, when text is not empty, the command
// text; retries the connection for up to retryMs while the first instance is still starting.
// False with a reason on failure.
bool SendToRunningInstance(const QString& socketPath, const QString& commandText, int retryMs,
                           QString& error);

// Sends the presence probe; the answer, empty when none came.
QString ProbeRunningInstance(const QString& socketPath, int timeoutMs);

} // namespace quillmere

#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the program's web posts: it records each
// request (method, path, headers, body) and answers as the test chose: a status and body, a
// body far past any cap, or no answer at all.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

namespace quillmere::test {

class LoopbackHttpServer final : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        Answer,
        Silent,
        Oversized
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    LoopbackHttpServer();

    // "http://127.0.0.1:PORT" followed by path.
    QString Address(const QString& path) const;
    void SetReply(int status, const QByteArray& body, Mode mode = Mode::Answer);
    void SetContentType(const QByteArray& type) { m_contentType = type; }
    // Stops listening: later connections are refused.
    void Close() { m_server.close(); }

    QList<Request> requests;
    int connections = 0;

private:
    void OnConnection();

    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
    Mode m_mode = Mode::Answer;
    QByteArray m_contentType = "text/html; charset=utf-8";
};

} // namespace quillmere::test

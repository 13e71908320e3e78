#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace tolvana::test {

// How the server answers one path.
struct HttpAnswer
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;            // silence before the head
    qint64 declaredLength = -1; // the Content-Length sent, when not the body's size
    bool sendLength = true;     // false: no Content-Length, the end of the connection ends the body
    // The body goes in pieces of chunkSize bytes, chunkDelayMs apart (0: all at once).
    int chunkSize = 0;
    int chunkDelayMs = 0;
    // Sends only this many body bytes, then holds the connection open (stall) or closes it.
    qint64 stopAfter = -1;
    bool closeAtStop = false;
    // A body without end: the body is sent again and again while the client reads, up to this
    // many bytes in all (a bound, so that a client that never stops still ends its test). -1: once.
    qint64 endlessUpTo = -1;
};

// A request as the server read it. Header names are in lower case.
struct SeenRequest
{
    QByteArray method;
    QByteArray target; // as sent: "/path?query", or the whole address when sent to a proxy
    QHash<QByteArray, QByteArray> headers;
};

// A small HTTP/1.1 server on a loopback port, on the thread that makes it (its answers need that
// thread's event loop, which the client's synchronous wait runs). One request per connection.
// Requests in proxy form ("GET http://host:port/path") are answered by their path, so a second
// server stands in for a proxy and records what it was sent.
class TestHttpServer : public QObject
{
public:
    TestHttpServer();
    ~TestHttpServer() override;

    quint16 port() const;
    QUrl url(const QString &pathAndQuery) const;

    // A file at the path: a "Range: bytes=N-" request gets partial content when honourRange.
    void serveFile(const QString &path, const QByteArray &content, bool honourRange = true);
    void answer(const QString &path, const HttpAnswer &answer);
    // As a proxy, asks for these credentials (Basic) before it answers anything; none when the
    // user is empty.
    void requireProxyCredentials(const QByteArray &user, const QByteArray &password);

    QList<SeenRequest> requests() const { return m_requests; }
    // Every connection made, also one that never sent a readable request.
    int connections() const { return m_connections; }
    // The body bytes handed to the connections so far.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }

private:
    struct Route
    {
        HttpAnswer answer;
        bool isFile = false;
        bool honourRange = true;
    };

    void read(QTcpSocket *socket);
    HttpAnswer answerFor(const SeenRequest &request) const;
    void send(QTcpSocket *socket, const HttpAnswer &answer);
    void sendBody(QTcpSocket *socket, const HttpAnswer &answer, qint64 from);
    void sendEndless(QTcpSocket *socket, const HttpAnswer &answer, qint64 sent);

    QTcpServer *m_server;
    QHash<QString, Route> m_routes;
    QByteArray m_proxyCredentials; // "Basic ..." wanted, empty when none
    QList<SeenRequest> m_requests;
    int m_connections = 0;
    qint64 m_bodyBytesSent = 0;
};

} // namespace tolvana::test

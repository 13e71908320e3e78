/*
 * Accepts loopback connections, collects each request head and answers it from a table of paths. A
 * request goes through read, which parses and records it and checks proxy credentials, then
 * answerFor, which picks the answer, then send, which writes the head and hands the body to
 * sendBody or sendEndless. Waiting is done with timers, so nothing moves unless the thread's event
 * loop runs. How far a body has got travels in the timers' captures, while routes, requests and
 * counters are shared by all connections.
 */
#include "tests/net/TestHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace tolvana::test {

namespace {

QString pathOf(const QByteArray &target)
{
    // Proxy form names the whole address; either way only the path picks the answer.
    const QUrl url = target.startsWith('/') ? QUrl(QStringLiteral("http://x") + target)
                                            : QUrl(QString::fromLatin1(target));
    return url.path();
}

// The reason doubles as the body, so these answers add to bodyBytesSent too.
HttpAnswer status(int code, const QByteArray &reason)
{
    HttpAnswer answer;
    answer.status = code;
    answer.reason = reason;
    answer.body = reason;
    return answer;
}

} // namespace

TestHttpServer::TestHttpServer() : m_server(new QTcpServer(this))
{
    // With no port given the system picks a free one, which port() reads back.
    m_server->listen(QHostAddress::LocalHost);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // gives null.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            // Deletion waits for the event loop, so a slot still running on the socket can finish
            // first.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

TestHttpServer::~TestHttpServer() = default;

quint16 TestHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery));
}

// Setting a path again replaces its earlier answer.
void TestHttpServer::serveFile(const QString &path, const QByteArray &content, bool honourRange)
{
    Route route;
    route.answer.body = content;
    route.isFile = true;
    route.honourRange = honourRange;
    m_routes.insert(path, route);
}

void TestHttpServer::answer(const QString &path, const HttpAnswer &answer)
{
    // isFile stays false, so a Range header is ignored and the answer goes out as given.
    m_routes.insert(path, Route{answer});
}

void TestHttpServer::requireProxyCredentials(const QByteArray &user, const QByteArray &password)
{
    // Kept as the whole header value, ready to compare: user "ana" with password "x" gives "Basic
    // YW5hOng=".
    m_proxyCredentials =
        user.isEmpty() ? QByteArray() : "Basic " + (user + ':' + password).toBase64();
}

void TestHttpServer::read(QTcpSocket *socket)
{
    if (socket->property("answered").toBool())
        return;
    // A head may arrive in several pieces; they gather in a property of the socket until the blank
    // line shows up.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Set before answering, so bytes that arrive later cannot start a second answer.
    socket->setProperty("answered", true);

    const QList<QByteArray> lines = buffer.left(end).split('\n');
    SeenRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    // Starts after the request line. Trimming drops the "\r" left by the split, and a repeated
    // header keeps its last value.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // Recorded before the credentials are checked, so a request answered with 407 is listed as
    // well.
    m_requests << request;

    if (!m_proxyCredentials.isEmpty() &&
        request.headers.value("proxy-authorization") != m_proxyCredentials) {
        HttpAnswer challenge = status(407, "Proxy Authentication Required");
        challenge.headers << qMakePair(QByteArray("Proxy-Authenticate"),
                                       QByteArray("Basic realm=\"pruebas\""));
        send(socket, challenge);
        return;
    }
    send(socket, answerFor(request));
}

HttpAnswer TestHttpServer::answerFor(const SeenRequest &request) const
{
    const auto route = m_routes.constFind(pathOf(request.target));
    if (route == m_routes.constEnd())
        return status(404, "Not Found");
    if (!route->isFile)
        return route->answer;

    HttpAnswer answer = route->answer;
    const QByteArray range = request.headers.value("range");
    // Other forms, such as "bytes=0-99" or "bytes=-5", get the whole file.
    if (!route->honourRange || !range.startsWith("bytes=") || !range.endsWith('-'))
        return answer;
    // Cuts off "bytes=" and the final dash: "bytes=100-" has 10 characters, so 3 are taken from
    // position 6, giving 100.
    const qint64 first = range.mid(6, range.size() - 7).toLongLong();
    const qint64 size = answer.body.size();
    // A start equal to the size is refused too, since no byte is left to send; an empty file
    // therefore refuses every start from 0 up.
    if (first >= size) {
        HttpAnswer refused = status(416, "Range Not Satisfiable");
        refused.headers << qMakePair(QByteArray("Content-Range"),
                                     "bytes */" + QByteArray::number(size));
        return refused;
    }
    // For a 1000-byte file and a start of 400 the range reads "bytes 400-999/1000" and the body
    // shrinks to 600 bytes, which send then uses as the length.
    answer.status = 206;
    answer.reason = "Partial Content";
    answer.headers << qMakePair(QByteArray("Content-Range"),
                                "bytes " + QByteArray::number(first) + '-' +
                                    QByteArray::number(size - 1) + '/' + QByteArray::number(size));
    answer.body = answer.body.mid(first);
    return answer;
}

void TestHttpServer::send(QTcpSocket *socket, const HttpAnswer &answer)
{
    QPointer<QTcpSocket> guard(socket);
    // The answer is captured by value because the caller's copy is gone when the timer fires. As
    // the timer's context, the socket cancels it when deleted.
    QTimer::singleShot(answer.delayMs, socket, [this, guard, answer] {
        if (!guard)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason +
                          "\r\nConnection: close\r\n";
        // A declaredLength of 0 or more is sent even when it disagrees with the body.
        if (answer.sendLength)
            head += "Content-Length: " +
                    QByteArray::number(answer.declaredLength >= 0 ? answer.declaredLength
                                                                  : answer.body.size()) +
                    "\r\n";
        for (const auto &[name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        guard->write(head + "\r\n");
        if (answer.endlessUpTo >= 0)
            sendEndless(guard, answer, 0);
        else
            sendBody(guard, answer, 0);
    });
}

// Sends one piece and schedules the next from the new offset. A 10-byte body with chunkSize 4 goes
// as 4, 4 and 2 bytes; with stopAfter 6 it goes as 4 and 2.
void TestHttpServer::sendBody(QTcpSocket *socket, const HttpAnswer &answer, qint64 from)
{
    const qint64 end = answer.stopAfter >= 0 ? qMin<qint64>(answer.stopAfter, answer.body.size())
                                             : answer.body.size();
    const qint64 size =
        answer.chunkSize > 0 ? qMin<qint64>(answer.chunkSize, end - from) : end - from;
    socket->write(answer.body.mid(from, size));
    // Counts bytes queued on the socket, which the client may not have received yet.
    m_bodyBytesSent += size;
    from += size;
    if (from < end) {
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(answer.chunkDelayMs, socket, [this, guard, answer, from] {
            if (guard)
                sendBody(guard, answer, from);
        });
        return;
    }
    // A stopAfter at or past the body's size still holds the connection open, unless closeAtStop
    // is set. Closing lets queued bytes go out first.
    if (answer.stopAfter < 0 || answer.closeAtStop)
        socket->disconnectFromHost();
    // Otherwise the connection stays open and silent until the client leaves.
}

void TestHttpServer::sendEndless(QTcpSocket *socket, const HttpAnswer &answer, qint64 sent)
{
    // Only as fast as the client takes it: what it leaves unread stays in the kernel's buffers,
    // not in this program's.
    if (socket->bytesToWrite() < 256 * 1024 && sent < answer.endlessUpTo) {
        // The last piece is cut to the bound: a 1000-byte body with endlessUpTo 2500 goes as 1000,
        // 1000 and 500. The body must not be empty, as sent grows only by the piece's size.
        const QByteArray piece =
            answer.body.left(qMin<qint64>(answer.body.size(), answer.endlessUpTo - sent));
        socket->write(piece);
        sent += piece.size();
        m_bodyBytesSent += piece.size();
    }
    if (sent >= answer.endlessUpTo) {
        socket->disconnectFromHost();
        return;
    }
    QPointer<QTcpSocket> guard(socket);
    // Runs again even when nothing was written, to see whether the queue has drained; it ends once
    // the client disconnects.
    QTimer::singleShot(answer.chunkDelayMs, socket, [this, guard, answer, sent] {
        if (guard && guard->state() == QAbstractSocket::ConnectedState)
            sendEndless(guard, answer, sent);
    });
}

} // namespace tolvana::test

#include "platform/net/HttpClient.h"

#include "tests/net/TestHttpServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tolvana::net;
using tolvana::test::HttpAnswer;
using tolvana::test::SeenRequest;
using tolvana::test::TestHttpServer;

namespace {

QByteArray fileContent(int size)
{
    QByteArray content;
    content.reserve(size);
    for (int i = 0; i < size; ++i)
        content.append(char('a' + (i * 7 + i / 26) % 26));
    return content;
}

class HttpClientTest : public ::testing::Test
{
protected:
    QString partialFile() const { return m_folder.filePath(QStringLiteral("ayuda.chm.temporal")); }
    QByteArray readPartial() const
    {
        QFile file(partialFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Opens the partial file at its end, as a resumed download does.
    std::unique_ptr<QFile> openPartial() const
    {
        auto file = std::make_unique<QFile>(partialFile());
        EXPECT_TRUE(file->open(QIODevice::WriteOnly | QIODevice::Append));
        return file;
    }

    TestHttpServer server;
    HttpClient client;
    QTemporaryDir m_folder;
};

TEST_F(HttpClientTest, AFirstDownloadFillsTheFileAndReportsItsProgress)
{
    const QByteArray content = fileContent(300000);
    server.serveFile(QStringLiteral("/descargas/ayuda.chm"), content);
    QList<QPair<qint64, qint64>> progress;
    QObject::connect(&client, &HttpClient::progress,
                     [&](qint64 done, qint64 total) { progress << qMakePair(done, total); });

    auto file = openPartial();
    const HttpResult result =
        client.get(server.url(QStringLiteral("/descargas/ayuda.chm?fl=x")), file.get());
    file->close();

    EXPECT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_EQ(result.status, 200);
    EXPECT_FALSE(result.partial);
    EXPECT_EQ(readPartial(), content);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), qMakePair(qint64(content.size()), qint64(content.size())));
    ASSERT_EQ(server.requests().size(), 1);
    const SeenRequest request = server.requests().first();
    EXPECT_EQ(request.target, "/descargas/ayuda.chm?fl=x");
    EXPECT_EQ(request.headers.value("accept"), "text/html, */*");
    // Byte offsets count the file's own bytes, so no compressed form is asked for.
    EXPECT_EQ(request.headers.value("accept-encoding"), "identity");
    EXPECT_FALSE(request.headers.contains("range"));
}

TEST_F(HttpClientTest, ACancelledDownloadKeepsItsBytesAndTheNextOneAppendsTheRest)
{
    const QByteArray content = fileContent(50000);
    HttpAnswer stalls;
    stalls.body = content;
    stalls.stopAfter = 12000;
    server.answer(QStringLiteral("/ayuda.chm"), stalls);
    // The user presses "Cancelar" once the first bytes have come.
    const auto connection =
        QObject::connect(&client, &HttpClient::progress, [&](qint64 done, qint64) {
            if (done >= stalls.stopAfter)
                client.cancel();
        });
    auto file = openPartial();
    const HttpResult first = client.get(server.url(QStringLiteral("/ayuda.chm")), file.get());
    file->close();
    QObject::disconnect(connection);

    EXPECT_FALSE(first.ok);
    EXPECT_TRUE(first.cancelled);
    EXPECT_EQ(first.errorText, QStringLiteral("Descarga cancelada"));
    ASSERT_EQ(readPartial(), content.left(stalls.stopAfter));

    server.serveFile(QStringLiteral("/ayuda.chm"), content);
    QList<QPair<qint64, qint64>> progress;
    QObject::connect(&client, &HttpClient::progress,
                     [&](qint64 done, qint64 total) { progress << qMakePair(done, total); });
    file = openPartial();
    const HttpResult second =
        client.get(server.url(QStringLiteral("/ayuda.chm")), file.get(), file->size());
    file->close();

    EXPECT_TRUE(second.ok) << second.errorText.toStdString();
    EXPECT_TRUE(second.partial);
    EXPECT_EQ(second.offset, stalls.stopAfter);
    EXPECT_EQ(server.requests().last().headers.value("range"), "bytes=12000-");
    // Counted from the bytes already held, up to the whole file.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_GT(progress.first().first, stalls.stopAfter);
    EXPECT_EQ(progress.last(), qMakePair(qint64(content.size()), qint64(content.size())));
    EXPECT_EQ(readPartial(), content);
}

// A server that ignores the range sends the whole file: the caller hears so before the first
// byte, starts its file again, and the file is whole rather than the old bytes twice.
TEST_F(HttpClientTest, AWholeFileAnswerToARangeRequestIsToldBeforeItsFirstByte)
{
    const QByteArray content = fileContent(20000);
    server.serveFile(QStringLiteral("/ayuda.chm"), content, /*honourRange=*/false);
    auto file = openPartial();
    file->write(content.left(5000));
    QObject::connect(&client, &HttpClient::responseStarted,
                     [&](bool partial, qint64 offset, qint64 total) {
                         EXPECT_FALSE(partial);
                         EXPECT_EQ(offset, 0);
                         EXPECT_EQ(total, content.size());
                         file->resize(0);
                     });
    const HttpResult result =
        client.get(server.url(QStringLiteral("/ayuda.chm")), file.get(), file->size());
    file->close();

    EXPECT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_FALSE(result.partial);
    EXPECT_EQ(result.offset, 0);
    EXPECT_EQ(readPartial(), content);
}

// A handler of the client's signals that asks for another request, or another thread using the
// client, is refused without disturbing the request under way.
TEST_F(HttpClientTest, OneRequestAtATimeAndOnlyFromItsOwnThread)
{
    const QByteArray content = fileContent(2000);
    server.serveFile(QStringLiteral("/uno"), content);
    HttpResult nested, foreign;
    QObject::connect(&client, &HttpClient::responseStarted,
                     [&] { nested = client.get(server.url(QStringLiteral("/uno"))); });
    const HttpResult outer = client.get(server.url(QStringLiteral("/uno")));
    QThread *other =
        QThread::create([&] { foreign = client.get(server.url(QStringLiteral("/uno"))); });
    other->start();
    other->wait();
    delete other;

    EXPECT_TRUE(outer.ok) << outer.errorText.toStdString();
    EXPECT_EQ(outer.body, content);
    EXPECT_FALSE(nested.ok);
    EXPECT_FALSE(nested.errorText.isEmpty());
    EXPECT_FALSE(foreign.ok);
    EXPECT_FALSE(foreign.errorText.isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
}

// Every failure reaches the caller as one, and none of them adds a byte to the file.
TEST_F(HttpClientTest, FailedRequestsAppendNothing)
{
    const QByteArray held = "bytes already held";
    HttpAnswer notFound;
    notFound.status = 404;
    notFound.reason = "Not Found";
    notFound.body = "<html>no existe</html>";
    HttpAnswer serverError = notFound;
    serverError.status = 500;
    serverError.reason = "Internal Server Error";
    HttpAnswer wrongRange; // partial content, but not from the offset asked for
    wrongRange.status = 206;
    wrongRange.body = fileContent(100);
    wrongRange.headers << qMakePair(QByteArray("Content-Range"), QByteArray("bytes 0-99/100"));
    HttpAnswer noRange = wrongRange; // partial content that does not say where it starts
    noRange.headers.clear();
    HttpAnswer tooLarge; // declares more than the limit
    tooLarge.body = fileContent(5000);

    struct Case
    {
        const char *name;
        HttpAnswer answer;
        int status;
    };
    const Case cases[] = {
        {"not found", notFound, 404},         {"server error", serverError, 500},
        {"range elsewhere", wrongRange, 206}, {"range unsaid", noRange, 206},
        {"too large", tooLarge, 200},
    };
    client.setMaxBytes(1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(QStringLiteral("/ayuda.chm"), c.answer);
        QFile::remove(partialFile());
        auto file = openPartial();
        file->write(held);
        const HttpResult result =
            client.get(server.url(QStringLiteral("/ayuda.chm")), file.get(), held.size());
        file->close();
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.errorText.isEmpty());
        EXPECT_EQ(readPartial(), held);
    }
}

// An answer that stops half-way fails; what came of it stays, for a later resume to follow.
TEST_F(HttpClientTest, AnAnswerThatStopsHalfWayFails)
{
    HttpAnswer cutShort; // the connection drops before the declared length
    cutShort.body = fileContent(1000);
    cutShort.stopAfter = 400;
    cutShort.closeAtStop = true;
    HttpAnswer overLimit; // says no length, and goes on past the limit
    overLimit.body = fileContent(20000);
    overLimit.sendLength = false;

    struct Case
    {
        const char *name;
        HttpAnswer answer;
        QByteArray kept;
    };
    const Case cases[] = {
        {"cut short", cutShort, cutShort.body.left(400)},
        {"over the limit", overLimit, {}},
    };
    client.setMaxBytes(1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(QStringLiteral("/ayuda.chm"), c.answer);
        const HttpResult result = client.get(server.url(QStringLiteral("/ayuda.chm")));
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.errorText.isEmpty());
        EXPECT_LE(result.body.size(), 1000);
        if (!c.kept.isEmpty())
            EXPECT_EQ(result.body, c.kept);
        else
            EXPECT_TRUE(c.answer.body.startsWith(result.body));
    }
}

// An answer whose body never ends is cut, error or not: at its head when it is an error, at the
// limit otherwise. The server stops on its own after 128 MB, far past what a cut one sends.
TEST_F(HttpClientTest, AnEndlessAnswerIsCutErrorOrNot)
{
    HttpAnswer endless;
    endless.body = fileContent(64 * 1024);
    endless.sendLength = false;
    endless.endlessUpTo = qint64(128) * 1024 * 1024;
    HttpAnswer serverError = endless;
    serverError.status = 500;
    serverError.reason = "Internal Server Error";
    HttpAnswer notFound = endless;
    notFound.status = 404;
    notFound.reason = "Not Found";
    HttpAnswer errorWithLength = serverError; // declares a huge length, then keeps sending
    errorWithLength.sendLength = true;
    errorWithLength.declaredLength = qint64(10) * 1024 * 1024 * 1024;
    HttpAnswer chunked = endless; // an endless chunked body is just as endless
    chunked.headers << qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked"));
    chunked.body = "10000\r\n" + fileContent(0x10000) + "\r\n";

    struct Case
    {
        const char *name;
        HttpAnswer answer;
        int status;
    };
    const Case cases[] = {
        {"server error", serverError, 500},
        {"not found", notFound, 404},
        {"error declaring a huge length", errorWithLength, 500},
        {"success without a length", endless, 200},
        {"success in chunks", chunked, 200},
    };
    client.setMaxBytes(1024 * 1024);
    client.setTimeout(5000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer endlessServer;
        endlessServer.answer(QStringLiteral("/sinfo"), c.answer);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        const HttpResult result = client.get(endlessServer.url(QStringLiteral("/sinfo")), &sink);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.errorText.isEmpty());
        EXPECT_LE(sink.size(), 1024 * 1024);
        EXPECT_LT(endlessServer.bodyBytesSent(), qint64(32) * 1024 * 1024);
    }
}

// A partial answer is taken only when its length, its range and the file's size agree: bytes
// that do not reach the end of the file would make a short file look complete.
TEST_F(HttpClientTest, APartialAnswerWhoseLengthsDisagreeIsRefused)
{
    const QByteArray content = fileContent(1000);
    const auto partial = [&](const QByteArray &range, const QByteArray &body, qint64 declared) {
        HttpAnswer answer;
        answer.status = 206;
        answer.reason = "Partial Content";
        answer.headers << qMakePair(QByteArray("Content-Range"), range);
        answer.body = body;
        answer.declaredLength = declared;
        return answer;
    };
    struct Case
    {
        const char *name;
        HttpAnswer answer;
        bool ok;
    };
    const Case cases[] = {
        {"the length shorter than the range",
         partial("bytes 100-999/1000", content.mid(100, 10), -1), false},
        {"the length longer than the range", partial("bytes 100-999/1000", content.mid(100), 2000),
         false},
        {"the range short of the file's end",
         partial("bytes 100-199/1000", content.mid(100, 100), -1), false},
        {"all agreeing", partial("bytes 100-999/1000", content.mid(100), -1), true},
        {"the size unknown", partial("bytes 100-999/*", content.mid(100), -1), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(QStringLiteral("/ayuda.chm"), c.answer);
        QFile::remove(partialFile());
        auto file = openPartial();
        file->write(content.left(100));
        const HttpResult result =
            client.get(server.url(QStringLiteral("/ayuda.chm")), file.get(), 100);
        file->close();
        EXPECT_EQ(result.ok, c.ok) << result.errorText.toStdString();
        EXPECT_EQ(readPartial(), c.ok ? content : content.left(100));
    }
}

TEST_F(HttpClientTest, AddressesThatAreNotHttpAreNeverFetched)
{
    const QString local = m_folder.filePath(QStringLiteral("secreto.txt"));
    QFile secret(local);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secreto");
    secret.close();

    for (const QUrl &url : {QUrl::fromLocalFile(local), QUrl(QStringLiteral("data:,secreto")),
                            QUrl(QStringLiteral("ftp://127.0.0.1/x")), QUrl()}) {
        SCOPED_TRACE(url.toString().toStdString());
        const HttpResult result = client.get(url);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.body.isEmpty());
        EXPECT_FALSE(result.errorText.isEmpty());
    }
}

TEST_F(HttpClientTest, ANobodyListeningFails)
{
    quint16 closedPort;
    {
        TestHttpServer gone;
        closedPort = gone.port();
    }
    const HttpResult result =
        client.get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.errorText.isEmpty());
}

// A silent server fails the request after the time-out, and the waiting thread keeps running its
// own events meanwhile.
TEST_F(HttpClientTest, ASilentServerTimesOutWhileTheCallerKeepsRunning)
{
    HttpAnswer silent;
    silent.body = "tarde";
    silent.delayMs = 5000;
    server.answer(QStringLiteral("/sinfo"), silent);
    client.setTimeout(300);
    bool callerRan = false;
    QTimer::singleShot(50, [&] { callerRan = true; });

    QElapsedTimer elapsed;
    elapsed.start();
    const HttpResult result = client.get(server.url(QStringLiteral("/sinfo")));

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.cancelled);
    EXPECT_LT(elapsed.elapsed(), 4000);
    EXPECT_TRUE(callerRan);
}

// The time-out is for silence: a long answer that keeps coming is not cut.
TEST_F(HttpClientTest, AnAnswerThatKeepsComingOutlastsTheTimeout)
{
    HttpAnswer steady;
    steady.body = fileContent(4000);
    steady.chunkSize = 200;
    steady.chunkDelayMs = 100;
    server.answer(QStringLiteral("/lento"), steady);
    client.setTimeout(1000);

    const HttpResult result = client.get(server.url(QStringLiteral("/lento")));

    EXPECT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_EQ(result.body, steady.body);
}

// A deadline holds whatever the pace: an answer that keeps coming steadily but would outlast it
// fails as timed out.
TEST_F(HttpClientTest, ADeadlineEndsAnAnswerHoweverSteadyItsPace)
{
    HttpAnswer steady; // 200 bytes every 100 ms: two seconds for the whole
    steady.body = fileContent(4000);
    steady.chunkSize = 200;
    steady.chunkDelayMs = 100;
    server.answer(QStringLiteral("/lento"), steady);
    client.setDeadline(500);

    const HttpResult result = client.get(server.url(QStringLiteral("/lento")));

    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.errorText.isEmpty());
    EXPECT_LT(result.received, steady.body.size());
}

// Silence is not the only way to hold a caller: a body that trickles in fails once a window
// brings fewer than the least bytes, and one that keeps a fair pace is not cut.
TEST_F(HttpClientTest, ABodyThatTricklesInFailsAndASteadyOneDoesNot)
{
    HttpAnswer trickle; // a byte every 50 ms: half a minute for the whole
    trickle.body = fileContent(600);
    trickle.chunkSize = 1;
    trickle.chunkDelayMs = 50;
    HttpAnswer steady; // 200 bytes every 100 ms
    steady.body = fileContent(3000);
    steady.chunkSize = 200;
    steady.chunkDelayMs = 100;
    struct Case
    {
        const char *name;
        HttpAnswer answer;
        bool ok;
    };
    const Case cases[] = {{"trickle", trickle, false}, {"steady", steady, true}};
    client.setLeastRate(400, 1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer own; // a trickle left behind must not share the next case's server
        own.answer(QStringLiteral("/sinfo"), c.answer);
        const HttpResult result = client.get(own.url(QStringLiteral("/sinfo")));
        EXPECT_EQ(result.ok, c.ok) << result.errorText.toStdString();
        EXPECT_EQ(result.timedOut, !c.ok);
        if (c.ok)
            EXPECT_EQ(result.body, c.answer.body);
        else
            EXPECT_FALSE(result.errorText.isEmpty());
    }
}

// A body in chunks ends with its last chunk as HTTP writes it; one whose chunk size cannot be
// read (followed by endless bytes) is a failure, not an empty success.
TEST_F(HttpClientTest, AChunkedBodyEndsOnlyWithItsLastChunk)
{
    const auto chunked = [](const QByteArray &body, qint64 endlessUpTo) {
        HttpAnswer answer;
        answer.sendLength = false;
        answer.headers << qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked"));
        answer.body = body;
        answer.endlessUpTo = endlessUpTo;
        return answer;
    };
    struct Case
    {
        const char *name;
        HttpAnswer answer;
        bool ok;
        QByteArray body;
    };
    const Case cases[] = {
        {"a size past any file",
         chunked("FFFFFFFFFFFFFFFF\r\n" + fileContent(0x10000), 64 << 20),
         false,
         {}},
        {"a size that is no number", chunked("zz\r\n" + fileContent(0x10000), 64 << 20), false, {}},
        {"well formed", chunked("5\r\nhola \r\n5\r\nmundo\r\n0\r\n\r\n", -1), true, "hola mundo"},
    };
    client.setTimeout(5000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer own;
        own.answer(QStringLiteral("/ayuda.chm"), c.answer);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        const HttpResult result = client.get(own.url(QStringLiteral("/ayuda.chm")), &sink);
        EXPECT_EQ(result.ok, c.ok) << result.errorText.toStdString();
        EXPECT_EQ(sink.data(), c.body);
        EXPECT_EQ(result.errorText.isEmpty(), c.ok);
        EXPECT_LT(own.bodyBytesSent(), qint64(32) << 20);
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyToTheSameScheme)
{
    const QByteArray content = fileContent(300);
    server.serveFile(QStringLiteral("/nuevo"), content);
    const auto redirect = [](const QUrl &to) {
        HttpAnswer answer;
        answer.status = 302;
        answer.reason = "Found";
        answer.headers << qMakePair(QByteArray("Location"), to.toEncoded());
        return answer;
    };
    server.answer(QStringLiteral("/mismo"), redirect(server.url(QStringLiteral("/nuevo"))));
    TestHttpServer target; // where the refused redirect points
    QUrl secure = target.url(QStringLiteral("/nuevo"));
    secure.setScheme(QStringLiteral("https"));
    server.answer(QStringLiteral("/seguro"), redirect(secure));

    const HttpResult same = client.get(server.url(QStringLiteral("/mismo")));
    EXPECT_TRUE(same.ok) << same.errorText.toStdString();
    EXPECT_EQ(same.body, content);

    const HttpResult other = client.get(server.url(QStringLiteral("/seguro")));
    EXPECT_FALSE(other.ok);
    EXPECT_TRUE(other.body.isEmpty());
    EXPECT_EQ(target.connections(), 0);

    // Redirects that go round end, and say so.
    server.answer(QStringLiteral("/bucle"), redirect(server.url(QStringLiteral("/bucle"))));
    server.answer(QStringLiteral("/ida"), redirect(server.url(QStringLiteral("/vuelta"))));
    server.answer(QStringLiteral("/vuelta"), redirect(server.url(QStringLiteral("/ida"))));
    for (const QString &path : {QStringLiteral("/bucle"), QStringLiteral("/ida")}) {
        SCOPED_TRACE(path.toStdString());
        const int before = server.requests().size();
        const HttpResult loop = client.get(server.url(path));
        EXPECT_FALSE(loop.ok);
        EXPECT_EQ(loop.status, 302);
        EXPECT_EQ(loop.errorText,
                  QStringLiteral("Las redirecciones no llevan a ninguna respuesta"));
        EXPECT_LE(server.requests().size() - before, 6);
    }
}

TEST_F(HttpClientTest, ARequestGoesThroughTheProxyOnlyWhenOneIsGiven)
{
    const QByteArray content = fileContent(100);
    server.serveFile(QStringLiteral("/clientes/sinfo.php"), content);
    TestHttpServer proxy;
    proxy.serveFile(QStringLiteral("/clientes/sinfo.php"), content);
    const QUrl url = server.url(QStringLiteral("/clientes/sinfo.php?user=eA%3D%3D"));

    struct Case
    {
        const char *name;
        Proxy proxy;
        bool throughProxy;
    };
    const Case cases[] = {
        {"none", Proxy{}, false},
        {"given", Proxy{QStringLiteral("127.0.0.1"), proxy.port(), {}, {}}, true},
        {"with credentials",
         Proxy{QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("socio"),
               QStringLiteral("clave")},
         true},
        {"removed again", Proxy{}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.proxy.user.isEmpty())
            proxy.requireProxyCredentials({}, {});
        else
            proxy.requireProxyCredentials(c.proxy.user.toUtf8(), c.proxy.password.toUtf8());
        const int direct = server.requests().size();
        const int proxied = proxy.requests().size();
        client.setProxy(c.proxy);
        const HttpResult result = client.get(url);
        EXPECT_TRUE(result.ok) << result.errorText.toStdString();
        EXPECT_EQ(result.body, content);
        EXPECT_EQ(server.requests().size() > direct, !c.throughProxy);
        EXPECT_EQ(proxy.requests().size() > proxied, c.throughProxy);
        if (c.throughProxy) {
            EXPECT_EQ(proxy.requests().last().target, url.toEncoded());
        }
    }
}

// A worker thread makes its own client; another thread may cancel its request.
TEST_F(HttpClientTest, AWorkerThreadFetchesAndIsCancelledFromOutside)
{
    const QByteArray content = fileContent(30000);
    server.serveFile(QStringLiteral("/entero"), content);
    HttpAnswer stalls;
    stalls.body = content;
    stalls.stopAfter = 1000;
    server.answer(QStringLiteral("/atascado"), stalls);

    HttpResult whole, cancelled;
    std::atomic<HttpClient *> stalledClient{nullptr};
    QThread *worker = QThread::create([&] {
        HttpClient own;
        whole = own.get(server.url(QStringLiteral("/entero")));
        // Published once, while its request is under way: the one cancel reaches a live client.
        bool published = false;
        QObject::connect(&own, &HttpClient::progress, [&](qint64 done, qint64) {
            if (done >= stalls.stopAfter && !std::exchange(published, true))
                stalledClient = &own;
        });
        cancelled = own.get(server.url(QStringLiteral("/atascado")));
    });
    QEventLoop loop; // the server answers from this thread
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (HttpClient *c = stalledClient.exchange(nullptr))
            c->cancel();
    });
    poll.start(20);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;

    EXPECT_TRUE(whole.ok) << whole.errorText.toStdString();
    EXPECT_EQ(whole.body, content);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.body, content.left(stalls.stopAfter));
}

} // namespace

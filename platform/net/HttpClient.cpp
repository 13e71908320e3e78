#include "platform/net/HttpClient.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace tolvana::net {

namespace {

constexpr int kMaxRedirects = 5;
const QString kEndlessRedirects = QStringLiteral("Las redirecciones no llevan a ninguna respuesta");
constexpr qint64 kReadBufferBytes = 256 * 1024;

bool isHttpScheme(const QString &scheme)
{
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QNetworkProxy networkProxy(const Proxy &proxy)
{
    if (proxy.host.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host, proxy.port, proxy.user,
                         proxy.password);
}

// "bytes first-last/total" of a partial answer; total is -1 when given as "*".
struct ContentRange
{
    bool valid = false;
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = -1;
};

ContentRange parseContentRange(const QByteArray &header)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header));
    ContentRange range;
    if (!match.hasMatch())
        return range;
    range.first = match.captured(1).toLongLong();
    range.last = match.captured(2).toLongLong();
    range.total = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong();
    range.valid = range.first <= range.last && (range.total < 0 || range.last < range.total);
    return range;
}

bool isChunked(const QNetworkReply &reply)
{
    return reply.rawHeader("Transfer-Encoding").toLower().contains("chunked");
}

} // namespace

struct HttpClient::Private
{
    QNetworkAccessManager *manager = nullptr;
    Proxy proxy;
    int timeoutMs = kDefaultTimeoutMs;
    qint64 leastBytes = kDefaultLeastBytes;
    int rateWindowMs = kDefaultRateWindowMs;
    int deadlineMs = 0;
    qint64 maxBytes = -1;
    QPointer<QNetworkReply> reply; // the request under way
    std::atomic<bool> running{false};
    std::atomic<bool> cancelRequested{false};
};

HttpClient::HttpClient(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->manager = new QNetworkAccessManager(this);
    d->manager->setProxy(networkProxy(d->proxy));
}

HttpClient::~HttpClient() = default;

void HttpClient::setProxy(const Proxy &proxy)
{
    d->proxy = proxy;
    d->manager->setProxy(networkProxy(proxy));
}

Proxy HttpClient::proxy() const
{
    return d->proxy;
}

void HttpClient::setTimeout(int milliseconds)
{
    d->timeoutMs = milliseconds;
}

int HttpClient::timeout() const
{
    return d->timeoutMs;
}

void HttpClient::setLeastRate(qint64 bytes, int windowMs)
{
    d->leastBytes = bytes;
    d->rateWindowMs = windowMs;
}

void HttpClient::setDeadline(int milliseconds)
{
    d->deadlineMs = qMax(0, milliseconds);
}

int HttpClient::deadline() const
{
    return d->deadlineMs;
}

void HttpClient::setMaxBytes(qint64 maxBytes)
{
    d->maxBytes = maxBytes;
}

qint64 HttpClient::maxBytes() const
{
    return d->maxBytes;
}

bool HttpClient::isRunning() const
{
    return d->running;
}

void HttpClient::cancel()
{
    if (!d->running)
        return;
    d->cancelRequested = true;
    // The reply belongs to this client's thread: it is aborted there, from its event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (d->reply)
                d->reply->abort();
        },
        Qt::QueuedConnection);
}

HttpResult HttpClient::get(const QUrl &url, QIODevice *sink, qint64 resumeFrom)
{
    HttpResult result;
    if (QThread::currentThread() != thread()) {
        result.errorText = QStringLiteral("El cliente HTTP pertenece a otro hilo");
        return result;
    }
    if (d->running.exchange(true)) {
        result.errorText = QStringLiteral("Ya hay una petición HTTP en curso");
        return result;
    }
    struct Running
    {
        Private *d;
        ~Running()
        {
            d->reply = nullptr;
            d->running = false;
            d->cancelRequested = false;
        }
    } running{d.get()};

    if (!url.isValid() || !isHttpScheme(url.scheme()) || url.host().isEmpty()) {
        result.errorText = QStringLiteral("Dirección no admitida: «%1»").arg(url.toDisplayString());
        return result;
    }

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    // Offsets count the file's own bytes, never those of a compressed form of it.
    request.setRawHeader("Accept-Encoding", "identity");
    if (resumeFrom > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(resumeFrom) + '-');
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);

    QNetworkReply *reply = d->manager->get(request);
    d->reply = reply;
    // What the network brings waits here only until it is taken: a fast server must not fill
    // memory faster than the answer's limit is checked.
    reply->setReadBufferSize(kReadBufferBytes);

    QEventLoop loop;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(d->timeoutMs);
    // Silence is not the only way to hold a caller: a body that keeps coming a byte at a time
    // would never end either. Each window must bring the least bytes.
    QTimer pace;
    pace.setInterval(d->rateWindowMs);
    qint64 receivedAtLastLook = 0;
    // A pace that passes may still be too slow for a caller that cannot wait: the whole request
    // then has its deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setInterval(d->deadlineMs);
    QString failure; // set once: the first reason the answer is refused
    bool started = false;
    qint64 total = -1;
    qint64 expected = -1; // the body's declared length
    QUrl currentUrl = url;
    int redirectStatus = 0; // the last redirect's status
    QList<QUrl> visited{url};

    const auto fail = [&](const QString &why) {
        if (failure.isEmpty())
            failure = why;
    };
    const auto refuse = [&](const QString &why) {
        fail(why);
        reply->abort();
    };

    // Looks at the answer's head once, before any of its body is taken.
    const auto start = [&]() -> bool {
        if (started)
            return failure.isEmpty();
        started = true;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The network layer ends a connection closed before any answer as a reply "100".
        if (result.status >= 100 && result.status < 200) {
            result.status = 0;
            if (reply->isFinished())
                fail(QStringLiteral("El servidor cerró la conexión sin responder"));
            else
                refuse(QStringLiteral("El servidor cerró la conexión sin responder"));
            return false;
        }
        if (result.status < 200 || result.status > 299) {
            const QString reason =
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            // Nothing of an error answer is wanted: it is cut at its head, so that a body without
            // end can neither hold the caller nor fill its memory.
            const QString why = result.status == 0 ? reply->errorString()
                                                   : QStringLiteral("El servidor respondió %1 %2")
                                                         .arg(result.status)
                                                         .arg(reason)
                                                         .trimmed();
            if (reply->isFinished())
                fail(why);
            else
                refuse(why);
            return false;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        expected = length.isValid() ? length.toLongLong() : -1;
        if (result.status == 206) {
            const ContentRange range = parseContentRange(reply->rawHeader("Content-Range"));
            // Bytes from anywhere but the offset asked for would corrupt the file they extend.
            if (resumeFrom <= 0 || !range.valid || range.first != resumeFrom) {
                refuse(QStringLiteral("Respuesta parcial que no sigue al byte %1 («%2»)")
                           .arg(resumeFrom)
                           .arg(QString::fromLatin1(reply->rawHeader("Content-Range"))));
                return false;
            }
            // The length, the range and the file's size must tell the same: the request asked
            // for the rest of the file, and bytes taken as that rest while they are not would
            // make a short file look complete.
            const qint64 length = range.last - range.first + 1;
            if ((expected >= 0 && expected != length) ||
                (range.total >= 0 && range.last != range.total - 1)) {
                refuse(QStringLiteral("Respuesta parcial incoherente («%1», %2 bytes)")
                           .arg(QString::fromLatin1(reply->rawHeader("Content-Range")))
                           .arg(expected));
                return false;
            }
            result.partial = true;
            result.offset = range.first;
            total = range.total;
            expected = length;
        } else {
            total = expected;
        }
        if (d->maxBytes >= 0 && expected > d->maxBytes) {
            refuse(QStringLiteral("La respuesta excede el tamaño admitido (%1 bytes)")
                       .arg(d->maxBytes));
            return false;
        }
        pace.start();
        emit responseStarted(result.partial, result.offset, total);
        return true;
    };

    const auto take = [&] {
        silence.start();
        const QByteArray bytes = reply->readAll();
        if (!start() || !failure.isEmpty() || bytes.isEmpty())
            return;
        if (d->maxBytes >= 0 && result.received + bytes.size() > d->maxBytes) {
            refuse(QStringLiteral("La respuesta excede el tamaño admitido (%1 bytes)")
                       .arg(d->maxBytes));
            return;
        }
        if (expected >= 0 && result.received + bytes.size() > expected) {
            refuse(
                QStringLiteral("La respuesta trae más de los %1 bytes anunciados").arg(expected));
            return;
        }
        if (sink) {
            if (sink->write(bytes) != bytes.size()) {
                refuse(
                    QStringLiteral("No se pudo escribir lo recibido: %1").arg(sink->errorString()));
                return;
            }
        } else {
            result.body.append(bytes);
        }
        result.received += bytes.size();
        emit progress(result.offset + result.received, total);
    };

    connect(&silence, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        refuse(QStringLiteral("El servidor no respondió en %1 segundos")
                   .arg(d->timeoutMs / 1000.0, 0, 'g', 3));
    });
    connect(&pace, &QTimer::timeout, &loop, [&] {
        const qint64 came = result.received - receivedAtLastLook;
        receivedAtLastLook = result.received;
        if (came >= d->leastBytes)
            return;
        result.timedOut = true;
        refuse(QStringLiteral("La respuesta llega demasiado despacio: %1 bytes en %2 segundos")
                   .arg(came)
                   .arg(d->rateWindowMs / 1000.0, 0, 'g', 3));
    });
    connect(&deadline, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        refuse(QStringLiteral("La respuesta no terminó en %1 segundos")
                   .arg(d->deadlineMs / 1000.0, 0, 'g', 3));
    });
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        silence.start();
        // A head is judged as it comes, so that an error answer is cut before its body; a
        // redirect's head is the redirect's business.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || status.toInt() < 200)
            return; // no final answer yet
        if (status.toInt() < 300 || status.toInt() > 399)
            start();
        else
            redirectStatus = status.toInt();
    });
    connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl &target) {
        silence.start();
        if (target.scheme().compare(currentUrl.scheme(), Qt::CaseInsensitive) != 0) {
            refuse(QStringLiteral("Redirección no admitida a «%1»").arg(target.toDisplayString()));
            return;
        }
        if (visited.contains(target)) {
            result.status = redirectStatus;
            refuse(kEndlessRedirects);
            return;
        }
        visited << target;
        currentUrl = target;
        emit reply->redirectAllowed();
    });
    connect(reply, &QNetworkReply::readyRead, &loop, take);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    silence.start();
    if (d->deadlineMs > 0)
        deadline.start();
    if (!reply->isFinished())
        loop.exec();
    disconnect(reply, nullptr, &loop, nullptr);
    silence.stop();
    pace.stop();
    deadline.stop();
    // The network layer ends a chain of redirects past the limit with a status of its own.
    if (reply->error() == QNetworkReply::TooManyRedirectsError) {
        result.status = redirectStatus;
        fail(kEndlessRedirects);
    }
    // An answer without a body gives no readyRead: its head is judged here, and any bytes left.
    if (failure.isEmpty() && !d->cancelRequested &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        take();

    result.cancelled = d->cancelRequested && failure.isEmpty() &&
                       reply->error() == QNetworkReply::OperationCanceledError;
    if (result.cancelled)
        result.errorText = QStringLiteral("Descarga cancelada");
    else if (!failure.isEmpty())
        result.errorText = failure;
    else if (reply->error() != QNetworkReply::NoError)
        result.errorText = reply->errorString();
    else if (expected >= 0 && result.received != expected)
        result.errorText = QStringLiteral("La respuesta quedó incompleta: %1 de %2 bytes")
                               .arg(result.received)
                               .arg(expected);
    else if (result.received == 0 && isChunked(*reply))
        // The network layer takes a chunk size it cannot read for the last chunk: a body in
        // chunks that brought nothing ended on a size nobody could read, not as HTTP says.
        result.errorText = QStringLiteral("La respuesta en partes terminó sin datos legibles");
    result.ok = result.errorText.isEmpty();
    delete reply;
    return result;
}

} // namespace tolvana::net

#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QIODevice;

namespace tolvana::net {

// The HTTP proxy requests go through; none when the host is empty (then no proxy at all, not
// even one the environment names). User and password are sent when the proxy asks for them.
struct Proxy
{
    QString host;
    quint16 port = 0;
    QString user;
    QString password;
};

// What became of one GET.
struct HttpResult
{
    bool ok = false;   // a success status, its whole body received (and written to the sink)
    int status = 0;    // the HTTP status of the last answer; 0 when none came
    QString errorText; // why it failed, for the user or the log; empty when ok
    // The answer to a resumed request was partial content (206) starting at the offset asked for:
    // its bytes follow those already held. False for a whole-file answer, whose bytes start the
    // file again.
    bool partial = false;
    bool cancelled = false;
    bool timedOut = false;
    qint64 offset = 0;   // where the answer's first byte sits in the whole file
    qint64 received = 0; // body bytes of this answer
    QByteArray body;     // the body, when no sink was given
};

// HTTP GET over Qt Network, one request at a time, run synchronously: get() waits in a local
// event loop, so a GUI thread keeps painting and taking input meanwhile. A client belongs to the
// thread that made it (it owns its own network manager), so a worker thread makes its own.
//
// Only http and https addresses are fetched; a redirect is followed only to the scheme it came
// from, so an https request never ends on plain http. A request that sends nothing for the
// time-out (15 s unless set) fails, and so does a body that comes too slowly to be worth waiting
// for: fewer than the least bytes (4 KiB unless set) in any window of the rate's length (30 s
// unless set). A caller that must not wait long whatever the pace also sets a deadline for the
// whole request. Bytes go to the sink only from a success answer: an error page never lands in a
// file.
//
// An answer ends as HTTP says (its declared length, or the last of its chunks) or it fails, as far
// as the network layer lets that be seen: it takes a chunk size it cannot read for the last chunk,
// and may take a connection closed in the middle of a body in chunks for its end, both as a
// success. Only a body in chunks that brought nothing is known to have ended so; a caller that can
// check what it got (a file's own header and size) checks it.
class TOLVANA_PLATFORM_EXPORT HttpClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 15000;
    static constexpr qint64 kDefaultLeastBytes = 4096;
    static constexpr int kDefaultRateWindowMs = 30000;

    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    void setProxy(const Proxy &proxy);
    Proxy proxy() const;
    // How long the server may stay silent: before it answers, and between two parts of the body.
    void setTimeout(int milliseconds);
    int timeout() const;
    // The least body bytes that must come in every window of `windowMs` once a success answer
    // has begun; a slower body fails as timed out.
    void setLeastRate(qint64 bytes, int windowMs);
    // The longest a whole request may take, from its start to its answer's last byte; a longer
    // one fails as timed out. 0 (the default): no such limit.
    void setDeadline(int milliseconds);
    int deadline() const;
    // The most body bytes taken from one answer; a larger one fails. Negative: no limit.
    void setMaxBytes(qint64 maxBytes);
    qint64 maxBytes() const;

    // Fetches the address. With a sink, the body is written there as it comes (the sink is
    // already open for writing); without one it is kept in the result. A resumeFrom above 0 asks
    // for the bytes from that offset on (a Range request); the server may answer with the whole
    // file instead, which responseStarted() says before the first byte is written, and the result
    // repeats. Not reentrant: a second get() while one runs fails at once. The client is not
    // deleted while its get() runs (a handler of its signals may cancel it instead).
    HttpResult get(const QUrl &url, QIODevice *sink = nullptr, qint64 resumeFrom = 0);
    bool isRunning() const;

public slots:
    // Ends the request under way, which then fails as cancelled; nothing when none runs. Callable
    // from any thread, and from the handlers of this client's signals.
    void cancel();

signals:
    // A success answer began: whether it is partial content, where its bytes start, and the
    // whole file's size (-1 when the server did not say). Emitted before any byte reaches the
    // sink, so a handler may start the sink again for a whole-file answer.
    void responseStarted(bool partial, qint64 offset, qint64 total);
    // Bytes of the file held so far (the offset plus this answer's bytes) and the whole size
    // (-1 when unknown).
    void progress(qint64 bytesSoFar, qint64 total);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tolvana::net

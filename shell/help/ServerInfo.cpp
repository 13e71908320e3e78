/*
 * Fetches short notices from a news service and shows them in a text area without holding up the
 * GUI thread. The caller first reads the settings into a plain copy, which the thread then uses to
 * ask one host and, if that fails, the other. The raw reply is posted to the GUI thread, and only
 * there is it parsed and handed to the display function. The pointer to the running request is the
 * state shared between threads: a mutex guards it, so that another thread can cancel the request.
 */
#include "shell/help/ServerInfo.h"

#include "platform/config/ConfigError.h"
#include "platform/config/InstallationSettings.h"
#include "platform/crypto/Base64.h"
#include "platform/text/Cp1252.h"
#include "platform/ui/Application.h"
#include "shell/help/InternetAccess.h"

#include <QBuffer>
#include <QPointer>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextEdit>
#include <utility>

namespace tolvana::shell {

namespace {

QString between(const QString &text, QLatin1String start, QLatin1String end)
{
    const qsizetype from = text.indexOf(start);
    if (from < 0)
        return {};
    // Searching only past the start marker skips an end marker that stands before it, and keeps
    // the length passed to mid() from going negative.
    const qsizetype to = text.indexOf(end, from + start.size());
    if (to < 0)
        return {};
    return text.mid(from + start.size(), to - from - start.size());
}

QByteArray identifierBytes(const QString &installationId)
{
    try {
        return text::toCp1252(installationId);
    } catch (const std::exception &) {
        // A character without a Windows-1252 byte: the service would not know the identifier
        // either way, and it still gets the rest.
        return installationId.toLatin1();
    }
}

} // namespace

NewsSettings newsSettingsFrom(const config::InstallationSettings &installation,
                              const InternetSettings &internet)
{
    NewsSettings settings;
    try {
        settings.newsHost1 = installation.newsHost1();
        settings.newsHost2 = installation.newsHost2();
        settings.installationId = installation.installationId();
    } catch (const config::ConfigError &) {
        // A fresh object is returned because a host may already have been stored before a later
        // setting threw. With both hosts empty, run() asks nobody.
        return {};
    }
    settings.proxy = proxyFor(internet);
    return settings;
}

QUrl newsRequestUrl(const QString &host, const QString &installationId)
{
    // Base64 can contain "+", "/" and "=", which have meanings of their own in a query, so the
    // result is percent-encoded as well. The identifier "A1" becomes "QTE=" and then "QTE%3D".
    const QByteArray base64 = crypto::toBase64(identifierBytes(installationId));
    return serviceUrl(
        host, QStringLiteral("/clientes/sinfo.php?user=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(base64))));
}

ServerNews parseServerNews(const QByteArray &reply)
{
    const QString text = text::fromCp1252(reply);
    return {between(text, QLatin1String("<general><![CDATA["), QLatin1String("]]></general>")),
            between(text, QLatin1String("<usuario><![CDATA["), QLatin1String("]]></usuario>"))};
}

void ShowServerInfo(QTextEdit *serverInfo, const ServerNews &news)
{
    if (!serverInfo)
        return;
    QTextCursor cursor(serverInfo->document());
    cursor.movePosition(QTextCursor::End);
    // An empty area already holds one empty line: the first line goes there.
    bool firstLine = serverInfo->document()->isEmpty();
    const auto append = [&](const QString &text, const QColor &colour) {
        QTextCharFormat format;
        format.setForeground(colour);
        if (!std::exchange(firstLine, false))
            cursor.insertBlock(QTextBlockFormat(), format);
        // insertText never reads markup: a notice shows as the service wrote it.
        cursor.insertText(text, format);
    };
    // In an empty area this blank line takes the block already there, so two one-line notices
    // leave three lines in all. In a filled area the same call adds three lines below the old
    // text.
    append(QString(), serverInfo->palette().color(QPalette::Text));
    if (!news.general.isEmpty())
        append(news.general, QColor(Qt::darkGreen));
    if (!news.usuario.isEmpty())
        append(news.usuario, QColor(Qt::red));
    QTextCursor top(serverInfo->document());
    top.movePosition(QTextCursor::Start);
    serverInfo->setTextCursor(top);
    serverInfo->ensureCursorVisible();
}

TServerInfoThread::TServerInfoThread(const NewsSettings &settings, Show show, QObject *parent)
    : QThread(parent), m_settings(settings), m_show(std::move(show))
{}

TServerInfoThread::~TServerInfoThread()
{
    // The request is cut first so that wait() need not last until its deadline. The wait itself is
    // needed because run() uses the members, and a QThread must not be destroyed while it runs.
    stop();
    wait();
}

void TServerInfoThread::stop()
{
    // The flag is set before the request is cancelled, so that run() finds it when get() returns
    // and does not go on to the second host.
    requestInterruption();
    const QMutexLocker locker(&m_lock);
    if (m_client)
        m_client->cancel();
}

TServerInfoThread::Show TServerInfoThread::showIn(QTextEdit *serverInfo)
{
    const QPointer<QTextEdit> area(serverInfo);
    return [area](const ServerNews &news) {
        if (area)
            ShowServerInfo(area, news);
    };
}

void TServerInfoThread::startFreeing()
{
    // Connected before the start, because a run without a host can finish at once.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

void TServerInfoThread::run()
{
    // The client belongs to this thread: it is made here.
    net::HttpClient client;
    client.setProxy(m_settings.proxy);
    client.setMaxBytes(kMaxNewsBytes);
    client.setDeadline(m_settings.deadlineMs);
    {
        const QMutexLocker locker(&m_lock);
        m_client = &client;
    }
    // Declared after the client, so it is destroyed first: the pointer is cleared, under the lock,
    // while the client still exists. A stop() from another thread therefore finds either a live
    // client or null.
    const auto forget = qScopeGuard([this] {
        const QMutexLocker locker(&m_lock);
        m_client = nullptr;
    });
    const QString hosts[] = {m_settings.newsHost1, m_settings.newsHost2};
    // A failed first request may leave part of a body here; the second appends to it, and the
    // markers still find the notices.
    QByteArray data;
    for (const QString &host : hosts) {
        if (isInterruptionRequested() || host.trimmed().isEmpty())
            return;
        QBuffer sink(&data);
        sink.open(QIODevice::WriteOnly | QIODevice::Append);
        const net::HttpResult result =
            client.get(newsRequestUrl(host, m_settings.installationId), &sink);
        if (isInterruptionRequested())
            return;
        if (result.ok) {
            // The queued call may run after this thread object has been deleted, so it captures
            // copies of the function and the data, not "this".
            const Show show = m_show;
            // Queued rather than waited for: the GUI thread may itself be waiting for this thread
            // to end.
            ui::Application::postToGuiThread([show, data] {
                if (ui::Application::isTerminating() || !show)
                    return;
                show(parseServerNews(data));
            });
            return;
        }
    }
}

} // namespace tolvana::shell

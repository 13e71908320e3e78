#pragma once

#include "platform/net/HttpClient.h"
#include "shell/help/InternetAccess.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

class QTextEdit;

namespace tolvana::config {
class InstallationSettings;
}

namespace tolvana::shell {

// The longest one news request may take, however steadily its answer comes: the news are a
// courtesy, and a server that sends slowly must not keep a request (and the thread) for minutes.
constexpr int kNewsDeadlineMs = 60 * 1000;

// What the news request needs, read from the installation settings and the store by the caller.
struct NewsSettings
{
    QString newsHost1; // a host, or a whole base address ("http://127.0.0.1:8080")
    QString newsHost2;
    QString installationId;
    net::Proxy proxy;
    int deadlineMs = kNewsDeadlineMs; // for each request
};

// The news settings of the installation with the store's proxy. Settings that cannot be read
// count as not set: the news are only a courtesy, and no request is made.
NewsSettings newsSettingsFrom(const config::InstallationSettings &installation,
                              const InternetSettings &internet);

// The two notices of a news reply; each is empty when its markers are not both there, start
// first.
struct ServerNews
{
    QString general;
    QString usuario;

    bool operator==(const ServerNews &) const = default;
};

// The news request's address for a host: "/clientes/sinfo.php?user=" + the installation
// identifier's Windows-1252 bytes in Base64, percent-encoded. Empty when the host is.
QUrl newsRequestUrl(const QString &host, const QString &installationId);

// Reads a reply (Windows-1252 text).
ServerNews parseServerNews(const QByteArray &reply);

// Appends the news to the main window's news area: an empty line, then the general notice in
// green and the installation's in red, each only when not empty, as plain text; then shows the
// area's top.
void ShowServerInfo(QTextEdit *serverInfo, const ServerNews &news);

// The most a news reply may bring: two short notices fit many times over, and a server that sends
// without end is cut there.
constexpr qint64 kMaxNewsBytes = 256 * 1024;

// Asks the news hosts for the news on a thread of its own, so that start-up never waits for the
// network: the first host, then the second only when the first failed; nothing when the first is
// not set. Every failure is silent. A reply reaches `show` on the GUI thread, queued, and only
// while the program is not terminating: `show` must itself guard what it touches (a QPointer).
// Delete it only once finished (start it with startFreeing()).
class TServerInfoThread : public QThread
{
    Q_OBJECT

public:
    using Show = std::function<void(const ServerNews &news)>;

    TServerInfoThread(const NewsSettings &settings, Show show, QObject *parent = nullptr);
    ~TServerInfoThread() override;

    // Shows the news in the area while it exists.
    static Show showIn(QTextEdit *serverInfo);

    // Starts the thread, which deletes itself once it ends.
    void startFreeing();
    // Asks the thread to end, cutting a request under way. Any thread.
    void stop();

protected:
    void run() override;

private:
    NewsSettings m_settings;
    Show m_show;
    QMutex m_lock;
    net::HttpClient *m_client = nullptr; // while run() has one
};

} // namespace tolvana::shell

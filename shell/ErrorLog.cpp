/*
 * Formats timestamped entries and appends them to a log file; the formatting functions keep no
 * state, and writers share a single mutex.
 */
#include "shell/ErrorLog.h"

#include "platform/config/Folders.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {
const char crlf[] = "\r\n";
}

QByteArray formatLogEntry(const QDateTime &When, const QString &Text)
{
    // The locale's narrow encoding, UTF-8 on this platform.
    QByteArray entry;
    entry += "-------";
    entry += When.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    entry += "-------";
    entry += crlf;
    entry += Text.toUtf8();
    entry += crlf;
    entry += crlf;
    return entry;
}

QString exceptionLogText(const QString &Context, const QString &Message)
{
    return Context + QString::fromLatin1(crlf) + Message;
}

void appendLogEntry(const QString &Text, const QString &Folder)
{
    static QMutex mutex;
    try {
        const QString folder = Folder.isEmpty() ? getUserFolder() : Folder;
        const QByteArray entry = formatLogEntry(QDateTime::currentDateTime(), Text);
        // The lock covers both opening and writing, so entries from two threads cannot mix. The
        // time was taken before it, so neighbouring entries may stand slightly out of order.
        QMutexLocker lock(&mutex);
        QFile file(folder + QStringLiteral("excps.log"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(entry);
    } catch (...) {
    }
}

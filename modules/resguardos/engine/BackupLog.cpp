/*
 * Appends timestamped notes to a log file, opening it anew for each batch under one mutex shared
 * by the whole process.
 */
#include "modules/resguardos/engine/BackupLog.h"

#include "platform/config/Folders.h"

#include <QDateTime>
#include <QFile>
#include <mutex>

namespace tolvana::resguardos {

namespace {
std::mutex &writing()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

BackupLog::BackupLog(const QString &fileName) : m_path(getUserFolder() + fileName)
{
    note(QStringLiteral("==== ") +
         QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) +
         QStringLiteral(" ===="));
}

void BackupLog::note(const QString &text)
{
    notes({text});
}

void BackupLog::notes(const QStringList &texts)
{
    // The batch is joined into one buffer before locking, so the mutex is held only while the file
    // is opened and written.
    QByteArray bytes;
    for (const QString &text : texts)
        bytes += "\r\n" + text.toUtf8();
    const std::lock_guard lock(writing());
    QFile log(m_path);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(bytes);
}

} // namespace tolvana::resguardos

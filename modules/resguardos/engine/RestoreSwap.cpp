#include "modules/resguardos/engine/RestoreSwap.h"

#include "modules/resguardos/engine/BackupError.h"
#include "platform/config/Folders.h"
#include "platform/db/DatabaseName.h"
#include "platform/sys/LogHook.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvana::resguardos {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool exists(const QString &path)
{
    struct stat info;
    return ::lstat(native(path).constData(), &info) == 0;
}

// Makes the folder's entries (a new link, a rename) last through a power cut.
void syncFolder(const QString &file)
{
    const int fd =
        ::open(native(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A copy of `source` as `target` (a new file with the source's access), synced to disk.
void copyFile(const QString &source, const QString &target)
{
    const int in = ::open(native(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw BackupError(
            QStringLiteral("No se puede leer el archivo %1: %2").arg(source, systemError(errno)));
    struct stat info;
    ::fstat(in, &info);
    const int out = ::open(native(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           info.st_mode & 07777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        throw BackupError(
            QStringLiteral("No se puede crear el archivo %1: %2").arg(target, systemError(error)));
    }
    char buffer[1 << 16];
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        for (ssize_t done = 0; done < got && !failed;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno != EINTR)
                failed = true;
            else if (put > 0)
                done += put;
        }
        if (failed)
            break;
    }
    const int error = errno;
    failed = failed || ::fsync(out) != 0;
    ::close(out);
    ::close(in);
    if (failed) {
        ::unlink(native(target).constData());
        throw BackupError(
            QStringLiteral("No se puede copiar el archivo %1: %2").arg(source, systemError(error)));
    }
}

QString localFile(const QString &databaseName)
{
    const db::DatabaseName name = db::DatabaseName::parse(databaseName);
    switch (name.kind) {
    case db::DatabaseName::Kind::Server:
        return QString();
    case db::DatabaseName::Kind::BareName:
        return getUsersFolder() + QStringLiteral("bases/") + name.path;
    case db::DatabaseName::Kind::LocalFile:
        break;
    }
    return name.path;
}

void note(const QString &text)
{
    sys::logFailure(QStringLiteral("restauración"), text);
}

} // namespace

QString restoringName(const QString &database)
{
    return database + QStringLiteral(".restaurando");
}

QString previousName(const QString &database)
{
    return database + QStringLiteral(".anterior");
}

void swapIn(const QString &database, const QString &restored,
            const std::function<void()> &betweenSteps)
{
    const QString previous = previousName(database);
    const QByteArray target = native(database);
    struct stat current;
    const bool hadDatabase = ::stat(target.constData(), &current) == 0;
    if (hadDatabase) {
        ::unlink(native(previous).constData());
        if (::link(target.constData(), native(previous).constData()) != 0)
            copyFile(database, previous);
        syncFolder(previous);
        // The restored file takes the database's place with the database's own access.
        ::chmod(native(restored).constData(), current.st_mode & 07777);
    }
    if (betweenSteps)
        betweenSteps();
    if (std::rename(native(restored).constData(), target.constData()) != 0) {
        const int error = errno;
        if (hadDatabase)
            ::unlink(native(previous).constData());
        throw BackupError(QStringLiteral("No se puede renombrar %1 como %2: %3")
                              .arg(restored, database, systemError(error)));
    }
    syncFolder(database);
    if (hadDatabase)
        ::unlink(native(previous).constData());
}

SwapRecovery recoverInterruptedRestore(const QString &databaseName)
{
    const QString database = localFile(databaseName);
    if (database.isEmpty())
        return SwapRecovery::Nothing;
    const QString previous = previousName(database);
    const QString restoring = restoringName(database);
    const bool hasPrevious = exists(previous);
    const bool hasRestoring = exists(restoring);
    if (!hasPrevious && !hasRestoring)
        return SwapRecovery::Nothing;

    if (!exists(database)) {
        if (!hasPrevious)
            return SwapRecovery::Nothing; // nothing of the database to put back
        if (std::rename(native(previous).constData(), native(database).constData()) != 0) {
            note(QStringLiteral("No se puede renombrar %1 como %2: %3")
                     .arg(previous, database, systemError(errno)));
            return SwapRecovery::Nothing;
        }
        syncFolder(database);
        if (hasRestoring)
            ::unlink(native(restoring).constData());
        note(QStringLiteral("base de datos anterior a una restauración interrumpida recuperada: ") +
             database);
        return SwapRecovery::PreviousBack;
    }

    // The database is there: whatever a restore left beside it is not in use.
    if (hasPrevious)
        ::unlink(native(previous).constData());
    if (!hasRestoring)
        return SwapRecovery::PreviousRemoved;
    ::unlink(native(restoring).constData());
    note(QStringLiteral("restauración interrumpida descartada: ") + restoring);
    return SwapRecovery::RestoreDropped;
}

QString recoveryMessage(SwapRecovery recovery)
{
    switch (recovery) {
    case SwapRecovery::PreviousBack:
        return QStringLiteral(
            "La última restauración de una copia de seguridad se interrumpió antes de terminar. "
            "La base de datos se recuperó tal como estaba antes de la restauración.");
    case SwapRecovery::RestoreDropped:
        return QStringLiteral(
            "La última restauración de una copia de seguridad se interrumpió antes de terminar y "
            "no se realizó. La base de datos se conserva tal como estaba antes de la "
            "restauración.");
    case SwapRecovery::Nothing:
    case SwapRecovery::PreviousRemoved:
        break;
    }
    return QString();
}

} // namespace tolvana::resguardos

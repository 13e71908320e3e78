#include "modules/resguardos/engine/RestoreSwap.h"

#include "platform/config/Folders.h"
#include "platform/db/DatabaseName.h"
#include "platform/sys/LogHook.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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

// Only a regular file under a side file's name can be a restore's: anything else there (a
// folder, a link) is somebody else's and is left alone.
bool isRegularFile(const QString &path)
{
    struct stat info;
    return ::lstat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

void note(const QString &text)
{
    sys::logFailure(QStringLiteral("restauración"), text);
}

// Removes a side file; a failure is noted and answered.
bool removeFile(const QString &path)
{
    if (::unlink(native(path).constData()) == 0)
        return true;
    note(QStringLiteral("No se puede eliminar %1: %2").arg(path, systemError(errno)));
    return false;
}

// Whether the open file `fd` is the one under `name` now.
bool sameFile(int fd, const QByteArray &name)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The name to keep the current database under is free, or holds what an earlier swap cut short
// kept (which goes now).
bool previousNameFree(const QString &previous)
{
    struct stat info;
    if (::lstat(native(previous).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) && removeFile(previous);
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

} // namespace

QString restoringName(const QString &database)
{
    return database + QStringLiteral(".restaurando");
}

QString previousName(const QString &database)
{
    return database + QStringLiteral(".anterior");
}

QString lockName(const QString &database)
{
    return database + QStringLiteral(".bloqueo");
}

QString resolvedFile(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // As the system allows links within links.
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo entry(current);
        const QString folder = QFileInfo(entry.absolutePath()).canonicalFilePath();
        if (!folder.isEmpty())
            current = QFileInfo(folder + u'/' + entry.fileName()).absoluteFilePath();
        const QFileInfo named(current);
        if (!named.isSymLink())
            break;
        current = named.symLinkTarget();
    }
    return current;
}

QString sideFileProblem(const QString &path)
{
    const QByteArray name = native(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0 || S_ISREG(info.st_mode))
        return QString();
    // What the system answers when the name is opened as a file (a folder, a link).
    const int fd =
        ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    ::close(fd);
    return QStringLiteral("no es un archivo regular");
}

std::unique_ptr<RestoreLock> RestoreLock::take(const QString &database, int waitMs)
{
    const QString path = lockName(database);
    const QByteArray name = native(path);
    const auto unusable = [&path](const QString &reason) {
        return BackupError(
            QStringLiteral("No se puede usar el archivo de bloqueo %1: %2").arg(path, reason));
    };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QString problem = sideFileProblem(path);
        if (!problem.isEmpty())
            throw unusable(problem);
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | flags, 0644);
        if (fd < 0 && errno == EACCES) // another user's lock file still locks
            fd = ::open(name.constData(), O_RDONLY | flags);
        if (fd < 0) {
            const int error = errno;
            const QString changed = sideFileProblem(path);
            throw unusable(changed.isEmpty() ? systemError(error) : changed);
        }
        struct stat held;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            throw unusable(QStringLiteral("no es un archivo regular"));
        }
        // Readable by every user, whatever the umask: another user's restore must find the
        // lock held, not the file closed to it.
        if (held.st_uid == ::geteuid() && (held.st_mode & 0444) != 0444)
            ::fchmod(fd, (held.st_mode & 07777) | 0444);
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            // The holder before removes the file as it lets go: a lock on a file no longer
            // under the name locks nothing, and the name is tried again.
            if (sameFile(fd, name))
                return std::unique_ptr<RestoreLock>(new RestoreLock(fd, path));
            ::close(fd);
            if (clock.elapsed() > waitMs + 1000)
                return nullptr;
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK)
            throw unusable(systemError(error));
        if (clock.elapsed() >= waitMs)
            return nullptr;
        ::usleep(50 * 1000);
    }
}

RestoreLock::~RestoreLock()
{
    // Only the file this lock is on: whatever else took the name since is not this program's.
    const QByteArray name = native(m_path);
    if (sameFile(m_fd, name))
        ::unlink(name.constData());
    ::close(m_fd);
}

std::unique_ptr<DatabaseHold> DatabaseHold::take(const QString &database, int waitMs)
{
    const QByteArray name = native(database);
    QElapsedTimer clock;
    clock.start();
    // A file put under the name between the opening and the lock is opened again.
    for (int replaced = 0; replaced < 8;) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                return nullptr;
            throw BackupError(QStringLiteral("No se puede abrir la base de datos %1: %2")
                                  .arg(database, systemError(errno)));
        }
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked == 0 && sameFile(fd, name))
            return std::unique_ptr<DatabaseHold>(new DatabaseHold(fd));
        const int error = errno;
        ::close(fd);
        if (locked == 0) {
            ++replaced;
            continue;
        }
        if (error != EWOULDBLOCK)
            throw BackupError(QStringLiteral("No se puede bloquear la base de datos %1: %2")
                                  .arg(database, systemError(error)));
        // An attachment of this program's engine that is just ending lets go in a moment.
        if (clock.elapsed() >= waitMs)
            throw DatabaseInUse(
                QStringLiteral("Otro programa tiene abierta la base de datos %1. La restauración "
                               "no la reemplaza: cierre ese programa y vuelva a intentarlo.")
                    .arg(database));
        ::usleep(50 * 1000);
    }
    throw BackupError(
        QStringLiteral("No se puede bloquear la base de datos %1: cambia sin cesar").arg(database));
}

DatabaseHold::~DatabaseHold()
{
    ::close(m_fd);
}

bool DatabaseHold::holds(const QString &database) const
{
    struct stat held, named;
    return ::fstat(m_fd, &held) == 0 && ::stat(native(database).constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void swapIn(const QString &databaseName, const QString &restored,
            const std::function<void()> &betweenSteps, const DatabaseHold *held)
{
    const QString database = resolvedFile(databaseName);
    // Held to the rename: what another program commits after it opened the file replaced here
    // would be lost without a word.
    std::unique_ptr<DatabaseHold> own;
    if (!held || !held->holds(database))
        own = DatabaseHold::take(database);
    const QString previous = previousName(database);
    const QByteArray target = native(database);
    struct stat current;
    const bool hadDatabase = ::stat(target.constData(), &current) == 0;
    // Where something that is not this program's has the kept file's name, the swap goes on
    // without a kept file: the rename alone still leaves a whole database under its name.
    const bool keep = hadDatabase && previousNameFree(previous);
    if (keep) {
        if (::link(target.constData(), native(previous).constData()) != 0)
            copyFile(database, previous);
        syncFolder(previous);
    }
    // The restored file takes the database's place with the database's own access.
    if (hadDatabase)
        ::chmod(native(restored).constData(), current.st_mode & 07777);
    if (betweenSteps)
        betweenSteps();
    if (std::rename(native(restored).constData(), target.constData()) != 0) {
        const int error = errno;
        if (keep)
            ::unlink(native(previous).constData());
        throw BackupError(QStringLiteral("No se puede renombrar %1 como %2: %3")
                              .arg(restored, database, systemError(error)));
    }
    syncFolder(database);
    if (keep)
        removeFile(previous);
}

SwapRecovery recoverInterruptedRestore(const QString &databaseName)
{
    const QString named = localFile(databaseName);
    if (named.isEmpty())
        return SwapRecovery::Nothing;
    const QString database = resolvedFile(named);
    const QString previous = previousName(database);
    const QString restoring = restoringName(database);
    const bool hasPrevious = isRegularFile(previous);
    const bool hasRestoring = isRegularFile(restoring);
    const QString problem = sideFileProblem(restoring);
    if (!problem.isEmpty())
        note(QStringLiteral("No se puede usar el archivo %1: %2; no se toca")
                 .arg(restoring, problem));
    if (!hasPrevious && !hasRestoring) {
        // The lock file of a restore that was killed goes with the next lock let go.
        if (isRegularFile(lockName(database))) {
            try {
                RestoreLock::take(database);
            } catch (const BackupError &e) {
                note(e.message());
            }
        }
        return SwapRecovery::Nothing;
    }
    // A restore under way in another program holds the lock, and its files are its own; a lock
    // that cannot be taken for another reason says nothing of them either.
    std::unique_ptr<RestoreLock> lock;
    std::unique_ptr<DatabaseHold> hold;
    try {
        lock = RestoreLock::take(database);
        if (!lock) {
            note(QStringLiteral("otro programa restaura la base de datos; no se toca: ") +
                 database);
            return SwapRecovery::Nothing;
        }
        hold = DatabaseHold::take(database);
    } catch (const DatabaseInUse &) {
        note(QStringLiteral("otro programa usa la base de datos; no se toca: ") + database);
        return SwapRecovery::Nothing;
    } catch (const BackupError &e) {
        note(e.message() + QStringLiteral("; no se toca: ") + database);
        return SwapRecovery::Nothing;
    }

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
            removeFile(restoring);
        note(QStringLiteral("base de datos anterior a una restauración interrumpida recuperada: ") +
             database);
        return SwapRecovery::PreviousBack;
    }

    // The database is there: whatever a restore left beside it is not in use.
    const bool previousRemoved = hasPrevious && removeFile(previous);
    if (hasRestoring && removeFile(restoring)) {
        note(QStringLiteral("restauración interrumpida descartada: ") + restoring);
        return SwapRecovery::RestoreDropped;
    }
    return previousRemoved ? SwapRecovery::PreviousRemoved : SwapRecovery::Nothing;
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

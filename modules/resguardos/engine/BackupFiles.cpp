/*
 * Names, creates and removes the files a backup leaves on disk. Names are built from a dated stem
 * and looked up on disk before they are used. Where a file is created, the open is exclusive, so a
 * name taken in the meantime is refused rather than overwritten. RemoveOnExit deletes its path at
 * the end of a scope unless the path was released first.
 */
#include "modules/resguardos/engine/BackupFiles.h"

#include "modules/resguardos/engine/BackupError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace tolvana::resguardos {

namespace {
const QString backupKinds[] = {QStringLiteral("fbk"), QStringLiteral("7bk"), QStringLiteral("abk")};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}
} // namespace

QString backupStem(const QDateTime &fecha)
{
    return QStringLiteral("copia") + fecha.toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString reserveBackupFile(const QString &folder, const QDateTime &fecha)
{
    if (!QDir().mkpath(folder))
        throw BackupError(
            QStringLiteral("No se puede crear el directorio de copias de seguridad: ") + folder);
    // Two backups of one second in this process must not pick the same stem between looking and
    // creating; another program is kept off by the exclusive create below.
    static std::mutex reserving;
    const std::lock_guard lock(reserving);
    const QString base = QDir(folder).filePath(backupStem(fecha));
    // The first try has no number. With copia20261217093000.7bk present, n = 1 is taken and n = 2
    // gives copia20261217093000-2.fbk.
    for (int n = 1;; ++n) {
        const QString stem = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        bool taken = false;
        // A stem is free only if none of the kinds exists, because the .fbk may later become a
        // .7bk or .abk of the same stem.
        for (const QString &kind : backupKinds)
            taken = taken || QFileInfo::exists(stem + '.' + kind);
        if (taken)
            continue;
        const QString path = stem + QStringLiteral(".fbk");
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // EEXIST means the name appeared after the look, so the loop moves on to the next number.
        // Another error would come back on every try, hence the throw.
        if (errno != EEXIST)
            throw BackupError(QStringLiteral("No se puede crear el archivo %1: %2")
                                  .arg(path, systemError(errno)));
    }
}

QString freeName(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    // Only the last extension is split off: an existing a.b.fdb gives a.b-2.fdb.
    const QString stem = info.dir().filePath(info.completeBaseName());
    const QString suffix = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral("-%1").arg(n) + suffix;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString withKind(const QString &path, const QString &kind)
{
    // Needs a three-letter extension; the dot before it is kept.
    return path.left(path.size() - 3) + kind;
}

std::unique_ptr<QFile> createPrivateFile(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw BackupError(
            QStringLiteral("No se puede crear el archivo %1: %2").arg(path, systemError(errno)));
    auto file = std::make_unique<QFile>(path);
    // If QFile does not take the descriptor over, it must be closed here and the empty file just
    // made deleted.
    if (!file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        QFile::remove(path);
        throw BackupError(QStringLiteral("No se puede abrir el archivo %1").arg(path));
    }
    return file;
}

RemoveOnExit::~RemoveOnExit()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

} // namespace tolvana::resguardos

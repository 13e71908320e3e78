/*
 * Each replacement goes through QSaveFile, so the target keeps its old content until commit()
 * renames the temporary over it, and a step that fails before then drops the temporary.
 */
#include "platform/config/PrivateFile_p.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvana::config {

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The rename is durable only once the folder's entry is on disk too.
void syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool writePrivateFile(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The mode is narrowed while the temporary is still empty, so no data sits under wider
    // permissions.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        *error = errnoText();
        file.cancelWriting();
        return false;
    }
    // Without flush(), bytes still in Qt's buffer would be missed by the fsync() below.
    if (file.write(data) != data.size() || !file.flush()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (::fsync(file.handle()) != 0) {
        *error = errnoText();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    // The new content is already in place, so a failed folder sync is not reported.
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

} // namespace tolvana::config

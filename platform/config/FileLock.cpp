/*
 * Takes the lock in the constructor and releases it in the destructor; a failure leaves the
 * descriptor at -1 and its cause in the error text.
 */
#include "platform/config/FileLock_p.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tolvana::config {

FileLock::FileLock(const QString &lockFilePath)
{
    // O_CLOEXEC keeps programs started by this one from inheriting the descriptor, and the lock
    // with it.
    const int fd =
        ::open(QFile::encodeName(lockFilePath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("«%1»: %2")
                      .arg(lockFilePath, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    int rc;
    // A signal can interrupt the wait, which is then begun again.
    do
        rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Taken before close(), which may change errno.
        m_error = QStringLiteral("«%1»: %2")
                      .arg(lockFilePath, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FileLock::~FileLock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

} // namespace tolvana::config

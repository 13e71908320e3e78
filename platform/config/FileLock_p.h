#pragma once

#include <QString>

namespace tolvana::config {

// An exclusive advisory lock (flock) on a lock file kept beside the file it guards, held for the
// object's lifetime. flock rather than fcntl: fcntl locks belong to the process, so two stores in
// one process would not exclude each other. The lock file is never deleted: removing it would let
// two writers lock two different files.
class FileLock
{
public:
    explicit FileLock(const QString &lockFilePath); // blocks until the lock is held
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool isLocked() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

} // namespace tolvana::config

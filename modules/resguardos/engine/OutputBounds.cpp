#include "modules/resguardos/engine/OutputBounds.h"

#include <QDirIterator>
#include <QFile>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tolvana::resguardos {

namespace {

struct DiskFree
{
    qint64 bytes = -1;  // -1: unknown
    qint64 inodes = -1; // -1: the disk does not count them
};

DiskFree diskFree(const QString &folder)
{
    struct statvfs disk;
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0 || disk.f_blocks == 0)
        return {};
    DiskFree free;
    free.bytes = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    if (disk.f_files > 0)
        free.inodes = qint64(disk.f_favail);
    return free;
}

// What one entry takes: its blocks, or its size when that is more (a disk that compresses or
// shares blocks is not trusted to keep doing so).
qint64 taken(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return qMax<qint64>(info.st_size, qint64(info.st_blocks) * 512);
}

struct Usage
{
    qint64 entries = 0;
    qint64 bytes = 0;
};

// The folder and everything below it, links not followed.
Usage usageOf(const QString &folder)
{
    Usage usage{0, taken(folder)};
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        ++usage.entries;
        usage.bytes += taken(entries.next());
    }
    return usage;
}

} // namespace

OutputBounds::OutputBounds(const QString &folder, const OutputLimits &limits)
    : m_folder(folder), m_limits(limits)
{
    m_baseBytes = usageOf(folder).bytes;
    m_baseFree = diskFree(folder).bytes;
    m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch >= 0 && ::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(),
                                            IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(m_watch);
        m_watch = -1;
    }
}

OutputBounds::~OutputBounds()
{
    if (m_watch >= 0)
        ::close(m_watch);
}

OutputBound OutputBounds::exceeded() const
{
    const Usage usage = usageOf(m_folder);
    if (m_limits.entries >= 0 && usage.entries > m_limits.entries)
        return OutputBound::Entries;
    const DiskFree free = diskFree(m_folder);
    if (m_limits.inodes >= 0 && free.inodes >= 0 && free.inodes < m_limits.inodes)
        return OutputBound::Inodes;
    if (m_limits.bytes >= 0) {
        qint64 bytes = usage.bytes - m_baseBytes;
        // Whatever else fills the disk meanwhile counts too: the bound is there for the disk.
        if (m_baseFree >= 0 && free.bytes >= 0)
            bytes = qMax(bytes, m_baseFree - free.bytes);
        if (bytes > m_limits.bytes)
            return OutputBound::Space;
    }
    return OutputBound::None;
}

void OutputBounds::waitForChange(int milliseconds) const
{
    if (m_watch < 0) {
        ::usleep(useconds_t(milliseconds) * 1000);
        return;
    }
    pollfd watched{m_watch, POLLIN, 0};
    if (::poll(&watched, 1, milliseconds) <= 0)
        return;
    alignas(inotify_event) char events[4096];
    while (::read(m_watch, events, sizeof events) > 0) {
    }
}

} // namespace tolvana::resguardos

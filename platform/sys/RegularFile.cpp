#include "platform/sys/RegularFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvana::sys {

namespace {

// Closes the descriptor when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::optional<QByteArray> readRegularFile(const QString &FileName, qint64 MaxSize)
{
    if (FileName.isEmpty() || MaxSize < 0)
        return std::nullopt;
    // Without O_NONBLOCK, opening a pipe waits for a writer that may never come; a regular file
    // reads the same either way.
    const Descriptor file(::open(QFile::encodeName(FileName).constData(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    struct stat status = {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > MaxSize)
        return std::nullopt;

    // Read to the end, which may come before or after the size seen: a file that grows past the
    // limit meanwhile is refused all the same.
    QByteArray data(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == data.size()) {
            if (have > MaxSize)
                return std::nullopt;
            data.resize(qMin<qint64>(MaxSize + 1, have * 2 + 4096));
        }
        const ssize_t got = ::read(file.get(), data.data() + have, size_t(data.size() - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        have += got;
    }
    if (have > MaxSize)
        return std::nullopt;
    data.truncate(have);
    return data;
}

} // namespace tolvana::sys

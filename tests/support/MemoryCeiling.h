#pragma once

#include <QFile>
#include <sys/resource.h>
#include <unistd.h>

namespace tolvana::test {

// Holds the test program to the memory it uses now plus a margin while it lives, so that a
// hostile input that makes the code under test read without end fails the test with bad_alloc
// instead of taking the machine's memory. Not under the address sanitizer, which maps far more
// address space than it uses: there the sanitizer's own limits apply.
class MemoryCeiling
{
public:
    explicit MemoryCeiling(qint64 marginBytes)
    {
#if !defined(__SANITIZE_ADDRESS__)
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly) || ::getrlimit(RLIMIT_AS, &m_saved) != 0)
            return;
        const qint64 used =
            statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
        rlimit lower = m_saved;
        const rlim_t wanted = rlim_t(used + marginBytes);
        if (lower.rlim_cur != RLIM_INFINITY && lower.rlim_cur <= wanted)
            return;
        lower.rlim_cur = wanted;
        m_set = ::setrlimit(RLIMIT_AS, &lower) == 0;
#else
        (void)marginBytes;
#endif
    }
    ~MemoryCeiling()
    {
        if (m_set)
            ::setrlimit(RLIMIT_AS, &m_saved);
    }
    MemoryCeiling(const MemoryCeiling &) = delete;
    MemoryCeiling &operator=(const MemoryCeiling &) = delete;

private:
    rlimit m_saved{};
    bool m_set = false;
};

} // namespace tolvana::test

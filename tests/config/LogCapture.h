#pragma once

#include "platform/sys/LogHook.h"

#include <QStringList>
#include <mutex>

namespace tolvana::test {

// Collects what the library reports through the log hook while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        sys::setLogHook([this](const QString &, const QString &message) {
            std::lock_guard lock(m_mutex);
            m_messages << message;
        });
    }
    ~LogCapture() { sys::setLogHook({}); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_messages;
};

} // namespace tolvana::test

#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <stdexcept>

namespace tolvana::sys {

// The base of the system's own exceptions. The message is the text the user reads, kept as
// written; what() gives the same text in UTF-8, for handlers that know only std::exception.
class TOLVANA_PLATFORM_EXPORT Error : public std::runtime_error
{
public:
    explicit Error(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace tolvana::sys

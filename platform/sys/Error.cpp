/*
 * Gives std::runtime_error the message as UTF-8 and keeps the QString itself.
 */
#include "platform/sys/Error.h"

namespace tolvana::sys {

Error::Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
{}

} // namespace tolvana::sys

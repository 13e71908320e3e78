#include "platform/config/IConfigManager.h"

namespace tolvana::config {

// Out of line so the class's type information lives in the library alone.
IConfigManager::~IConfigManager() = default;

} // namespace tolvana::config

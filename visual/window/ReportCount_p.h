#pragma once

#include <QString>

namespace tolvana::window {

// How many reports are registered for the entity name: the report broker's answer.
int reportCount(const QString &Clase);

} // namespace tolvana::window

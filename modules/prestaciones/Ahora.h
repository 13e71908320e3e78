#pragma once

#include <QDateTime>
#include <functional>

// The wall-clock reading the module's new rows start from (a schedule's slot, an enrolment's
// date). The tests fix it.
namespace prestaciones {

QDateTime ahora();
void setAhora(std::function<QDateTime()> Ahora);

} // namespace prestaciones

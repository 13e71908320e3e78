/*
 * Gives the current wall-clock time, taken from a replaceable function when one is set and from
 * the database layer otherwise.
 */
#include "modules/prestaciones/Ahora.h"

#include "platform/db/WallClock.h"

namespace prestaciones {
namespace {

std::function<QDateTime()> &provider()
{
    static std::function<QDateTime()> value;
    return value;
}

} // namespace

QDateTime ahora()
{
    const auto &p = provider();
    return p ? tolvana::db::wallClockOf(p()) : tolvana::db::wallClockNow();
}

void setAhora(std::function<QDateTime()> Ahora)
{
    // An empty function brings back the real clock.
    provider() = std::move(Ahora);
}

} // namespace prestaciones

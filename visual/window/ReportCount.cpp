/*
 * Gives the broker's report count for an entity name, or 0 when ReportBroker() returns null.
 */
#include "visual/report/ReportBroker.h"
#include "visual/window/ReportCount_p.h"

namespace tolvana::window {

int reportCount(const QString &Clase)
{
    TDEReportBroker *broker = ReportBroker();
    return broker ? broker->reportCount(Clase) : 0;
}

} // namespace tolvana::window

#include "visual/window/ReportCount_p.h"

#include "visual/report/ReportBroker.h"

namespace tolvana::window {

int reportCount(const QString &Clase)
{
    TDEReportBroker *broker = ReportBroker();
    return broker ? broker->reportCount(Clase) : 0;
}

} // namespace tolvana::window

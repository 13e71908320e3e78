#include "visual/window/ReportCount_p.h"

namespace tolvana::window {

int reportCount(const QString &Clase)
{
    Q_UNUSED(Clase)
    return 0;
}

} // namespace tolvana::window

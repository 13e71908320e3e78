/*
 * Supplies the report broker's operations as three replaceable functions held in one shared
 * object, which callers reach by reference; while there is no broker, the lists come back empty
 * and setting a default does nothing.
 */
#include "shell/config/ShellSeams.h"

#include "visual/report/ReportBroker.h"

namespace {

// The process-wide report broker, whichever one the program runs with at each call.
TReportChoices brokerChoices()
{
    TReportChoices choices;
    choices.entityNames = [] {
        QStringList names;
        const TDEReportBroker *broker = ReportBroker();
        for (int i = 0; broker && i < broker->EntityCount(); ++i)
            names << broker->GetREntity(i);
        return names;
    };
    choices.reportNames = [](const QString &Entity) {
        const TDEReportBroker *broker = ReportBroker();
        return broker ? broker->reportNames(Entity) : QStringList();
    };
    choices.setDefault = [](const QString &Entity, const QString &Report) {
        if (TDEReportBroker *broker = ReportBroker())
            broker->setDefault(Entity, Report);
    };
    return choices;
}

} // namespace

TReportChoices &reportChoices()
{
    // Built on the first call only, so a replacement assigned later stays in place: the
    // initialiser does not run again.
    static TReportChoices choices = brokerChoices();
    return choices;
}

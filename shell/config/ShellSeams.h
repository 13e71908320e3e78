#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What the configuration dialog reaches of the report broker: the process-wide report broker's
// choices unless replaced.

// The report broker: its entities (in its order), the reports of each, and the report an entity
// always uses ("" lets the user choose).
struct TReportChoices
{
    std::function<QStringList()> entityNames;
    std::function<QStringList(const QString &Entity)> reportNames;
    std::function<void(const QString &Entity, const QString &Report)> setDefault;
};

// Process-wide; assigning replaces them, an empty TReportChoices leaves no choices.
TReportChoices &reportChoices();

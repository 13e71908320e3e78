#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <QStringList>

namespace tolvana::db {

// Turns ":name" parameters into "?" and records where each name appears. Text inside quotes,
// double-quoted identifiers and comments is left alone.
struct ParsedSql
{
    QString sql;
    QStringList positions; // the upper-cased name of each "?", in order
};
TOLVANA_PLATFORM_EXPORT ParsedSql parseNamedParameters(const QString &sql);

} // namespace tolvana::db

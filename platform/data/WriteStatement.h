#pragma once

#include "platform/platform_global.h"

#include <QString>
#include <QStringList>

namespace tolvana::data {

// The parts of a modify ("UPDATE t SET ...") or delete ("DELETE FROM t ...") statement that a
// check on the row it writes needs: the table, the columns set, and where the row condition is,
// so further conditions can be joined to it without touching the rest of the text.
//
// Names are as the engine keeps them: an unquoted name upper-cased, a quoted one as written.
// Anything else (UPDATE OR INSERT, WHERE CURRENT OF, a procedure, a block) is not understood.
class TOLVANA_PLATFORM_EXPORT WriteStatement
{
public:
    static WriteStatement parse(const QString &sql);

    bool isUnderstood() const { return m_understood; }
    bool isDelete() const { return m_delete; }
    QString table() const { return m_table; }
    QStringList setColumns() const { return m_setColumns; }

    // The statement with every condition joined by AND to its own condition (kept whole, in
    // brackets), or given a WHERE of them when it has none. The clauses after the condition (PLAN,
    // ORDER BY, ROWS, RETURNING) stay after it.
    QString withConditions(const QString &sql, const QStringList &conditions) const;

private:
    bool m_understood = false;
    bool m_delete = false;
    QString m_table;
    QStringList m_setColumns;
    qsizetype m_conditionStart = -1; // just after WHERE; -1 when there is none
    qsizetype m_conditionEnd = -1;   // where the condition, or the place for one, ends
};

// A name as a statement must spell it: bare when it is a plain upper-case name, quoted otherwise.
TOLVANA_PLATFORM_EXPORT QString sqlIdentifier(const QString &name);

} // namespace tolvana::data

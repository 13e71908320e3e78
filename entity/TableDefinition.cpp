/*
 * Cuts a table definition into sections, gathers each section's lines into statements and runs
 * them one after another in the caller's transaction.
 */
#include "entity/TableDefinition.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace TableDefinition {

QStringList section(const QStringList &lines, int index)
{
    QStringList result;
    int current = 0;
    for (const QString &line : lines) {
        if (line.isEmpty()) {
            // Two empty lines in a row leave section 1 empty, because the second one already ends
            // the reading.
            if (++current > 1)
                break;
            continue;
        }
        if (current == index)
            result << line;
    }
    return result;
}

QStringList statements(const QStringList &sectionLines)
{
    QStringList result;
    QString text;
    for (const QString &line : sectionLines) {
        text += text.isEmpty() ? line : QStringLiteral("\n") + line;
        // A line is not cut at its ";": "A; B" stays one statement.
        if (line.contains(';')) {
            result << text;
            text.clear();
        }
    }
    return result;
}

void runSection(tolvana::db::Database &database, tolvana::db::Transaction &transaction,
                const QStringList &lines, int index,
                const std::function<bool(const std::exception &)> &onError)
{
    for (const QString &statement : statements(section(lines, index))) {
        try {
            tolvana::db::Statement::executeImmediate(database, transaction, statement);
        } catch (const std::exception &e) {
            // Rethrowing keeps the exception's own type; the statements after it are then not run.
            if (!onError || !onError(e))
                throw;
        }
    }
}

} // namespace TableDefinition

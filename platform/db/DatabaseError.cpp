/*
 * Turns a Firebird status vector into an exception by reading it twice: once for the numeric
 * codes, once for the text. The codes let callers branch on a failure without parsing its message.
 */
#include "platform/db/DatabaseError.h"

#include "platform/db/StatusVector_p.h"
#include "platform/text/Cp1252.h"

#include <QStringList>

namespace tolvana::db {

DatabaseError::DatabaseError(long code, const QString &message, QVector<long> codes, int sqlCode)
    : Error(message), m_code(code), m_codes(std::move(codes)), m_sqlCode(sqlCode)
{}

// Looks through all the codes, so a conflict reported behind a more general primary code still
// counts.
bool DatabaseError::isConflict() const
{
    return hasCode(status::lockConflict) || hasCode(status::deadlock) ||
           hasCode(status::updateConflict) || hasCode(status::lockTimeout);
}

namespace internal {

DatabaseError makeError(const ISC_STATUS *status, const QString &context)
{
    long primary = 0;
    QVector<long> codes;
    // Walk the vector for its codes: isc_arg_gds entries carry them; other arguments are skipped.
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        switch (kind) {
        case isc_arg_gds:
            if (*p != 0) {
                codes.append(static_cast<long>(*p));
                if (!primary)
                    primary = static_cast<long>(*p);
            }
            ++p;
            break;
        case isc_arg_cstring:
            // A counted string fills two slots, its length and its pointer; skipping just one
            // would read the pointer as the next kind.
            p += 2;
            break;
        default:
            ++p;
            break;
        }
    }
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS *cursor = status;
    // Each call writes one message and moves the cursor on, until 0 ends the loop.
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        lines << text::fromCp1252(buffer, qstrlen(buffer));
    QString message = lines.join('\n');
    if (!context.isEmpty())
        message = context + ": " + message;
    const int sqlCode = static_cast<int>(isc_sqlcode(status));
    return DatabaseError(primary, message, codes, sqlCode);
}

} // namespace internal
} // namespace tolvana::db

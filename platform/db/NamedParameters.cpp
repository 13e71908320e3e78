/*
 * Rewrites SQL in one pass from left to right, copying quoted text and comments whole so that a
 * colon or question mark inside them is not taken for a parameter. Each placeholder written adds
 * one entry to the positions, so the two stay in step.
 */
#include "platform/db/NamedParameters.h"

namespace tolvana::db {

namespace {
bool isNameStart(QChar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}
} // namespace

ParsedSql parseNamedParameters(const QString &sql)
{
    ParsedSql result;
    QString &out = result.sql;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"') {
            // A quoted text or identifier; a doubled quote stays inside it.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j stops at n, so the length is clamped and the rest is
            // copied as it stands.
            out += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const qsizetype end = sql.indexOf('\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == ':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // "a = :id OR b = :Id" gives two "?" and the positions ID, ID: a repeated name keeps
            // one entry per use.
            result.positions << sql.mid(i + 1, j - i - 1).toUpper();
            out += '?';
            i = j;
        } else {
            // A plain "?" gets a null name, which keeps later positions aligned.
            if (c == '?')
                result.positions << QString();
            out += c;
            ++i;
        }
    }
    return result;
}

} // namespace tolvana::db

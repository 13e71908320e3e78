#include "entity/SqlText.h"

#include <QRegularExpression>

namespace sqltext {

QString upperSamePositions(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = c.toUpper();
    return out;
}

namespace {

// Calls `visit(position, depth)` for every position outside quotes and comments.
template<typename Visit>
void scan(const QString &text, qsizetype from, Visit visit)
{
    int depth = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == '\'' || c == '"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j;
            continue;
        }
        if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            const qsizetype end = text.indexOf('\n', i);
            i = end < 0 ? n : end;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (i >= from && !visit(i, depth))
            return;
    }
}

} // namespace

qsizetype findTopLevel(const QString &upper, const QString &needle, qsizetype from)
{
    qsizetype found = -1;
    scan(upper, from, [&](qsizetype i, int depth) {
        if (depth == 0 && upper[i] == needle[0] && QStringView(upper).mid(i).startsWith(needle)) {
            found = i;
            return false;
        }
        return true;
    });
    return found;
}

bool hasTopLevelOr(const QString &upper, qsizetype from, qsizetype to)
{
    bool found = false;
    const QString needle = QStringLiteral(" OR ");
    scan(upper, from, [&](qsizetype i, int depth) {
        if (i >= to)
            return false;
        if (depth == 0 && QStringView(upper).mid(i, qMin<qsizetype>(4, to - i)).compare(needle) == 0) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

qsizetype matchingBracket(const QString &text, qsizetype open)
{
    if (open < 0 || open >= text.size() || text[open] != '(')
        return -1;
    qsizetype found = -1;
    int start = -1;
    scan(text, 0, [&](qsizetype i, int depth) {
        if (i == open)
            start = depth; // depth after the "(" itself
        else if (start >= 0 && i > open && text[i] == ')' && depth == start - 1) {
            found = i;
            return false;
        }
        return true;
    });
    return found;
}

QString quoted(const QString &value)
{
    QString v = value;
    v.replace('\'', QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]{0,62}$"));
    return plain.match(name).hasMatch();
}

} // namespace sqltext

/*
 * Splits a statement's text in one pass from left to right, where the first character of a token
 * decides its kind and how far it reaches. Each token starts where the one before it ended, so
 * together they cover the text without gaps. The bracket depth is carried along the pass and
 * copied into each token.
 */
#include "platform/db/SqlTokens.h"

namespace tolvana::db {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Past the quote that closes the one at `open` (a doubled quote stays inside).
qsizetype quotedEnd(const QString &text, qsizetype open)
{
    const QChar quote = text[open];
    const qsizetype n = text.size();
    for (qsizetype j = open + 1; j < n; ++j) {
        if (text[j] != quote)
            continue;
        // In 'it''s' the two middle quotes are skipped as a pair, so the token ends after the last
        // one.
        if (j + 1 < n && text[j + 1] == quote) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return n;
}

} // namespace

QList<SqlToken> tokenizeSql(const QString &text)
{
    QList<SqlToken> tokens;
    const qsizetype n = text.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        // One character long by default, so the loop advances even on a character no branch knows.
        SqlToken t{SqlToken::Symbol, i, i + 1, depth};
        if (c.isSpace()) {
            t.kind = SqlToken::Blank;
            while (t.end < n && text[t.end].isSpace())
                ++t.end;
        } else if (isWordChar(c)) {
            t.kind = SqlToken::Word;
            while (t.end < n && isWordChar(text[t.end]))
                ++t.end;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            t.kind = c == QLatin1Char('\'') ? SqlToken::Text : SqlToken::Name;
            t.end = quotedEnd(text, i);
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            t.kind = SqlToken::Comment;
            const qsizetype eol = text.indexOf(QLatin1Char('\n'), i);
            // The line break stays outside the comment and starts a Blank token.
            t.end = eol < 0 ? n : eol;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            t.kind = SqlToken::Comment;
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            t.end = close < 0 ? n : close + 2;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // Lowered before it is stored: "(a)" gives depths 0, 1, 0.
            t.depth = --depth;
        }
        tokens.append(t);
        i = t.end;
    }
    return tokens;
}

} // namespace tolvana::db

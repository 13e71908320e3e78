#include "entity/SqlText.h"

#include <QRegularExpression>

namespace sqltext {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool isCode(const Token &t)
{
    return t.kind != Token::Blank && t.kind != Token::Comment;
}

// Past the quote that closes the one at `open` (a doubled quote stays inside).
qsizetype quotedEnd(const QString &text, qsizetype open)
{
    const QChar quote = text[open];
    const qsizetype n = text.size();
    for (qsizetype j = open + 1; j < n; ++j) {
        if (text[j] != quote)
            continue;
        if (j + 1 < n && text[j + 1] == quote) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return n;
}

} // namespace

QList<Token> tokenize(const QString &text)
{
    QList<Token> tokens;
    const qsizetype n = text.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        Token t{Token::Symbol, i, i + 1, depth};
        if (c.isSpace()) {
            t.kind = Token::Blank;
            while (t.end < n && text[t.end].isSpace())
                ++t.end;
        } else if (isWordChar(c)) {
            t.kind = Token::Word;
            while (t.end < n && isWordChar(text[t.end]))
                ++t.end;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            t.kind = c == QLatin1Char('\'') ? Token::Text : Token::Name;
            t.end = quotedEnd(text, i);
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            t.kind = Token::Comment;
            const qsizetype eol = text.indexOf(QLatin1Char('\n'), i);
            t.end = eol < 0 ? n : eol;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            t.kind = Token::Comment;
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            t.end = close < 0 ? n : close + 2;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            t.depth = --depth;
        }
        tokens.append(t);
        i = t.end;
    }
    return tokens;
}

QString upperSamePositions(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        c = c.toUpper();
    return out;
}

qsizetype findKeyword(const QString &text, const QStringList &words, qsizetype from, qsizetype to)
{
    if (to < 0)
        to = text.size();
    const QList<Token> tokens = tokenize(text);
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens[k];
        if (t.start >= to)
            break;
        if (t.kind != Token::Word || t.depth != 0 || t.start < from)
            continue;
        if (k > 0 && tokens[k - 1].kind == Token::Symbol &&
            text[tokens[k - 1].start] == QLatin1Char(':'))
            continue;
        const QStringView word = QStringView(text).mid(t.start, t.end - t.start);
        for (const QString &w : words)
            if (word.compare(w, Qt::CaseInsensitive) == 0)
                return t.start;
    }
    return -1;
}

qsizetype findKeyword(const QString &text, const QString &word, qsizetype from, qsizetype to)
{
    return findKeyword(text, QStringList{word}, from, to);
}

qsizetype endOfCode(const QString &text, qsizetype from, qsizetype to)
{
    qsizetype end = from;
    for (const Token &t : tokenize(text))
        if (t.start >= from && t.end <= to && isCode(t))
            end = t.end;
    return end;
}

qsizetype nextCode(const QString &text, qsizetype from)
{
    for (const Token &t : tokenize(text))
        if (t.start >= from && isCode(t))
            return t.start;
    return text.size();
}

Token tokenAt(const QString &text, qsizetype at)
{
    for (const Token &t : tokenize(text))
        if (t.start == at)
            return t;
    return Token{Token::Blank, at, at, 0};
}

qsizetype matchingBracket(const QString &text, qsizetype open)
{
    if (open < 0 || open >= text.size() || text[open] != QLatin1Char('('))
        return -1;
    int level = -1;
    for (const Token &t : tokenize(text)) {
        if (t.start == open && t.kind == Token::Symbol)
            level = t.depth;
        else if (level >= 0 && t.start > open && t.kind == Token::Symbol &&
                 text[t.start] == QLatin1Char(')') && t.depth == level)
            return t.start;
    }
    return -1;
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

/*
 * Finds keywords, brackets and compared columns in SQL text, cuts scripts into statements and
 * checks free filters. The keyword and bracket searches read the whole text as tokens on each call
 * and return positions in the text they were given, so an edit makes earlier positions stale.
 * fieldPairs cuts the text after the top-level WHERE with findKeyword, then walks backwards from
 * each parameter to its column. Script splitting and the filter check do not use tokens: the first
 * works line by line, the second character by character.
 */
#include "entity/SqlText.h"

#include <QRegularExpression>
#include <QSet>

namespace sqltext {

namespace {

bool isCode(const Token &t)
{
    return t.kind != Token::Blank && t.kind != Token::Comment;
}

// ---------------------------------------------------------------- reading the link's statement

bool isIdentifierChar(QChar c)
{
    // The hyphen counts as part of a word when a column is read backwards, whereas in
    // continuesName it ends a parameter's name. A dot is in neither set, so "T.PERSONA" gives
    // "PERSONA" without its prefix.
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-' || u == '$';
}

// Whether a parameter's name goes on after this character (":NUMERO" inside ":NUMERO_PERSONA").
bool continuesName(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$';
}

// Words that stand between a column and its parameter ("persona IN (:numero)").
const QSet<QString> &operatorWords()
{
    static const QSet<QString> words = {
        QStringLiteral("IN"),         QStringLiteral("LIKE"),     QStringLiteral("NOT"),
        QStringLiteral("IS"),         QStringLiteral("STARTING"), QStringLiteral("WITH"),
        QStringLiteral("CONTAINING"), QStringLiteral("SIMILAR"),  QStringLiteral("TO"),
        QStringLiteral("BETWEEN"),    QStringLiteral("DISTINCT"), QStringLiteral("FROM")};
    return words;
}

// The column compared with the parameter in the searched text (upper case, blanks for line breaks).
QString childFieldOf(const QString &part, const QString &parameter)
{
    const QString needle = QLatin1Char(':') + parameter;
    // An occurrence followed by a blank wins over one followed by a comma, wherever they stand;
    // the loop below is tried when neither exists. For "A = :X) OR B = :X " the second one is
    // taken, giving B.
    qsizetype at = part.indexOf(needle + QLatin1Char(' '));
    if (at < 0)
        at = part.indexOf(needle + QLatin1Char(','));
    for (qsizetype p = at < 0 ? part.indexOf(needle) : -1; p >= 0;
         p = part.indexOf(needle, p + 1)) {
        // Accepts the name at the very end of the text or before a character that cannot continue
        // it, such as ")". Inside ":NUMERO_PERSONA" the needle ":NUMERO" is followed by "_" and
        // the search moves on.
        const qsizetype end = p + needle.size();
        if (end >= part.size() || !continuesName(part[end])) {
            at = p;
            break;
        }
    }
    if (at < 0)
        return {};
    // Walks left one word at a time. In " PERSONA IN (:NUMERO)" it skips the bracket and blank,
    // reads IN, goes on because that is an operator word, and returns PERSONA.
    qsizetype i = at;
    for (;;) {
        while (i > 0 && !isIdentifierChar(part[i - 1]))
            --i;
        const qsizetype end = i;
        while (i > 0 && isIdentifierChar(part[i - 1]))
            --i;
        // A word that touches the start of the text gives nothing. After a WHERE a column has at
        // least one character before it, so this does not lose a real one.
        if (i == 0 || end == i)
            return {};
        const QString word = part.mid(i, end - i);
        if (part[i - 1] == QLatin1Char(':'))
            return {}; // another parameter: the column is on the other side
        if (operatorWords().contains(word))
            continue;
        // Reaching a connective means that no column stands on the left within this condition.
        if (word == QLatin1String("AND") || word == QLatin1String("OR"))
            return {};
        return word;
    }
}

// The part of the statement that follows its own WHERE (not a subquery's), from the character
// that ends the keyword.
QString searchedPart(const QString &sqlText)
{
    const qsizetype where = findKeyword(sqlText, QStringLiteral("WHERE"));
    if (where < 0)
        return QString();
    // Five is the length of WHERE. Line breaks and tabs become blanks so that the search for a
    // parameter followed by a blank also finds one at the end of a line.
    QString text = upperSamePositions(sqlText.mid(where + 5));
    for (QChar &c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return text;
}

// ---------------------------------------------------------------- the free filter's words

const QStringList &filterOperators()
{
    // The exclamation mark is just the separator here, so "!=" is not among the accepted
    // operators; inequality is written "<>".
    static const QStringList words = QStringLiteral("AND!OR!LIKE!=!<!>!<>!<=!>=!NOT!IS!NULL!")
                                         .split(QLatin1Char('!'), Qt::SkipEmptyParts);
    return words;
}

bool isFilterBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

bool isWordEnd(QChar c)
{
    // Comparison signs do not end a word. "A=1" is therefore read as one word, while "A = 1" gives
    // three that can each be looked up.
    return isFilterBlank(c) || c == QLatin1Char('(') || c == QLatin1Char(')') ||
           c == QLatin1Char('\'') || c == QLatin1Char('"');
}

} // namespace

QList<Token> tokenize(const QString &text)
{
    return tolvana::db::tokenizeSql(text);
}

QString upperSamePositions(const QString &text)
{
    QString out = text;
    // Upper-casing the whole string can change its length, as "ß" becomes "SS", and would shift
    // the positions after it.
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
        // The upper limit applies to where a word starts; one that begins before it and ends after
        // it still counts.
        if (t.start >= to)
            break;
        if (t.kind != Token::Word || t.depth != 0 || t.start < from)
            continue;
        // The colon must be the token directly before the word; with a blank between them the word
        // is still taken as a keyword.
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
    // A token that runs past the upper limit is left out whole.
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
        // The tokenizer gives both brackets of a pair the same depth, so the first ")" at the
        // opening one's depth closes it. If the position is not a symbol token, as inside quoted
        // text, level stays -1 and so does the result.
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

QStringList fieldPairs(const QString &SqlText, const QStringList &ParameterNames,
                       const QStringList &MasterFields)
{
    const QString part = searchedPart(SqlText);
    QStringList pairs;
    for (const QString &parameter : ParameterNames) {
        for (const QString &master : MasterFields) {
            if (master.compare(parameter, Qt::CaseInsensitive) != 0)
                continue;
            // The parent field keeps its own spelling, but the parameter is upper-cased to match
            // the searched text. "WHERE PERSONA = :NUMERO" with the parent field "Numero" gives
            // "Numero", "PERSONA". A missing column still adds an empty string, so the list stays
            // in pairs.
            pairs << master
                  << (part.isEmpty() ? QString() : childFieldOf(part, parameter.toUpper()));
            break;
        }
    }
    return pairs;
}

QStringList splitScript(const QStringList &Lines)
{
    // One entry may itself hold several lines, so the list is joined and split again. The carriage
    // returns go next, or a ";" line from such text would not match exactly.
    QStringList lines = Lines.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    QStringList statements;
    auto add = [&statements](const QStringList &piece) {
        const QString text = piece.join(QLatin1Char('\n'));
        if (!text.trimmed().isEmpty())
            statements << text;
    };
    const qsizetype first = lines.indexOf(QStringLiteral(";"));
    if (first < 0) {
        add(lines);
        return statements;
    }
    if (first == 0) {
        // The marker of a script not to be split (a block with ";" lines of its own); the database
        // would refuse it as part of the statement.
        add(lines.mid(1));
        return statements;
    }
    QStringList current;
    for (const QString &line : lines) {
        if (line == QLatin1String(";")) {
            add(current);
            current.clear();
        } else {
            current << line;
        }
    }
    // The last piece needs no closing ";". For the lines "a", ";", "b", ";" this call gets an
    // empty piece, which add drops.
    add(current);
    return statements;
}

bool complexFilterAccepted(const QString &Text, const QStringList &AllowedFields)
{
    static const QRegularExpression number(QStringLiteral("^(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    const qsizetype n = Text.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Text[i];
        if (isFilterBlank(c)) {
            ++i;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            // Refused as soon as a bracket closes more than was opened: ")(" balances in total but
            // fails here.
            if (--depth < 0)
                return false;
            ++i;
        } else if (c == QLatin1Char('"')) {
            return false; // a quoted identifier could name any column
        } else if (c == QLatin1Char('\'')) {
            // Glued to a word it would be an introducer, a hexadecimal or an alternative-quote
            // literal.
            if (i > 0 && !isWordEnd(Text[i - 1]))
                return false;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    return false; // unterminated
                if (Text[j] == QLatin1Char('\'')) {
                    // A doubled quote is part of the literal. In 'O''B' the scan jumps over the
                    // pair and stops at the last quote.
                    if (j + 1 < n && Text[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else {
            qsizetype j = i;
            while (j < n && !isWordEnd(Text[j]))
                ++j;
            const QString word = Text.mid(i, j - i).toUpper();
            // Accepts "5", "5." and ".5", but not "-5" or "1E3", unless listed as a field. The
            // word is already upper-cased, so allowed names in lower case would not match.
            if (!number.match(word).hasMatch() && !filterOperators().contains(word) &&
                !AllowedFields.contains(word))
                return false;
            i = j;
        }
    }
    return depth == 0;
}

} // namespace sqltext

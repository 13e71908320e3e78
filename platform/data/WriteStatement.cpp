/*
 * Reads an UPDATE or DELETE just far enough to add conditions to it: the table, the columns it
 * sets and where its own condition lies. parse walks the tokens once from left to right and marks
 * the result as understood only at the end, so an early return may leave some members filled and
 * isUnderstood has to be asked first. withConditions cuts the text at the positions parse stored,
 * so it must be given the very text that was parsed.
 */
#include "platform/data/WriteStatement.h"

#include "platform/db/SqlTokens.h"

#include <vector>

namespace tolvana::data {

namespace {

struct Token
{
    enum Kind { Word, Quoted, Parameter, Symbol };
    Kind kind;
    QString text; // a word upper-cased, a quoted name without its quotes, a symbol as written
    qsizetype start;
    qsizetype end;
    int depth; // brackets around the token
};

bool isNameStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

// The statement's tokens as this reader wants them: blanks and comments dropped, words
// upper-cased, quoted names without their quotes, a text as a "'" symbol (nothing inside it is a
// clause), ":name" as one parameter, and a number as a symbol (never a column).
std::vector<Token> tokenize(const QString &sql)
{
    std::vector<Token> tokens;
    const QList<db::SqlToken> read = db::tokenizeSql(sql);
    for (qsizetype k = 0; k < read.size(); ++k) {
        const db::SqlToken &t = read[k];
        const QString text = sql.mid(t.start, t.end - t.start);
        switch (t.kind) {
        case db::SqlToken::Blank:
        case db::SqlToken::Comment:
            break;
        case db::SqlToken::Word:
            tokens.push_back({isNameStart(text[0]) ? Token::Word : Token::Symbol, text.toUpper(),
                              t.start, t.end, t.depth});
            break;
        case db::SqlToken::Name: {
            QString inner = text.mid(1);
            if (inner.endsWith(u'"'))
                inner.chop(1);
            // A doubled quote inside a quoted name stands for one, so "a""b" becomes a"b.
            inner.replace(QLatin1String("\"\""), QLatin1String("\""));
            tokens.push_back({Token::Quoted, inner, t.start, t.end, t.depth});
            break;
        }
        case db::SqlToken::Text:
            tokens.push_back({Token::Symbol, QStringLiteral("'"), t.start, t.end, t.depth});
            break;
        case db::SqlToken::Symbol:
            // The name must follow the colon directly: ":ID" becomes one parameter ID, while ":
            // ID" stays a symbol and a word.
            if (text == u':' && k + 1 < read.size() && read[k + 1].kind == db::SqlToken::Word &&
                isNameStart(sql[read[k + 1].start])) {
                const db::SqlToken &name = read[++k];
                tokens.push_back({Token::Parameter,
                                  sql.mid(name.start, name.end - name.start).toUpper(), t.start,
                                  name.end, t.depth});
            } else {
                tokens.push_back({Token::Symbol, text, t.start, t.end, t.depth});
            }
            break;
        }
    }
    return tokens;
}

bool isName(const Token &t)
{
    return t.kind == Token::Word || t.kind == Token::Quoted;
}

// Matches unquoted words outside brackets, so a subselect's WHERE or a column quoted as "SET" is
// not taken for a clause. An index past the end gives false, which lets parse look ahead without
// checking the size.
bool isWord(const std::vector<Token> &tokens, size_t i, const char *word)
{
    return i < tokens.size() && tokens[i].kind == Token::Word && tokens[i].depth == 0 &&
           tokens[i].text == QLatin1String(word);
}

// The clauses that may follow a modify's or delete's condition.
bool isClauseAfterCondition(const Token &t)
{
    return t.kind == Token::Word && t.depth == 0 &&
           (t.text == QLatin1String("PLAN") || t.text == QLatin1String("ORDER") ||
            t.text == QLatin1String("ROWS") || t.text == QLatin1String("RETURNING"));
}

} // namespace

WriteStatement WriteStatement::parse(const QString &sql)
{
    WriteStatement result;
    const std::vector<Token> tokens = tokenize(sql);
    size_t i = 0;
    if (isWord(tokens, 0, "UPDATE")) {
        i = 1;
    } else if (isWord(tokens, 0, "DELETE") && isWord(tokens, 1, "FROM")) {
        result.m_delete = true;
        i = 2;
    } else {
        return result;
    }
    if (i >= tokens.size() || !isName(tokens[i]) || tokens[i].depth != 0)
        return result;
    // Unquoted names are upper-cased and quoted ones keep their case, so the result can be
    // compared with the engine's own names, as rowCheckFor does.
    result.m_table = tokens[i++].text;
    // UPDATE OR INSERT reads a table name of "OR": not a modify of one row.
    if (!result.m_delete && result.m_table == QLatin1String("OR") &&
        tokens[i - 1].kind == Token::Word)
        return result;
    // An alias, with or without AS.
    if (isWord(tokens, i, "AS"))
        ++i;
    // Without this test the SET in "UPDATE T SET" would be taken for an alias of T.
    const auto startsClause = [&](size_t k) {
        return k >= tokens.size() || isWord(tokens, k, "SET") || isWord(tokens, k, "WHERE") ||
               isClauseAfterCondition(tokens[k]);
    };
    if (!startsClause(i)) {
        if (!isName(tokens[i]))
            return result;
        ++i;
    }

    if (!result.m_delete) {
        if (!isWord(tokens, i, "SET"))
            return result;
        ++i;
        // Assignments "column = value" (the column possibly qualified) apart at the top-level
        // commas.
        bool expectColumn = true;
        // For "A = :A, B = COALESCE(:B, 0)" the first "=" records A, the top-level comma asks for
        // a column again and the next "=" records B. The comma inside the brackets has depth 1 and
        // is skipped. An "=" met while no column is expected belongs to the value.
        for (; i < tokens.size(); ++i) {
            const Token &t = tokens[i];
            if (t.depth == 0 && (isWord(tokens, i, "WHERE") || isClauseAfterCondition(t)))
                break;
            if (t.depth != 0)
                continue;
            if (expectColumn && t.kind == Token::Symbol && t.text == QLatin1String("=")) {
                if (i == 0 || !isName(tokens[i - 1]))
                    return result;
                result.m_setColumns << tokens[i - 1].text;
                expectColumn = false;
            } else if (t.kind == Token::Symbol && t.text == QLatin1String(",")) {
                if (expectColumn)
                    return result;
                expectColumn = true;
            }
        }
        // Still expecting a column means that SET had no assignment or ended in a comma.
        if (expectColumn)
            return result;
    }

    if (isWord(tokens, i, "WHERE")) {
        // A positioned change names a cursor instead of giving a condition, so nothing can be
        // joined to it with AND.
        if (isWord(tokens, i + 1, "CURRENT") && isWord(tokens, i + 2, "OF"))
            return result;
        result.m_conditionStart = tokens[i].end;
        ++i;
        while (i < tokens.size() && !isClauseAfterCondition(tokens[i]))
            ++i;
    } else if (i < tokens.size() && !isClauseAfterCondition(tokens[i])) {
        // Only a delete gets here, with something unknown after its table; the SET loop above
        // stops at WHERE, at a later clause or at the end.
        return result;
    }
    result.m_conditionEnd = i < tokens.size() ? tokens[i].start : sql.size();
    result.m_understood = true;
    return result;
}

QString WriteStatement::withConditions(const QString &sql, const QStringList &conditions) const
{
    if (!m_understood || conditions.isEmpty())
        return sql;
    const QString added = conditions.join(QLatin1String(" AND "));
    const QString rest = sql.mid(m_conditionEnd);
    // Line breaks around the own condition: a comment ending it must not swallow what follows.
    QString result = sql.left(m_conditionStart < 0 ? m_conditionEnd : m_conditionStart);
    if (m_conditionStart < 0) {
        result += QLatin1String("\nWHERE ") + added;
    } else {
        // The brackets keep an OR in the own condition together, since AND binds tighter. With
        // "DELETE FROM T WHERE ID = :ID" the condition runs from 19 to 28, and adding "A = 1"
        // gives "DELETE FROM T WHERE (ID = :ID", a line break, then ") AND A = 1".
        result += QLatin1String(" (") +
                  sql.mid(m_conditionStart, m_conditionEnd - m_conditionStart).trimmed() +
                  QLatin1String("\n) AND ") + added;
    }
    if (!rest.isEmpty())
        result += u'\n' + rest;
    return result;
}

QString sqlIdentifier(const QString &name)
{
    // An unquoted name is folded to upper case by the database, so a name with any lower-case
    // letter must be quoted to keep meaning the same column: Codigo becomes "Codigo", while COD_1
    // is returned as it is. An empty name is not plain either.
    bool plain = !name.isEmpty() && name[0] >= u'A' && name[0] <= u'Z';
    for (const QChar c : name)
        plain = plain &&
                ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$');
    if (plain)
        return name;
    QString quoted = name;
    quoted.replace(u'"', QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace tolvana::data

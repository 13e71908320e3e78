#pragma once

// Internal: reading a statement's text the way the entity edits it. The text is read as tokens, so
// quoted text, comments and anything inside brackets never count as the statement's own keywords,
// and a keyword is a whole word whatever blanks, line breaks, tabs or brackets stand around it.
#include "entity/quorel_global.h"
#include "platform/db/SqlTokens.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sqltext {

using Token = tolvana::db::SqlToken;

// The whole text as tokens (see tolvana::db::tokenizeSql).
QUOREL_EXPORT QList<Token> tokenize(const QString &text);

// Upper case, character by character, so every position stays where it was.
QUOREL_EXPORT QString upperSamePositions(const QString &text);
// Where the first of `words` (any case) stands as a keyword of the statement's top level between
// `from` and `to` (-1: the end); -1 when none does. A parameter's name (":ORDER") is no keyword.
QUOREL_EXPORT qsizetype findKeyword(const QString &text, const QStringList &words,
                                    qsizetype from = 0, qsizetype to = -1);
QUOREL_EXPORT qsizetype findKeyword(const QString &text, const QString &word, qsizetype from = 0,
                                    qsizetype to = -1);
// Just after the last token between `from` and `to` that is neither a blank nor a comment; `from`
// when there is none. What is added there stays out of a trailing comment.
QUOREL_EXPORT qsizetype endOfCode(const QString &text, qsizetype from, qsizetype to);
// The start of the first token at or after `from` that is neither a blank nor a comment, or the
// text's size.
QUOREL_EXPORT qsizetype nextCode(const QString &text, qsizetype from);
// The token that starts at `at`, or a blank one ending there when none does.
QUOREL_EXPORT Token tokenAt(const QString &text, qsizetype at);
// The position of the ")" that closes the "(" at `open`, or -1.
QUOREL_EXPORT qsizetype matchingBracket(const QString &text, qsizetype open);
// A text literal: single quotes, inner quotes doubled.
QUOREL_EXPORT QString quoted(const QString &value);
QUOREL_EXPORT bool isPlainIdentifier(const QString &name);

// The child field compared with each parameter that a parent field answers, as flattened pairs
// (parent field, child field). Parameters are taken in order; a parameter that no master field
// answers gives no pair. The child field is the column the condition compares with the parameter
// (after " WHERE "), skipping an operator written as a word (IN, LIKE, NOT, ...); empty when there
// is none.
QUOREL_EXPORT QStringList fieldPairs(const QString &SqlText, const QStringList &ParameterNames,
                                     const QStringList &MasterFields);
// A parent script as the statements it runs: split at lines that are exactly ";". A script whose
// first line is ";" is not split: the rest of it runs whole. Blank pieces are dropped.
QUOREL_EXPORT QStringList splitScript(const QStringList &Lines);
// Whether a free filter passes the word check against the allowed fields (upper case).
QUOREL_EXPORT bool complexFilterAccepted(const QString &Text, const QStringList &AllowedFields);

} // namespace sqltext

#pragma once

#include "platform/platform_global.h"

#include <QList>
#include <QString>

namespace tolvana::db {

// A statement's text read as tokens, so quoted text, comments and anything inside brackets never
// count as the statement's own keywords, and a keyword is a whole word whatever blanks, line
// breaks, tabs or brackets stand around it.
struct SqlToken
{
    enum Kind { Word, Text, Name, Symbol, Blank, Comment };
    Kind kind;
    qsizetype start;
    qsizetype end;
    // Brackets around the token; a bracket itself counts at the level outside it.
    int depth;
};

// The whole text as tokens: words (letters, digits, "_", "$"), single-quoted texts, double-quoted
// names, blanks, comments ("--" to the end of the line, "/* */") and single other characters. An
// unterminated quote or comment runs to the end.
TOLVANA_PLATFORM_EXPORT QList<SqlToken> tokenizeSql(const QString &text);

} // namespace tolvana::db

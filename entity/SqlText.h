#pragma once

// Internal: reading a statement's text the way the entity edits it. Searches skip quoted text,
// comments and anything inside brackets, so a keyword inside a subquery or a literal never counts.
#include <QString>

namespace sqltext {

// Upper case, character by character, so every position stays where it was.
QString upperSamePositions(const QString &text);
// The first top-level occurrence of `needle` (already upper case) in `upper` at or after `from`.
qsizetype findTopLevel(const QString &upper, const QString &needle, qsizetype from = 0);
// Whether `upper` holds a top-level " OR " between `from` and `to`.
bool hasTopLevelOr(const QString &upper, qsizetype from, qsizetype to);
// The position of the ")" that closes the "(" at `open`, or -1.
qsizetype matchingBracket(const QString &text, qsizetype open);
// A text literal: single quotes, inner quotes doubled.
QString quoted(const QString &value);
bool isPlainIdentifier(const QString &name);

} // namespace sqltext

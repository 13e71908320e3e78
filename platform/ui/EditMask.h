#pragma once

#include "platform/platform_global.h"

#include <QChar>
#include <QList>
#include <QString>

namespace tolvana::ui {

// A field's edit mask, ready for a line edit.
//
// Fields write their masks in the system's own notation: "mask;literals;blank", the last two parts
// optional. In the mask, 0 is a digit that must be typed and 9 one that may be, # a digit or sign
// that may be, L and l a letter (must, may), A and a a letter or digit, C and c any character;
// > and < turn what follows to upper and lower case, <> turns that off, ! is accepted and ignored,
// / and : stand for the date and time separators, _ for a blank, and \ makes the next character
// literal; anything else is literal. "literals" 0 leaves the literals out of the text written to
// the field (1, the default, keeps them); "blank" is the character shown in a place not yet typed
// ("_" by default).
//
// Qt's input masks give 9 and 0 the opposite meanings and other letters to the rest, so a mask is
// always translated here, never handed over as it stands. Qt ends its mask at the first ";", even
// an escaped one, so a literal ";" is shown as the Greek question mark (U+037E, drawn the same) and
// written to the field as ";" again: the literals the field gets are the mask's, not the shown
// ones.
struct TOLVANA_PLATFORM_EXPORT EditMask
{
    QString inputMask; // in Qt's notation, with ";" and the blank at its end; empty for none
    bool keepLiterals = true;
    QChar blank = u'_';
    // Per position of the shown text: whether it is a place to type in (else a literal).
    QList<bool> places;
    // Per position of the shown text: the literal the field gets there (unused at a place).
    QString literals;

    bool isEmpty() const { return inputMask.isEmpty(); }
    // The text to write to the field, from the text the edit shows: empty when no place was
    // typed in; otherwise up to the last place typed in, places left blank dropped, the literals
    // kept as the mask says.
    QString typedText(const QString &shown) const;
};

// The mask in the system's notation translated, the date and time separators put in for / and :.
TOLVANA_PLATFORM_EXPORT EditMask editMask(const QString &mask, QChar dateSeparator = u'/',
                                          QChar timeSeparator = u':');

} // namespace tolvana::ui

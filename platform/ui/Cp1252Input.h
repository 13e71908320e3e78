#pragma once

#include "platform/platform_global.h"

#include <QString>

class QLineEdit;
class QWidget;

namespace tolvana::ui {

// What the user puts into a data-aware text control ends in an 8-bit column: a character that
// Windows-1252 cannot carry is refused where it comes in (typed, pasted, dropped or composed),
// the control keeps its text as it was, and the user is told which character it was. Left for
// the field to refuse, it would only surface once the control is left, far from the typing.

// Whether the control may take the incoming text. When not, the refusal's message naming the
// first character that cannot be stored is shown once the event being handled is over.
TOLVANA_PLATFORM_EXPORT bool acceptsCp1252Input(QWidget *control, const QString &incoming);

// Makes a line edit (a data-aware edit, the text of a combo box) refuse such text however it
// comes, the context menu's Paste and a drop included.
TOLVANA_PLATFORM_EXPORT void refuseNonCp1252Input(QLineEdit *edit);

} // namespace tolvana::ui

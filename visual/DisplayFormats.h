#pragma once

#include "visual/tarsine_global.h"

#include <QString>
#include <QVariant>

namespace tolvana::data {
class Field;
}

// How the system's fields read on screen, in one place for every module: a field is given its
// display format here, and the grids, editors and reports show its display text. Editing shows
// the plain value.

// Amounts: two decimals and the thousands grouped, exact to the cent (each value is taken to
// the nearest cent, as the amounts are summed).
TARSINE_EXPORT void setCurrencyFormat(tolvana::data::Field &Field);

// A display format in the system's notation:
// - dates and times: d, m, y (any case), h, n (minutes), s, with "/" and ":" the separators of
//   the settings ("dd/mm/yyyy hh:nn");
// - numbers: up to three sections "positive;negative;zero", each with "0" for a digit always
//   shown, "#" for one shown only when needed, "." before the decimals, "," for grouped
//   thousands, and any other character shown as it stands ("##.00%;0;0"). A negative number
//   with a section of its own shows no sign.
TARSINE_EXPORT void setDisplayFormat(tolvana::data::Field &Field, const QString &Format);

// A value as that display format shows it; empty for none.
TARSINE_EXPORT QString formatDisplay(const QVariant &Value, const QString &Format);

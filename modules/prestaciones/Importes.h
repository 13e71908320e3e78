#pragma once

#include "modules/personas/Cents.h"

namespace tolvana::data {
class Field;
}

// How the module's amounts and percentages read on screen and in the timetable.
namespace prestaciones {

// A price: two decimals for display, its digits as they are for editing.
void formatoImporte(tolvana::data::Field &Field, const char *Label);
// The business's share: "60.00%" for display, "0" for none.
void formatoPorcentaje(tolvana::data::Field &Field, const char *Label);

} // namespace prestaciones

#pragma once

#include "modules/personas/Cents.h"

#include <QString>

namespace tolvana::data {
class MemoryDataset;
}

// What the debtors list report takes from the list: the index of the chosen order and the
// column totals, summed from the list itself before anything is printed.
namespace personas {

// The debtors list's index for an order of fields: "Saldo;...", "ACobrar;..." or
// "UltimoMovimiento;...", in brackets for the descending form.
QString deudoresIndex(const QString &Ordenamiento);

struct TotalesDeudores
{
    Cents saldo = 0;
    Cents aCobrar = 0;
};
// The sums of the list's balances and amounts to collect, the current row kept.
TotalesDeudores totalesDeudores(tolvana::data::MemoryDataset &Deudores);

} // namespace personas

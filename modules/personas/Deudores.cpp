/*
 * Turns an order of fields into the name of one of the debtors list's six indexes, and adds up the
 * list's two money columns in cents.
 */
#include "modules/personas/Deudores.h"

#include "platform/data/MemoryDataset.h"

namespace personas {

QString deudoresIndex(const QString &Ordenamiento)
{
    const bool descending = Ordenamiento.startsWith(QLatin1Char('('));
    const QString order = descending ? Ordenamiento.mid(1) : Ordenamiento;
    // A text that names neither Saldo nor ACobrar falls to 2, the order by last movement. For
    // example, "(ACobrar;...)" gives base 3 and so Index6.
    const int base = order.startsWith(QLatin1String("Saldo"))     ? 1
                     : order.startsWith(QLatin1String("ACobrar")) ? 3
                                                                  : 2;
    // Descending: Saldo 4, UltimoMovimiento 5, ACobrar 6.
    static const int descendingOf[] = {0, 4, 5, 6};
    return QStringLiteral("Index%1").arg(descending ? descendingOf[base] : base);
}

TotalesDeudores totalesDeudores(tolvana::data::MemoryDataset &Deudores)
{
    TotalesDeudores totals;
    if (!Deudores.isActive())
        return totals;
    const auto position = Deudores.bookmark();
    for (Deudores.first(); !Deudores.eof(); Deudores.next()) {
        totals.saldo += toCents(Deudores.fieldByName("Saldo")->value());
        totals.aCobrar += toCents(Deudores.fieldByName("ACobrar")->value());
    }
    // An invalid bookmark means there is no row to go back to.
    if (position.isValid())
        Deudores.gotoBookmark(position);
    return totals;
}

} // namespace personas

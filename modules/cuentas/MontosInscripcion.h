#pragma once

#include "modules/cuentas/CuotasInscripcion.h"

#include <QDate>
#include <QVariant>
#include <functional>

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

// What the enrolments give to the accounts, read with plain statements on the caller's
// attachment (on the worker, its own), names included.
namespace cuentas {

// An enrolment counts for the current month while its end (Hasta) is missing, later than Hoy,
// or within Hoy's month.
bool vigenteEnMes(const QVariant &Hasta, QDate Hoy);

// One item per account that pays for Persona's current enrolments, in the enrolments' order:
// the sum of their prices and one line per service. The person's own enrolments go under account
// 0; the list may hold items of amount 0.
void montoMotivoCuota(tolvana::db::Database &Base, tolvana::db::Transaction &Transaccion,
                      int Persona, TCuotasInscripcion &Cuotas);

// Whether the fee that carries an enrolled person's month Mes is paid: the account's own fee
// entry (the person's, or that of the account that pays for him), above 0 when it is.
using TCuotaPaga = std::function<double(int Cuenta, int Mes)>;

// At most one item: instructor Persona's share of month Mes, for each current enrolment in his
// services whose fee is settled, its price x (100 - porcentaje) / 100, one line each.
void montoMotivoCobro(tolvana::db::Database &Base, tolvana::db::Transaction &Transaccion,
                      int Persona, int Mes, const TCuotaPaga &CuotaPaga,
                      TCuotasInscripcion &Cobros);

} // namespace cuentas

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

// An enrolment counts for the month that begins on Primero when it began before that month
// ended and its end (Hasta) is missing or falls within the month or later. The month is the one a
// run was asked for, never the clock's: a run that ends after midnight still charges its month.
bool vigenteEnMes(const QVariant &Desde, const QVariant &Hasta, QDate Primero);

// One item per account that pays for Persona's enrolments of month Mes (1 to 12, of the year
// fechaCuota gives), in the enrolments' order: the sum of their prices and one line per service
// naming the month. The person's own enrolments go under account 0; the list may hold items of
// amount 0.
void montoMotivoCuota(tolvana::db::Database &Base, tolvana::db::Transaction &Transaccion,
                      int Persona, int Mes, TCuotasInscripcion &Cuotas);

// Whether the fee that carries an enrolled person's month Mes is paid: the account's own fee
// entry (the person's, or that of the account that pays for him), above 0 when it is.
using TCuotaPaga = std::function<double(int Cuenta, int Mes)>;

// At most one item: instructor Persona's share of month Mes, for each enrolment of that month in
// his services whose fee is settled, its price x (100 - porcentaje) / 100, one line each; and
// the shares kept for him that month from deleted accounts (CobrosConservados.h), whose
// enrolments count from nobody else. Lines in the order of the students, services and starts.
void montoMotivoCobro(tolvana::db::Database &Base, tolvana::db::Transaction &Transaccion,
                      int Persona, int Mes, const TCuotaPaga &CuotaPaga,
                      TCuotasInscripcion &Cobros);

} // namespace cuentas

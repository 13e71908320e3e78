#pragma once

#include "modules/personas/Cents.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

// What an account that is about to go had already paid of the fees it carries for others.
namespace cuentas {

struct CuotaCubierta
{
    int persona;           // the person paid for
    personas::Cents monto; // the part of the fee the account's payments covered
    QString detalle;       // what the fee is for, as its entry says
};

// The fees that account Cuenta carries in the month that begins on Primero, for persons that
// still exist, each with the part the account's hand-entered movements of that calendar month
// cover (their credits less their debits): they go first to the account's own fee of the month,
// then to the fees it carries in the order of the persons' numbers. Fees left uncovered are not
// listed.
QList<CuotaCubierta> cuotasCubiertas(tolvana::db::Database &Base,
                                     tolvana::db::Transaction &Transaccion, int Cuenta,
                                     QDate Primero);

} // namespace cuentas

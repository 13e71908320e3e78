#pragma once

#include "modules/personas/Cents.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvana::db {
class Database;
class Transaction;
} // namespace tolvana::db

// The instructors' shares of the fees a deleted account had paid for its month, kept in table
// CobroConservado (one row per enrolment and month): they stay in the instructors' payments of
// that month whatever runs later in it, and the enrolments they name that still exist are not
// counted again from their own persons' accounts that month.
namespace cuentas {

// What an instructor gets of an enrolment's price: price x (100 - porcentaje) / 100, rounded to
// the cent.
personas::Cents parteInstructor(double Precio, double Porcentaje);

struct CobroConservado
{
    int persona;           // the enrolled person
    int prestacion;        // the service
    QDateTime desde;       // the enrolment's start: with the two above, the enrolment
    int instructor;        // who instructs the service
    personas::Cents parte; // the instructor's share
    QString nombre;        // the enrolled person's name, as the payment's text gives it
};

// The month a share is kept for: the stored reading of its first day's start.
QDateTime mesConservado(QDate Primero);

// The condition that leaves out, from a statement over the enrolments as "I", those whose share
// is kept for the month given as parameter :m (mesConservado).
QString sinConservadas();

// The table's lines, in the form of the entities' table definitions.
void lineasCobrosConservados(QStringList &List);

// Whether the database has the table (a database made before it has none until a delete
// needs it).
bool hayCobrosConservados(tolvana::db::Database &Base, tolvana::db::Transaction &Transaccion);

// Makes the table where it is missing, in a transaction of its own; true when it is there.
// A failure is logged.
bool asegurarCobrosConservados(tolvana::db::Database &Base);

// The shares of every priced enrolment of the month that begins on Primero whose fee account
// Cuenta carries (its own and those of the persons it pays for), in a service with an
// instructor, but for those a deleted account's shares of that month already keep.
QList<CobroConservado> cobrosDeCuenta(tolvana::db::Database &Base,
                                      tolvana::db::Transaction &Transaccion, int Cuenta,
                                      QDate Primero);

// Keeps Cobros for the month that begins on Primero, on account Cuenta, in a transaction of its
// own, and only when Cuenta is no person any more: a delete that did not take place keeps
// nothing. An enrolment already kept that month is not kept twice. Answers how many were kept.
int conservarCobros(tolvana::db::Database &Base, int Cuenta, QDate Primero,
                    const QList<CobroConservado> &Cobros);

// The shares kept for instructor Instructor in the month that begins on Primero.
QList<CobroConservado> cobrosConservados(tolvana::db::Database &Base,
                                         tolvana::db::Transaction &Transaccion, int Instructor,
                                         QDate Primero);

} // namespace cuentas

#pragma once

#include <QDate>
#include <QString>
#include <functional>

// The dates and texts of the automatic account entries.
namespace cuentas {

// The day the runs count from; the tests fix it.
QDate hoy();
void setHoy(std::function<QDate()> Hoy);

// The automatic entries of month Mes (1 to 12) fall in today's year, or in the year before when
// Mes is still to come: a fee on the 1st, an instructor's payment on the 15th. Throws
// std::out_of_range for a month outside 1 to 12.
QDate fechaCuota(int Mes);
QDate fechaCobro(int Mes);

// The month's name as the entries write it: Spanish, lower case ("marzo").
QString nombreMes(int Mes);

// An amount rounded to cents, in the shortest form (100, 100,5, 99,9) with the regional decimal
// separator.
QString montoBreve(double Monto);
// An amount rounded to cents with two decimals (70,00).
QString montoDosDecimales(double Monto);

// A month as one number, year x 100 + month (202612).
inline int anioMes(QDate Fecha)
{
    return Fecha.year() * 100 + Fecha.month();
}

} // namespace cuentas

/*
 * Gives the automatic entries their dates and texts. Dates count from a replaceable today, and
 * amounts pass through whole cents before they become text.
 */
#include "modules/cuentas/Calendario.h"

#include "modules/personas/Cents.h"
#include "platform/data/FormatSettings.h"

#include <stdexcept>

namespace cuentas {

namespace {

std::function<QDate()> &hoyProvider()
{
    // Built at its first use, so it is ready whatever order the files' statics are made in.
    static std::function<QDate()> provider;
    return provider;
}

QDate fechaDelMes(int Mes, int Dia)
{
    if (Mes < 1 || Mes > 12)
        throw std::out_of_range("mes fuera de 1 a 12: " + std::to_string(Mes));
    const QDate today = hoy();
    // On 10 March 2026, month 3 gives 2026 and month 4 gives 2025. The day is not compared, so the
    // payment of 15 March already counts as this year's.
    const int year = today.month() < Mes ? today.year() - 1 : today.year();
    return QDate(year, Mes, Dia);
}

QString conSeparador(QString Text)
{
    return Text.replace(QLatin1Char('.'),
                        tolvana::data::formatSettings().snapshot()->decimalSeparator);
}

} // namespace

QDate hoy()
{
    const auto &provider = hoyProvider();
    return provider ? provider() : QDate::currentDate();
}

// An empty function brings the system date back.
void setHoy(std::function<QDate()> Hoy)
{
    hoyProvider() = std::move(Hoy);
}

QDate fechaCuota(int Mes)
{
    return fechaDelMes(Mes, 1);
}

QDate fechaCobro(int Mes)
{
    return fechaDelMes(Mes, 15);
}

QString nombreMes(int Mes)
{
    static const char *const nombres[] = {"enero",      "febrero", "marzo",     "abril",
                                          "mayo",       "junio",   "julio",     "agosto",
                                          "septiembre", "octubre", "noviembre", "diciembre"};
    return Mes >= 1 && Mes <= 12 ? QString::fromLatin1(nombres[Mes - 1]) : QString();
}

QString montoBreve(double Monto)
{
    QString text = personas::centsText(personas::toCents(Monto));
    // Trailing zeros of the cents go, and the point with them.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    // The point stopped the loop, so 100.00 ends as 100 and not as 1. The regional separator must
    // come after this, since the trimming looks for a point.
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return conSeparador(text);
}

QString montoDosDecimales(double Monto)
{
    return conSeparador(personas::centsText(personas::toCents(Monto)));
}

} // namespace cuentas

/*
 * Reads and writes the accounts settings through one shared store pointer, going to the store at
 * each call and keeping no copy. Until setAlmacen gives a store, reads fall back to their defaults
 * and writes are dropped silently.
 */
#include "modules/cuentas/AjustesCuentas.h"

#include "entity/EntityTypes.h"
#include "modules/cuentas/Calendario.h"
#include "platform/data/FormatSettings.h"

#include <atomic>

namespace cuentas {

const char *const kSeccion = "Cuentas";

namespace {

// Not owned: the store must outlive its use here, or be replaced by null first.
std::atomic<IPrefStore *> g_almacen{nullptr};

int entero(const QString &Text, int Otherwise)
{
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    return ok ? value : Otherwise;
}

} // namespace

IPrefStore *almacen()
{
    return g_almacen.load();
}

void setAlmacen(IPrefStore *Store)
{
    g_almacen.store(Store);
}

QString leer(const QString &Clave)
{
    QString value;
    // Load can leave the section's default value in the variable when the item is absent, so a
    // false answer must discard it.
    if (IPrefStore *store = almacen(); !store || !store->Load(kSeccion, Clave, value))
        return QString();
    return value;
}

void guardar(const QString &Clave, const QString &Valor)
{
    if (IPrefStore *store = almacen())
        store->Save(kSeccion, Clave, Valor);
}

double montoInscripcion()
{
    const QString text = leer(QStringLiteral("MI")).trimmed();
    if (const auto value = tolvana::data::formatSettings().parseNumber(text))
        return *value;
    // Text the regional format refuses gets a second try with a point as the decimal sign.
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

int diaPago()
{
    return entero(leer(QStringLiteral("DLP")), 15);
}

int mesesInactivo()
{
    return entero(leer(QStringLiteral("CCP")), 0);
}

namespace {

// A stored month as year x 100 + month; a bare month is the latest one up to Hoy's; anything
// else, Otherwise.
int mesGuardado(const QString &Text, QDate Hoy, int Otherwise)
{
    const int stored = entero(Text, -1);
    // With Hoy in March 2026, a stored 3 gives 202603 and a stored 11 gives 202511.
    if (stored >= 1 && stored <= 12)
        return (stored > Hoy.month() ? Hoy.year() - 1 : Hoy.year()) * 100 + stored;
    // 202613 leaves 13 and 202600 leaves 0, so both fall through to Otherwise.
    if (stored > 12 && stored % 100 >= 1 && stored % 100 <= 12)
        return stored;
    return Otherwise;
}

} // namespace

int ultimoMesCalculado(QDate Hoy)
{
    return mesGuardado(leer(QStringLiteral("UAP")), Hoy, anioMes(Hoy.addMonths(-1)));
}

void setUltimoMesCalculado(int AnioMes)
{
    guardar(QStringLiteral("UAP"), QString::number(AnioMes));
}

int ultimaInactivacion(QDate Hoy)
{
    return mesGuardado(leer(QStringLiteral("UMI")), Hoy, ultimoMesCalculado(Hoy));
}

void setUltimaInactivacion(int AnioMes)
{
    guardar(QStringLiteral("UMI"), QString::number(AnioMes));
}

bool hayUltimaInactivacion()
{
    QString value;
    // Asks the store directly, because ultimaInactivacion covers a missing month with the fee
    // run's.
    IPrefStore *store = almacen();
    return store && store->Load(kSeccion, QStringLiteral("UMI"), value);
}

} // namespace cuentas

#include "modules/personas/AvisosSaldo.h"

#include "entity/EntityTypes.h"
#include "platform/data/FormatSettings.h"
#include "visual/window/WindowPrefs.h"

#include <algorithm>
#include <cmath>

namespace personas {

namespace {

const QString kAvisos = QStringLiteral("MovimientoCuenta/Avisos");
const QString kUmbrales = QStringLiteral("MovimientoCuenta/Avisos/Saldo");

// A stored count this large is no list anyone wrote: reading it whole would stall the opening of
// every person's account.
constexpr int kMaxUmbrales = 1000;

// A real written with a point, or as the program writes numbers; anything else is 0.
Cents umbral(const QString &Text)
{
    const QString text = Text.trimmed();
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok) {
        const std::optional<double> local = tolvana::data::formatSettings().parseNumber(text);
        ok = local.has_value();
        value = local.value_or(0);
    }
    if (!ok || !std::isfinite(value))
        return 0;
    // Far beyond any balance, and still whole cents.
    return toCents(std::clamp(value, -1e15, 1e15));
}

} // namespace

QList<Cents> umbralesAviso(IPrefStore &Store)
{
    QString text;
    if (!Store.Load(kAvisos, QStringLiteral("activo"), text) ||
        !tolvana::window::readBoolean(text).value_or(false))
        return {};
    int count = 0;
    if (Store.Load(kAvisos, QStringLiteral("saldo"), text))
        count = tolvana::window::readInteger(text.trimmed()).value_or(0);
    QList<Cents> umbrales;
    for (int i = 1; i <= std::min(count, kMaxUmbrales); ++i)
        umbrales << (Store.Load(kUmbrales, QString::number(i), text) ? umbral(text) : 0);
    return umbrales;
}

QList<Cents> umbralesCruzados(const QList<Cents> &Umbrales, Cents Saldo)
{
    QList<Cents> cruzados;
    for (const Cents t : Umbrales)
        if ((t > 0 && Saldo > t) || (t < 0 && Saldo < t))
            cruzados << t;
    return cruzados;
}

} // namespace personas

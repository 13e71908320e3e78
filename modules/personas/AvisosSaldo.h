#pragma once

#include "modules/personas/Cents.h"

#include <QList>

class IPrefStore;

// The balance warnings a person's account may be given in the preferences: under
// "MovimientoCuenta/Avisos" the switch "activo" and the count "saldo", and the thresholds under
// "MovimientoCuenta/Avisos/Saldo" as "1" to that count.
namespace personas {

// The thresholds stored, in cents; none while the warnings are off. A missing or unreadable value
// reads as off, as no thresholds, as a threshold of 0.
QList<Cents> umbralesAviso(IPrefStore &Store);

// Those of the thresholds the balance crosses: a positive one when the balance is above it, a
// negative one when it is below it. A threshold of 0 is never crossed.
QList<Cents> umbralesCruzados(const QList<Cents> &Umbrales, Cents Saldo);

} // namespace personas

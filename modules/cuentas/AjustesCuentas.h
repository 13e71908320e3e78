#pragma once

#include <QDate>
#include <QString>

class IPrefStore;

// The accounts settings, in section "Cuentas" of the program's preference store:
//   "DLP"  the payment deadline day (read by no computation)
//   "MI"   the enrolment fee charged on a person's first enrolment
//   "CCP"  months without a payment after which an enrolled person becomes inactive (0: never)
//   "UAP"  the last month the month's fee run finished, as year x 100 + month
//   "UMI"  the last month the inactivation finished on this desk, as year x 100 + month
namespace cuentas {

extern const char *const kSeccion;

// The store the settings are read from (the page's); none: every setting reads as missing.
IPrefStore *almacen();
void setAlmacen(IPrefStore *Store);

QString leer(const QString &Clave);
void guardar(const QString &Clave, const QString &Valor);

double montoInscripcion(); // 0 when not a number
int diaPago();             // 15 when not a number
int mesesInactivo();       // 0 when not a number

// The month of the last monthly run as year x 100 + month. A bare month 1 to 12, as older
// versions stored it, is that month of Hoy's year, or of the year before when it is later than
// Hoy's month; nothing stored (or not a number) reads as the month before Hoy's.
int ultimoMesCalculado(QDate Hoy);
void setUltimoMesCalculado(int AnioMes);

// The month of the last inactivation, read as "UAP" is. A store that has none yet (an earlier
// version's, where the inactivation always followed the fee run) reads the fee run's month.
int ultimaInactivacion(QDate Hoy);
void setUltimaInactivacion(int AnioMes);
// Whether the store holds the month of the last inactivation.
bool hayUltimaInactivacion();

} // namespace cuentas

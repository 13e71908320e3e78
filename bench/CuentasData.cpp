#include "bench/CuentasData.h"

#include "entity/TableDefinition.h"
#include "modules/cuentas/EntidadInscripcionCuenta.h"
#include "modules/cuentas/EntidadMovimientoCC.h"
#include "modules/cuentas/EntidadPersonaCuenta.h"
#include "modules/prestaciones/EntidadHorarioPrestacion.h"
#include "modules/prestaciones/EntidadPrestacion.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <memory>
#include <random>

using namespace tolvana;

namespace bench::cuentas {

namespace {

const QStringList kServicios = {"Pilates",    "Yoga",   "Natación", "Spinning", "Funcional",
                                "Boxeo",      "Zumba",  "Aqua gym", "Crossfit", "Musculación",
                                "Stretching", "Karate", "Tenis",    "Danza",    "Escalada"};
const QStringList kMeses = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                            "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

// The upgrade the program makes of a stored database, run by the classes themselves.
void alter(db::Database &Db, db::Transaction &Tr)
{
    for (const TDataEntityClass *c :
         {&TEntidadPersonaCuenta::classRef(), &TEntidadMovimientoCC::classRef()}) {
        std::unique_ptr<TDataEntity> e(c->Create(nullptr));
        e->SetDataBase(&Db, &Tr);
        e->AlterTable();
    }
    for (const TDataEntityClass *c :
         {&TEntidadPrestacion::classRef(), &TEntidadHorarioPrestacion::classRef(),
          &TEntidadInscripcionCuenta::classRef()}) {
        QStringList lines;
        c->getCreateSQL(lines);
        for (int section : {0, 1})
            TableDefinition::runSection(Db, Tr, lines, section,
                                        [](const std::exception &) { return true; });
        Tr.commitRetaining();
    }
}

struct Inscripto
{
    int servicio;
    int precio;
    int cuenta; // 0: the person pays
};

} // namespace

void fill(db::Database &Db, db::Transaction &Tr, unsigned Seed)
{
    alter(Db, Tr);
    std::mt19937 rng(Seed);
    auto chance = [&rng](double P) { return std::uniform_real_distribution<>(0, 1)(rng) < P; };
    QList<int> personas;
    {
        db::Statement st(Db, Tr);
        st.prepare("SELECT numero FROM Persona ORDER BY numero");
        st.execute();
        while (st.fetch())
            personas << st.value(0).toInt();
    }
    const int instructores = std::max(1, int(personas.size()) / 20);
    QList<int> precios;
    db::Statement servicio(Db, Tr);
    servicio.prepare("INSERT INTO Prestacion (numero, nombre, precio, porcentaje, instructor) "
                     "VALUES (:n, :nombre, :precio, :porcentaje, :instructor)");
    const int servicios = std::max(int(kServicios.size()), instructores);
    for (int s = 0; s < servicios; ++s) {
        precios << 80 + int(rng() % 23) * 10;
        servicio.setParameter("n", s + 1);
        servicio.setParameter("nombre", kServicios[s % kServicios.size()] +
                                            (s >= kServicios.size()
                                                 ? QStringLiteral(" %1").arg(s / kServicios.size())
                                                 : QString()));
        servicio.setParameter("precio", precios.last());
        servicio.setParameter("porcentaje", 30 + 10 * int(rng() % 3));
        servicio.setParameter("instructor", personas[s % instructores]);
        servicio.execute();
    }

    const QDate today = QDate::currentDate();
    const QDate esteMes(today.year(), today.month(), 1);
    db::Statement inscripcion(Db, Tr);
    inscripcion.prepare("INSERT INTO Inscripcion (persona, prestacion, desde, precio, "
                        "porcentaje, cuenta) VALUES (:p, :s, :d, :precio, 30, :c)");
    db::Statement movimiento(Db, Tr);
    movimiento.prepare("INSERT INTO MovimientoCuenta (numero, fecha, persona, credito, cobrado, "
                       "debito, concepto, usuario, automatico, cuenta) VALUES (NEXT VALUE FOR "
                       "scMovimientoCuenta, :f, :p, :c, :k, :d, :t, -1, :a, :cu)");
    auto mover = [&](int Persona, const QDateTime &Fecha, double Credito, double Debito,
                     const QString &Texto, const QVariant &Automatico, int Cuenta) {
        movimiento.setParameter("f", Fecha);
        movimiento.setParameter("p", Persona);
        movimiento.setParameter("c", Credito);
        movimiento.setParameter("k", Credito);
        movimiento.setParameter("d", Debito);
        movimiento.setParameter("t", Texto);
        movimiento.setParameter("a", Automatico);
        movimiento.setParameter("cu", Cuenta);
        movimiento.execute();
    };
    QHash<int, QList<Inscripto>> deCadaUno;
    for (int i = instructores; i < personas.size(); ++i) {
        const int p = personas[i];
        const int n = 1 + int(rng() % 3);
        QList<int> elegidos;
        while (elegidos.size() < n) {
            const int s = int(rng() % servicios);
            if (!elegidos.contains(s))
                elegidos << s;
        }
        for (int s : elegidos) {
            const int cuenta =
                chance(0.2) ? personas[instructores + int(rng() % (personas.size() - instructores))]
                            : 0;
            const Inscripto ins{s, precios[s], cuenta == p ? 0 : cuenta};
            deCadaUno[p] << ins;
            inscripcion.setParameter("p", p);
            inscripcion.setParameter("s", s + 1);
            inscripcion.setParameter("d", db::wallClock(esteMes.addMonths(-13), QTime(10, 0)));
            inscripcion.setParameter("precio", ins.precio);
            inscripcion.setParameter("c", ins.cuenta > 0 ? QVariant(ins.cuenta) : QVariant());
            inscripcion.execute();
        }
        // A year of fees up to last month, most of them paid by hand in their month.
        for (int m = 12; m >= 1; --m) {
            const QDate mes = esteMes.addMonths(-m);
            const QDateTime automatico = db::wallClock(mes, QTime(0, 0));
            const QDateTime computado = db::wallClock(mes, QTime(8, 0));
            int propio = 0;
            QString texto;
            for (const Inscripto &ins : deCadaUno[p]) {
                const QString linea =
                    QStringLiteral("%1(%2) $ %3.-")
                        .arg(kServicios[ins.servicio % kServicios.size()], kMeses[mes.month() - 1])
                        .arg(ins.precio);
                if (ins.cuenta > 0) {
                    mover(ins.cuenta, computado, 0, ins.precio,
                          QStringLiteral("[Débito desde cuenta asociada]\r\n") + linea, automatico,
                          p);
                    mover(p, computado, ins.precio, ins.precio,
                          QStringLiteral("[Débito en cuenta asociada]\r\n") + linea, automatico, p);
                } else {
                    propio += ins.precio;
                    texto += (texto.isEmpty() ? QString() : QStringLiteral("\n\n")) + linea;
                }
            }
            if (propio > 0)
                mover(p, computado, 0, propio, texto, automatico, p);
            if (chance(0.85))
                mover(p, db::wallClock(mes.addDays(int(rng() % 20)), QTime(18, 0)), propio, 0,
                      QStringLiteral("Pago"), QVariant(), p);
        }
        if (i % 1000 == 999)
            Tr.commitRetaining();
    }
    // The instructors' payments of the year.
    for (int i = 0; i < instructores; ++i)
        for (int m = 12; m >= 1; --m) {
            const QDate quince = esteMes.addMonths(-m).addDays(14);
            mover(personas[i], db::wallClock(quince, QTime(8, 0)), 500 + int(rng() % 2000), 0,
                  QStringLiteral("Pago del mes"), db::wallClock(quince, QTime(0, 0)), personas[i]);
        }
    // Every enrolled person computed up to last month.
    db::Statement calculo(Db, Tr);
    calculo.prepare("INSERT INTO Calculo (persona, fecha) VALUES (:p, :f)");
    for (auto it = deCadaUno.constBegin(); it != deCadaUno.constEnd(); ++it) {
        calculo.setParameter("p", it.key());
        calculo.setParameter("f", db::wallClock(esteMes.addMonths(-1), QTime(0, 0)));
        calculo.execute();
    }
    Tr.commitRetaining();
}

} // namespace bench::cuentas

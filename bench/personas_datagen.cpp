// Makes a database of persons, account movements, services, their schedules, the persons'
// enrolments, their paying accounts and a year of fees for trying the program and timing it:
//   bench-personas_datagen <file.fdb> [tipico|grande]
#include "bench/CuentasData.h"
#include "bench/PersonasData.h"
#include "bench/PrestacionesData.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

using namespace tolvana;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "uso: %s <archivo.fdb> [tipico|grande]\n", argv[0]);
        return 2;
    }
    const bool large = args.value(2) == QLatin1String("grande");
    db::ConnectionParameters p;
    p.user = "SYSDBA";
    db::Database database(args[1], p);
    if (QFile::exists(args[1]))
        database.open();
    else
        database.create();
    db::Transaction tr(database);
    tr.start();
    bench::personas::fill(database, tr,
                          large ? bench::personas::kLarge : bench::personas::kTypical);
    bench::prestaciones::fill(database, tr,
                              large ? bench::prestaciones::kLarge : bench::prestaciones::kTypical);
    bench::cuentas::fill(database, tr);
    tr.commit();
    return 0;
}

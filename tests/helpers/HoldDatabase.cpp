// A second program for the tests: it keeps a local database open through its own embedded engine,
// as another running copy of the system would, until its standard input closes. Given a statement
// too, it runs it and commits first. It says "abierta" once attached (and the statement
// committed), or the error on its standard error and exits with 1.
//   tolvana-hold-database FILE [STATEMENT]
#include "platform/db/Client.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fputs("usage: tolvana-hold-database FILE [STATEMENT]\n", stderr);
        return 2;
    }
    int result = 0;
    {
        tolvana::db::ConnectionParameters parameters;
        parameters.user = QStringLiteral("SYSDBA");
        tolvana::db::Database database(QString::fromLocal8Bit(argv[1]), parameters);
        try {
            database.open();
            if (argc == 3) {
                tolvana::db::Transaction transaction(database);
                transaction.start();
                tolvana::db::Statement::executeImmediate(database, transaction,
                                                         QString::fromLocal8Bit(argv[2]));
                transaction.commit();
            }
            std::fputs("abierta\n", stdout);
            std::fflush(stdout);
            char buffer[256];
            while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
            }
        } catch (const tolvana::db::Error &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            result = 1;
        }
    }
    tolvana::db::shutdownClient();
    return result;
}

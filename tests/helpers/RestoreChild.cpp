// A second program for the backup tests: it restores a backup into a local database with the
// backups engine, as the program's restore worker does, and says how it went on its standard
// output ("restaurada" or "fallida", exit code 0 or 1), and what it would have told the user on
// its standard error.
//   tolvana-restore-child restaurar DATABASE BACKUP
//   tolvana-restore-child pausa DATABASE BACKUP: says "entre pasos" once the current database is
//   kept aside and before the restored one is renamed over it, then waits there for good (the
//   tests end it at that point).
#include "modules/resguardos/engine/BkDataModule.h"
#include "platform/db/Client.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4 ||
        (std::strcmp(argv[1], "restaurar") != 0 && std::strcmp(argv[1], "pausa") != 0)) {
        std::fputs("usage: tolvana-restore-child restaurar|pausa DATABASE BACKUP\n", stderr);
        return 2;
    }
    bool restored = false;
    {
        tolvana::db::ConnectionParameters parameters;
        parameters.user = QStringLiteral("SYSDBA");
        TbkDataModule engine(QString::fromLocal8Bit(argv[2]), parameters);
        if (std::strcmp(argv[1], "pausa") == 0)
            engine.BetweenSwapSteps = [] {
                std::fputs("entre pasos\n", stdout);
                std::fflush(stdout);
                for (;;)
                    ::pause();
            };
        restored = engine.Restore(QString::fromLocal8Bit(argv[3]));
        if (!restored)
            std::fprintf(stderr, "%s\n", qPrintable(engine.LastErrorMessage()));
    }
    std::fputs(restored ? "restaurada\n" : "fallida\n", stdout);
    std::fflush(stdout);
    tolvana::db::shutdownClient();
    return restored ? 0 : 1;
}

// The program's start-up to an idle main window, on an empty database, with the tests' module
// files beside it (each start takes fresh copies: a library is loaded once per process), against a
// bare program of the benchmark's own that makes a Qt main window and attaches the same database.
// Prints the ratio (goal: at most 2x) and each stage's share of the program's start-up. The first
// start, which creates the modules' tables, is not measured.
#include "Ratios.h"
#include "entity/BDDataForm.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "platform/config/PreferenceStore.h"
#include "platform/db/Client.h"
#include "platform/db/Database.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowRegistry.h"
#include "shell/MainForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/stat.h>

namespace {

const QStringList kModules = {"fxalfa", "fxbeta", "fxcuentas", "fxcuentas2", "fxhijos", "fxrutas"};

QTemporaryDir *g_root = nullptr;
QString g_database;
int g_folders = 0;
QMap<QString, double> g_stageSeconds;

QString freshModuleFolder()
{
    const QString folder = g_root->path() + "/modules" + QString::number(g_folders++);
    QDir().mkpath(folder);
    for (const QString &name : kModules) {
        const QString target = folder + "/" + name + ".qpk";
        QFile::copy(QStringLiteral(TOLVANA_SHELL_FIXTURES) + "/" + name + ".qpk", target);
        ::chmod(QFile::encodeName(target).constData(), 0755);
    }
    return folder;
}

void idle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// One start of the program, with the modules of the folder; the stages timed when asked.
void startProgram(const QString &modules, bool timeStages)
{
    TEntityBroker broker;
    TEntityBroker *previous = CurrentEntityBroker();
    SetEntityBroker(&broker);
    {
        tolvana::config::PreferenceStore store(g_root->path() + "/prefs.json");
        TShellConfig config(store);
        config.saveString("DB", g_database);
        TShellDataBase dataBase;
        dataBase.setCredentialsPrompt([](TBDDataForm &form, bool) {
            form.setUsuario("SYSDBA");
            form.setContrasena("masterkey");
            return true;
        });
        TTolvanaMainForm main(&config, &dataBase, defaultShellServices());
        main.setModuleFolder(modules);
        main.setLogFolder(g_root->path() + "/");
        QElapsedTimer clock;
        QString current;
        if (timeStages)
            main.setStageHook([&](const char *stage) {
                if (!current.isEmpty())
                    g_stageSeconds[current] += clock.nsecsElapsed() / 1e9;
                current = QString::fromUtf8(stage);
                clock.restart();
            });
        main.setUpApplication(nullptr);
        clock.restart();
        current = "ventana";
        main.show();
        idle();
        if (timeStages)
            g_stageSeconds[current] += clock.nsecsElapsed() / 1e9;
        tolvana::ui::freeApplicationObjects();
    }
    SetEntityBroker(previous);
}

void startBare()
{
    tolvana::db::ConnectionParameters parameters;
    parameters.user = "SYSDBA";
    parameters.password = "masterkey";
    tolvana::db::Database database(g_database, parameters);
    database.open();
    QMainWindow window;
    window.resize(900, 600);
    window.show();
    idle();
    database.close();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    g_root = &root;
    for (const char *sub : {"data", "config", "lock"})
        QDir().mkpath(root.path() + "/" + sub);
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + "/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + "/config"));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(root.path() + "/lock"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tolvana::ui::Application::setTitle("Tolvana 1.0");
    SetModoSilencioso(true);
    SetResultadoSilencioso(mrYesToAll);

    g_database = root.path() + "/vacia.fdb";
    {
        tolvana::db::ConnectionParameters parameters;
        parameters.user = "SYSDBA";
        parameters.password = "masterkey";
        tolvana::db::Database database(g_database, parameters);
        database.create();
        database.close();
    }
    // The first start creates the modules' tables.
    startProgram(freshModuleFolder(), false);

    constexpr int rounds = 7;
    QStringList folders;
    for (int i = 0; i < 2 * rounds; ++i)
        folders << freshModuleFolder();
    int next = 0;
    auto program = [&] { startProgram(folders[next++], true); };
    bench::printRatio("start-up to an idle main window, 6 modules, against a bare window", rounds,
                      program, startBare, 2.0);

    double total = 0;
    for (double seconds : g_stageSeconds)
        total += seconds;
    std::printf("stages of the program's start-up (share of %d starts):\n", rounds);
    for (auto it = g_stageSeconds.cbegin(); it != g_stageSeconds.cend(); ++it)
        std::printf("  %-24s %5.1f%%\n", it.key().toUtf8().constData(), 100 * it.value() / total);
    tolvana::db::shutdownClient();
    return 0;
}

// The cost of the row check on a post: the same entity posts one change after another, with the
// check and without it in turn (so both see the same load), on the embedded engine and, when
// TOLVANA_TEST_FB_SERVER and TOLVANA_TEST_FB_PASSWORD name a server, on that server. Each post is
// applied and committed (retaining) as the entities do. The statement sets every column read, a
// blob with a note among them, as the persons entity's does. Prints the median of each and their
// ratio per engine.
#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace tolvana;

namespace {

// Builds a database per engine, then times posts that change the phone of one row and reduces the
// timings to medians and a ratio. main fills g_engines first, then makes the databases and
// registers two runs per engine, one that commits and one that does not. Each run finds its engine
// by key, opens its own connection and leaves its ratio in g_ratios, which main prints last. An
// iteration posts once with the check and once without, so kPosts is the number of samples on each
// side.
constexpr int kPosts = 500;

class TEntidadBancoPersona : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadBancoPersona)
public:
    explicit TEntidadBancoPersona(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSqlText(
            "SELECT numero, dni, nombre, apellido, domicilio, telefono, correo, nacimiento, notas "
            "FROM Persona ORDER BY numero");
        Query->setKeyFields("NUMERO");
        // The key is left out of the SET and the row is found by Old_numero, so a post never gives
        // the row another number.
        ABMObject->setModifySql(
            {"UPDATE Persona SET dni = :dni, nombre = :nombre, apellido = :apellido, "
             "domicilio = :domicilio, telefono=:telefono, correo = :correo, "
             "nacimiento = :nacimiento, notas = :notas WHERE numero = :Old_numero"});
    }
    static QString Clase() { return "BancoPersona"; }
    static bool Abstracta() { return false; }
};

TOLVANA_ENTITY_CLASS(TEntidadBancoPersona)

struct Engine
{
    QString name;
    db::ConnectionParameters parameters;
};
std::map<std::string, Engine> g_engines;
std::map<std::string, double> g_ratios; // by engine and run

// Sorts its own copy, so the caller's samples keep their order. With 500 samples it takes index
// 250, the upper of the two middle ones, not their mean. There must be at least one sample.
double median(std::vector<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    return static_cast<double>(samples[samples.size() / 2]);
}

// Commits and closes before returning, because the runs open the database again through
// connections of their own.
void makeDatabase(const Engine &engine)
{
    db::Database database(engine.name, engine.parameters);
    database.create();
    db::Transaction t(database);
    t.start();
    db::Statement::executeImmediate(
        database, t,
        "CREATE TABLE Persona (numero INTEGER NOT NULL PRIMARY KEY, dni INTEGER, "
        "nombre VARCHAR(30), apellido VARCHAR(30), domicilio VARCHAR(120), "
        "telefono VARCHAR(30), correo VARCHAR(60), nacimiento TIMESTAMP, notas BLOB)");
    t.commitRetaining();
    db::Statement insert(database, t);
    insert.prepare("INSERT INTO Persona VALUES (:n, :n, 'Ana', 'Pérez', 'Calle Falsa 123', '4455', "
                   "'ana@example.com', '1990-05-17 00:00:00', :notas)");
    // Numbers the rows 1 to 100, so the row 50 that the runs locate exists.
    for (int i = 1; i <= 100; ++i) {
        insert.setParameter("n", i);
        insert.setParameter(
            "notas",
            QByteArray("Prefiere los turnos de la mañana; trae certificado médico. ").repeated(3));
        insert.execute();
    }
    t.commit();
    database.close();
}

void BM_PostWithAndWithoutRowCheck(benchmark::State &state, const std::string &key, bool commit)
{
    const Engine &engine = g_engines.at(key);
    db::Database database(engine.name, engine.parameters);
    database.open();
    db::Transaction transaction(database);
    // A lock conflict fails at once instead of waiting, so no waiting time gets into the samples.
    transaction.setLockWait(db::Transaction::LockWait::NoWait);
    TEntityBroker broker;
    SetEntityBroker(&broker);
    broker.addClass(TEntidadBancoPersona::classRef());
    broker.SetDataBase(&database, &transaction);
    TDataEntity *entity = broker.getEntity("BancoPersona", etMain);
    entity->setCommitUpdates(commit);
    entity->Open();
    entity->Query->locate("NUMERO", 50);
    std::vector<qint64> with, without;
    int n = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        for (bool check : {true, false}) {
            entity->ABMObject->setRowCheck(check);
            entity->Query->edit();
            // The counter gives each post a new value: the first iteration writes 1 with the check
            // and 2 without it, the last 999 and 1000. None of them is the initial 4455, so a post
            // always has a change to apply.
            entity->Query->fieldByName("TELEFONO")->setValue(QString::number(++n));
            // Started after the edit and the assignment, so the sample covers post() alone.
            timer.start();
            entity->Query->post();
            (check ? with : without).push_back(timer.nsecsElapsed());
            if (entity->lastChangeFailed())
                state.SkipWithError(entity->lastChangeError().toStdString().c_str());
        }
    }
    const double ratio = median(with) / median(without);
    state.counters["median_with_us"] = median(with) / 1000.0;
    state.counters["median_without_us"] = median(without) / 1000.0;
    state.counters["ratio"] = ratio;
    g_ratios[key + (commit ? ", post" : ", apply without the commit")] = ratio;
    // The broker is local to this function, so the global pointer must not outlive it.
    SetEntityBroker(nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder(QDir::tempPath() + "/tolvana-bench-XXXXXX");
    // Both variables must be set before their readers start: the Firebird client takes its lock
    // directory from the first, QApplication its platform plugin from the second, which needs no
    // screen.
    qputenv("FIREBIRD_LOCK", (folder.path() + "/lock").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetModoSilencioso(true);

    db::ConnectionParameters local;
    local.user = "SYSDBA";
    g_engines["embedded"] = {folder.path() + "/local.fdb", local};
    const QString server = qEnvironmentVariable("TOLVANA_TEST_FB_SERVER");
    if (!server.isEmpty()) {
        // The server may run under another account, while a temporary folder is open to its owner
        // alone, so others are let in to create the file. The path is the local one, so the server
        // has to see the same file system.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadOther |
                                                 QFile::WriteOther | QFile::ExeOther);
        db::ConnectionParameters remote = local;
        remote.password = qEnvironmentVariable("TOLVANA_TEST_FB_PASSWORD");
        g_engines["server"] = {server + ":" + folder.path() + "/server.fdb", remote};
    }
    for (const auto &[key, engine] : g_engines) {
        makeDatabase(engine);
        for (bool commit : {true, false})
            benchmark::RegisterBenchmark(
                ("BM_PostWithAndWithoutRowCheck/" + key + (commit ? "/commit" : "/no_commit"))
                    .c_str(),
                BM_PostWithAndWithoutRowCheck, key, commit)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(kPosts);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto &[key, ratio] : g_ratios)
        std::printf("post with the row check / without it, %s: %.3f (median of %d posts each)\n",
                    key.c_str(), ratio, kPosts);
    return 0;
}

#include "entity_row_check.moc"

// Backup and restore through the backup engine against the command-line tool on the same file:
// the engine's backup against `gbak -b`, its restore (into a new file beside the database, then
// swapped in) against `gbak -c` into a new file; each the median of five alternating runs, goal at
// most 1.1x. Then a compressed backup (default level, 7z) and an encrypted one, each stage's time
// and the share of compression and encryption in the whole.
//
// The generated database is about TOLVANA_BENCH_BACKUP_MB megabytes (default 20; 80 is the size
// the goal was set for).
#include "entity/EntityTypes.h"
#include "modules/resguardos/engine/BkDataModule.h"
#include "platform/db/Client.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

using namespace tolvana;
using Clock = std::chrono::steady_clock;

namespace {

// Odd, so that the median is one of the measured runs: of five sorted times, the one at index 2.
constexpr int kRuns = 5;

// Keeps the engine's preferences in memory, so a run neither reads nor changes stored ones. The
// first argument of both methods is ignored, so equal keys from different groups would share one
// value.
class Settings : public IPrefStore
{
public:
    QHash<QString, QString> values;
    bool Save(const QString &, const QString &Key, const QString &Value) override
    {
        values[Key] = Value;
        return true;
    }
    bool Load(const QString &, const QString &Key, QString &Value) override
    {
        // A missing key leaves Value untouched and is reported by the result alone.
        if (!values.contains(Key))
            return false;
        Value = values.value(Key);
        return true;
    }
};

// gbak() passes the same user and password on its command line, so a change here has to be made
// there too.
db::ConnectionParameters parameters()
{
    db::ConnectionParameters p;
    p.user = QStringLiteral("SYSDBA");
    p.password = QStringLiteral("masterkey");
    return p;
}

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Takes its own copy, as sorting would reorder the caller's runs. It needs at least one value; for
// an even count it returns the upper of the two middle ones.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Builds the database all the measurements start from, adding rows until the file has reached the
// wanted size.
void generate(const QString &path, qint64 targetBytes)
{
    db::Database database(path, parameters());
    database.create();
    db::Transaction transaction(database);
    transaction.start();
    db::Statement::executeImmediate(
        database, transaction,
        "CREATE TABLE socios (id INTEGER NOT NULL PRIMARY KEY, nombre VARCHAR(60), "
        "apellido VARCHAR(60), alta DATE, cuota FLOAT, notas VARCHAR(200))");
    db::Statement::executeImmediate(database, transaction,
                                    "CREATE INDEX ix_socios_apellido ON socios(apellido)");
    // The table must be committed before the insert can be prepared against it.
    transaction.commit();
    transaction.start();
    db::Statement insert(database, transaction);
    insert.prepare("INSERT INTO socios VALUES (:id, :n, :a, :d, :c, :t)");
    int id = 0;
    // The size is looked at only between batches of 20000 rows, so the file can end up larger than
    // the target by what one batch adds. A target of 0 adds no rows.
    while (QFileInfo(path).size() < targetBytes) {
        for (int i = 0; i < 20000; ++i, ++id) {
            insert.setParameter("id", id);
            insert.setParameter("n", QString("Nombre %1").arg(id));
            insert.setParameter("a", QString("Apellido Muñoz %1").arg(id * 7919 % 100003));
            insert.setParameter("d", QDate(2020, 1, 1).addDays(id % 2000));
            insert.setParameter("c", id * 0.25);
            insert.setParameter("t", QString("Cuota del mes %1, pagada en efectivo por el socio %2")
                                         .arg(id % 12 + 1)
                                         .arg(id));
            insert.execute();
        }
        // The commit makes Firebird write the batch's pages to the file, whose size the loop
        // condition reads next.
        transaction.commit();
        transaction.start();
        QFileInfo(path).refresh();
    }
    transaction.commit();
    // Ends this connection before the engine and gbak open the file.
    database.close();
    std::printf("generated %d rows, %.1f MB\n", id, double(QFileInfo(path).size()) / 1e6);
}

bool gbak(const QStringList &arguments)
{
    QProcess process;
    process.start("gbak", QStringList{"-user", "SYSDBA", "-password", "masterkey"} + arguments);
    // No time limit: by default waitForFinished gives up after 30 seconds, which a large database
    // could exceed.
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void printRatio(const char *what, const std::vector<double> &ours, const std::vector<double> &tool)
{
    // The verdict uses the unrounded ratio, so 1.104 prints as 1.10x and is still NOT MET.
    const double a = median(ours), b = median(tool);
    std::printf("%-48s %8.1f ms / %8.1f ms = %5.2fx (at most 1.1x): %s\n", what, a * 1e3, b * 1e3,
                a / b, a / b <= 1.1 ? "met" : "NOT MET");
}

// A backup with its stages' times.
struct StagedRun
{
    double total = 0;
    // Seconds spent in each stage. A stage the engine did not report has no entry, except
    // bkStarting, which the timing itself begins with.
    std::map<TbkStage, double> stages;
    QString file;
};

// Runs one backup with a new engine and splits its time by stage. A failed backup is only printed,
// and its times are still returned and enter the medians.
StagedRun stagedBackup(const QString &database, Settings &settings, bool comprimir,
                       const QString &clave, int n)
{
    TbkDataModule engine(database, parameters(), &settings);
    engine.SetComprimir(comprimir);
    engine.SetClave(clave);
    // n shifts the backup's date by that many seconds. The callers pass 0 to 4, 100 to 104 and 200
    // to 204, so no two runs carry the same date.
    engine.SetFecha(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(n));
    engine.SetIdentificador("abcdefghijabcdefghijabcdefghijabcdefghij");
    StagedRun run;
    TbkStage current = bkStarting;
    Clock::time_point stageStart = Clock::now();
    // Each report closes the stage before it. With bkBackup reported at 10 ms, bkFinish at 400 and
    // the end at 420, starting gets 10, backup 390 and finish 20. The += adds up a stage that is
    // entered more than once.
    engine.OnProgress = [&](TbkStage stage) {
        run.stages[current] += seconds(stageStart);
        current = stage;
        stageStart = Clock::now();
    };
    const auto start = Clock::now();
    if (!engine.Backup())
        std::printf("backup failed\n");
    // No report follows the last stage, so its time is added here.
    run.stages[current] += seconds(stageStart);
    run.total = seconds(start);
    run.file = engine.backupFile();
    return run;
}

// Takes each stage's median over the runs separately, so the printed stages need not add up to the
// printed total. At least one run must have reported the share stage, as its median needs a value.
void printStages(const char *what, const std::vector<StagedRun> &runs, TbkStage share)
{
    // Indexed by the value of TbkStage, so the order here must follow the enum's.
    static const char *names[] = {"starting", "backup", "restore", "encrypt", "compress", "finish"};
    std::vector<double> totals;
    std::map<TbkStage, std::vector<double>> stages;
    for (const StagedRun &run : runs) {
        totals.push_back(run.total);
        for (const auto &[stage, time] : run.stages)
            stages[stage].push_back(time);
    }
    std::printf("%s: %.1f ms in all;", what, median(totals) * 1e3);
    for (const auto &[stage, times] : stages)
        std::printf(" %s %.1f ms;", names[stage], median(times) * 1e3);
    std::printf(" %s share %.0f %%\n", names[share], 100 * median(stages[share]) / median(totals));
}

} // namespace

int main(int argc, char **argv)
{
    // Holds the database, the copies and the lock files, and is deleted with them when main
    // returns.
    QTemporaryDir folder(QDir::tempPath() + "/tolvana-bench-XXXXXX");
    // Set before any database is opened. gbak inherits the environment as a child process, so it
    // uses the same lock directory as the engine.
    qputenv("FIREBIRD_LOCK", (folder.path() + "/lock").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (folder.path() + "/data").toLocal8Bit());
    QCoreApplication app(argc, argv);
    // A value that is not a number reads as 0 and gives a database without rows. The 64-bit type
    // matters in the multiplication below: 3000 megabytes are 3000000000 bytes, more than an int
    // holds.
    const qint64 megabytes = qEnvironmentVariableIsSet("TOLVANA_BENCH_BACKUP_MB")
                                 ? qEnvironmentVariableIntValue("TOLVANA_BENCH_BACKUP_MB")
                                 : 20;
    const QString database = folder.path() + "/gym.fdb";
    generate(database, megabytes * 1000 * 1000);
    Settings settings;
    settings.values["Directorio"] = folder.path() + "/copias";

    std::vector<double> ours, tool;
    QString ourFile;
    // Engine and tool take turns, so a change in the machine's load affects both sides.
    for (int i = 0; i < kRuns; ++i) {
        const StagedRun run = stagedBackup(database, settings, false, {}, i);
        ours.push_back(run.total);
        // The last backup is kept, because both restores below read that same file.
        if (i + 1 < kRuns)
            QFile::remove(run.file);
        else
            ourFile = run.file;
        const QString theirs = folder.path() + "/gbak.fbk";
        // Deleted before the clock starts, so that each run writes a new file and the deletion is
        // not timed.
        QFile::remove(theirs);
        const auto start = Clock::now();
        if (!gbak({"-b", database, theirs}))
            std::printf("gbak -b failed\n");
        tool.push_back(seconds(start));
    }
    printRatio("backup: engine / gbak -b", ours, tool);

    ours.clear();
    tool.clear();
    for (int i = 0; i < kRuns; ++i) {
        // The restore goes into the generated database's own path, so the backups measured after
        // this loop read what the engine restored.
        TbkDataModule engine(database, parameters(), &settings);
        const auto start = Clock::now();
        if (!engine.Restore(ourFile))
            std::printf("restore failed: %s\n", qPrintable(engine.LastErrorMessage()));
        ours.push_back(seconds(start));
        const QString restored = folder.path() + "/gbak.fdb";
        // gbak -c refuses to create a database over an existing file, so the previous run's has to
        // go first.
        QFile::remove(restored);
        const auto toolStart = Clock::now();
        if (!gbak({"-c", ourFile, restored}))
            std::printf("gbak -c failed\n");
        tool.push_back(seconds(toolStart));
    }
    printRatio("restore: engine / gbak -c", ours, tool);
    QFile::remove(ourFile);

    std::vector<StagedRun> compressed, encrypted;
    for (int i = 0; i < kRuns; ++i) {
        compressed.push_back(stagedBackup(database, settings, true, {}, 100 + i));
        QFile::remove(compressed.back().file);
        // Encrypted without compression, so the encryption stage works on a backup of full size
        // and its share is not mixed with that of compressing.
        encrypted.push_back(stagedBackup(database, settings, false, "clave", 200 + i));
        QFile::remove(encrypted.back().file);
    }
    printStages("compressed backup (7z, level 6)", compressed, bkCompress);
    printStages("encrypted backup", encrypted, bkEncrypt);
    // Comes after the last engine is gone and while the temporary folder still exists, since the
    // folder is removed only on return.
    db::shutdownClient();
    return 0;
}

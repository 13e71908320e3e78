// A stop asked at any stage of a backup or a restore: the operation fails, the backup file in hand
// goes (once the server's service has let go of it), and a restore leaves the database as it was.
#include "tests/resguardos/EngineFixture.h"

#include <QFileInfo>
#include <chrono>
#include <thread>

namespace tolvana::test {
namespace {

struct StageCase
{
    const char *name;
    bool comprimir;
    QString clave;
    TbkStage stopAt;
};

class Cancel : public EngineFixture
{
protected:
    // Runs `operation` on a thread of its own and asks `engine` to stop once it is in `stage` and
    // the server's service has begun writing into the backup folder (a fixed wait lets a fast
    // machine finish the backup first).
    template <typename Operation>
    bool stopWhileIn(TbkDataModule &engine, TbkStage stage, Operation operation)
    {
        bool answer = true;
        std::thread worker([&] { answer = operation(); });
        while (engine.Etapa() != stage && engine.Etapa() != bkFinish)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        while (engine.Etapa() == stage && filesIn(backupFolder()).isEmpty())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        engine.DoTerminate();
        worker.join();
        return answer;
    }
};

TEST_F(Cancel, AStoppedBackupLeavesNoFile)
{
    REQUIRE_ARCHIVER();
    const StageCase cases[] = {
        {"before the service", false, {}, bkBackup},
        {"while compressing", true, {}, bkCompress},
        {"while encrypting", false, QStringLiteral("clave"), bkEncrypt},
        {"while encrypting the archive", true, QStringLiteral("clave"), bkEncrypt},
    };
    for (const StageCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto backup = backupEngine(c.comprimir, c.clave);
        TbkDataModule *engine = backup.get();
        backup->OnProgress = [&](TbkStage stage) {
            if (stage == c.stopAt)
                engine->DoTerminate();
        };
        EXPECT_FALSE(backup->Backup());
        EXPECT_TRUE(backup->backupFile().isEmpty());
        EXPECT_TRUE(filesIn(backupFolder()).isEmpty())
            << filesIn(backupFolder()).join(' ').toStdString();
    }
}

TEST_F(Cancel, AStopWhileTheServiceWritesWaitsForItThenDeletesTheFile)
{
    addMembers(20000, 100000);
    auto backup = backupEngine(false, {});
    EXPECT_FALSE(stopWhileIn(*backup, bkBackup, [&] { return backup->Backup(); }));
    EXPECT_TRUE(filesIn(backupFolder()).isEmpty())
        << filesIn(backupFolder()).join(' ').toStdString();
}

TEST_F(Cancel, AStoppedRestoreLeavesTheDatabaseAsItWas)
{
    REQUIRE_ARCHIVER();
    addMembers(20000, 100000);
    auto backup = backupEngine(true, QStringLiteral("clave"));
    ASSERT_TRUE(backup->Backup());
    const QString file = backup->backupFile();
    exec(QStringLiteral("DELETE FROM socios WHERE id < 20"));
    const QString current = members();

    // Stops while the file is prepared never close the connection; a stop once the service runs
    // reopens it on the database as it was.
    const StageCase cases[] = {
        {"while decrypting", false, {}, bkEncrypt},
        {"while extracting", false, {}, bkCompress},
        {"before the service", false, {}, bkRestore},
    };
    for (const StageCase &c : cases) {
        SCOPED_TRACE(c.name);
        hookCalls.clear();
        auto restore = engine();
        restore->SetClave(QStringLiteral("clave"));
        TbkDataModule *engine = restore.get();
        restore->OnProgress = [&](TbkStage stage) {
            if (stage == c.stopAt)
                engine->DoTerminate();
        };
        EXPECT_FALSE(restore->Restore(file));
        const QStringList expected =
            c.stopAt == bkRestore ? QStringList{"before", "after failed"} : QStringList{};
        EXPECT_EQ(hookCalls, expected);
        EXPECT_EQ(filesIn(backupFolder()), QStringList{QFileInfo(file).fileName()});
        EXPECT_EQ(filesIn(folder()), (QStringList{"copias", "gym.fdb"}));
        EXPECT_EQ(members(), current);
    }

    SCOPED_TRACE("while the service runs");
    hookCalls.clear();
    errors.clear();
    auto restore = engine();
    restore->SetClave(QStringLiteral("clave"));
    EXPECT_FALSE(stopWhileIn(*restore, bkRestore, [&] { return restore->Restore(file); }));
    EXPECT_EQ(hookCalls, (QStringList{"before", "after failed"}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Se ha interrumpido la restauración."));
    EXPECT_EQ(filesIn(backupFolder()), QStringList{QFileInfo(file).fileName()});
    EXPECT_EQ(filesIn(folder()), (QStringList{"copias", "gym.fdb"}));
    EXPECT_EQ(members(), current);
    addMembers(1, 1); // still writable
}

} // namespace
} // namespace tolvana::test

#pragma once

// A real embedded database of members, the module's settings in memory, and engines made over
// both, with a stand-in for the program around a restore: it closes its connection before and
// opens it again after, and records what it was told.
#include "entity/EntityTypes.h"
#include "modules/resguardos/engine/Archiver.h"
#include "modules/resguardos/engine/BkDataModule.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tolvana::test {

class MemoryPrefStore : public IPrefStore
{
public:
    bool Save(const QString &Section, const QString &Key, const QString &Value) override;
    bool Load(const QString &Section, const QString &Key, QString &Value) override;
    void set(const QString &key, const QString &value) { m_values[key] = value; }

private:
    QHash<QString, QString> m_values; // by key of section "CopiaSeguridad"
};

class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An engine over the fixture's database (or the database under another name), its hooks
    // wired to the stand-in program.
    std::unique_ptr<TbkDataModule> engine() { return engine(databasePath()); }
    std::unique_ptr<TbkDataModule> engine(const QString &databaseName);
    // The same for a backup: fecha, identifier, compression and password set.
    std::unique_ptr<TbkDataModule> backupEngine(bool comprimir, const QString &clave,
                                                const QDateTime &fecha = fixedDate());
    static QDateTime fixedDate();

    // Adds `rows` members (the first ones carry Windows-1252 letters and a text blob).
    void addMembers(int rows, int firstId = 1);
    // Every member, as one text: what a restore must bring back.
    QString members();
    void exec(const QString &sql); // committed

    QString backupFolder() const { return m_folder.path() + "/copias"; }
    QString databasePath() const { return m_folder.path() + "/gym.fdb"; }
    QString folder() const { return m_folder.path(); }
    // The files in a folder, by name (hidden ones too).
    static QStringList filesIn(const QString &folder);
    static QByteArray readFile(const QString &path);
    static void writeFile(const QString &path, const QByteArray &bytes);
    static QString logText(const QString &name); // "backup.log", "restore.log"

    MemoryPrefStore settings;
    QStringList hookCalls; // "before", "after restored", "after failed"
    QStringList errors;
    QStringList informations;

    // The stand-in program's connection, let go before a restore and taken up after it.
    void open();
    void close();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<db::Database> m_database;
    std::unique_ptr<db::Transaction> m_transaction;
};

// Skips the test when the archiver is not installed (package p7zip-full).
#define REQUIRE_ARCHIVER()                                                                         \
    do {                                                                                           \
        if (tolvana::resguardos::defaultArchiver().isEmpty())                                      \
            GTEST_SKIP() << "7za is not installed (package p7zip-full)";                           \
    } while (false)

} // namespace tolvana::test

/*
 * Checks how configuration managers map names to entries of a preference store, and how they
 * report a store that cannot be written. Each test gets a store in a temporary folder of its own,
 * and several managers share it, so a value saved through one can be looked up through another or
 * directly by its full path. The failure tests break the folder in ways that also hold for root,
 * and expect a ConfigError that names the place.
 */
#include "platform/config/ConfigError.h"
#include "platform/config/PreferenceStore.h"
#include "platform/config/TRegConfigManager.h"
#include "tests/config/BrokenFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvana::config;

namespace {

// A module's settings, in a section of their own under the program's.
class CuentasConfig : public TRegConfigManager
{
public:
    using TRegConfigManager::TRegConfigManager;

protected:
    void OpenRootKey() override { openRoot("Cuentas"); }
};

// A second set of program settings beside the first.
class PruebasConfig : public TRegConfigManager
{
public:
    using TRegConfigManager::TRegConfigManager;
    QString GetConfigName() const override { return "Tolvana Pruebas"; }
};

class ConfigManagerTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    // Must stay below m_dir, since members are initialised in order of declaration and the path
    // comes from that folder. Destruction runs the other way, so the store goes before its folder
    // is removed.
    PreferenceStore m_store{m_dir.path() + "/preferencias.json"};
};

TEST_F(ConfigManagerTest, ManagersWithDifferentRootsSeeDifferentSections)
{
    TRegConfigManager shell(m_store);
    CuentasConfig cuentas(m_store);
    PruebasConfig pruebas(m_store);
    shell.saveString("DB", "principal");
    // An empty name is a value of its own, stored under the root's path with a trailing slash, and
    // must not disturb "DB".
    shell.saveString("", "raíz");
    cuentas.saveString("DB", "cuentas");

    EXPECT_EQ(shell.getString("DB"), "principal");
    EXPECT_EQ(cuentas.getString("DB"), "cuentas");
    // Nothing has been saved under this root yet, so an empty answer shows that the other two
    // sections do not leak into it.
    EXPECT_EQ(pruebas.getString("DB"), "");
    EXPECT_EQ(m_store.value("Tolvana/DB"), "principal");
    EXPECT_EQ(m_store.value("Tolvana/"), "raíz");
    EXPECT_EQ(m_store.value("Tolvana/Cuentas/DB"), "cuentas");

    pruebas.saveString("DB", "pruebas");
    EXPECT_EQ(m_store.value("Tolvana Pruebas/DB"), "pruebas");
    EXPECT_EQ(shell.getString("DB"), "principal");
}

TEST_F(ConfigManagerTest, SetToSystemRootReachesTheProgramsSettings)
{
    // This manager is gone by the end of the statement; the value outlives it because it belongs
    // to the store.
    TRegConfigManager(m_store).saveString("DB", "principal");
    CuentasConfig cuentas(m_store);
    EXPECT_EQ(cuentas.rootPath(), "Tolvana/Cuentas");
    cuentas.SetToSystemRoot();
    EXPECT_EQ(cuentas.rootPath(), "Tolvana");
    EXPECT_EQ(cuentas.getString("DB"), "principal");
}

TEST_F(ConfigManagerTest, TheInterfaceWritesTestsAndRemovesAValue)
{
    TRegConfigManager shell(m_store);
    IConfigManager &config = shell;
    config.saveString("DBDir/Directorio", "");
    // An empty value is there all the same, which getString() alone cannot tell.
    EXPECT_TRUE(config.exists("DBDir/Directorio"));
    EXPECT_TRUE(shell.valueExists("DBDir/Directorio"));
    // The trailing slash asks for the value with an empty name inside "DBDir", not for the key, so
    // a key that holds other values does not count.
    EXPECT_FALSE(config.exists("DBDir/"));
    EXPECT_TRUE(config.remove("DBDir/Directorio"));
    EXPECT_FALSE(config.exists("DBDir/Directorio"));
    // A second removal finds nothing and has to say so, which tells apart "removed" and "was not
    // there".
    EXPECT_FALSE(config.remove("DBDir/Directorio"));
}

struct Positioning
{
    QString path;
    QString key;
};

// GoogleTest finds this overload through the argument's namespace and labels a failing case with
// its path.
void PrintTo(const Positioning &p, std::ostream *os)
{
    PrintTo(p.path, os);
}

class CurrentKey : public ConfigManagerTest, public ::testing::WithParamInterface<Positioning>
{
};

TEST_P(CurrentKey, GetStringPositionsAtThePathsKey)
{
    TRegConfigManager shell(m_store);
    // The value read is of no interest; the call is made for its side effect of moving the current
    // key.
    shell.getString(GetParam().path);
    EXPECT_EQ(shell.currentKey(), GetParam().key);
}

// The key is what stands before the last slash: "a/b/c" gives "a/b", and a name without a slash
// stays at the root, written as "".
INSTANTIATE_TEST_SUITE_P(Paths, CurrentKey,
                         ::testing::Values(Positioning{"DBDir/Directorio", "DBDir"},
                                           Positioning{"DBDir/", "DBDir"},
                                           Positioning{"a/b/c", "a/b"}, Positioning{"DB", ""},
                                           Positioning{"", ""}));

TEST_F(ConfigManagerTest, SettingsThatCannotBeWrittenCannotBeOpened)
{
    // A regular file stands where the store needs a folder, so nothing can be created below it,
    // whatever the user's rights.
    QFile file(m_dir.path() + "/archivo");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    PreferenceStore unwritable(m_dir.path() + "/archivo/preferencias.json");

    TRegConfigManager shell(unwritable);
    CuentasConfig cuentas(unwritable);
    for (auto operation : {std::function<void()>([&] { shell.getString("DB"); }),
                           std::function<void()>([&] { cuentas.saveString("DB", "x"); }),
                           std::function<void()>([&] { shell.SetToSystemRoot(); })}) {
        try {
            operation();
            // Records the failure without throwing, so the remaining operations are still tried.
            ADD_FAILURE() << "opened";
        } catch (const ConfigError &e) {
            EXPECT_EQ(e.messageId(), "RS_REGISTRY_CANT_WRITE");
            EXPECT_TRUE(
                e.message().contains("No se puede escribir en la configuración del sistema"));
            EXPECT_TRUE(e.message().contains(m_dir.path() + "/archivo"));
        }
    }
}

// What saveString() accepted is written in the background; the caller learns of a failure no later
// than its flush.
TEST_F(ConfigManagerTest, AFlushTellsTheCallerWhatWasSavedCannotBeWritten)
{
    const QString folder = m_dir.path() + "/configuracion";
    PreferenceStore store(folder + "/preferencias.json");
    TRegConfigManager shell(store);
    IConfigManager &config = shell;
    config.saveString("DB", "antes");
    // This flush has to succeed before the loop: it puts the folder and the file on disk, and the
    // breakages need an existing folder to act on.
    config.flush();

    for (const tolvana::test::FolderBreakage &way : tolvana::test::folderBreakages()) {
        SCOPED_TRACE(way.label);
        // Lives for one round only, so its destructor repairs the folder even if the round is left
        // early, and the next way starts from a working one.
        tolvana::test::BrokenFolder broken(way, folder);
        if (!broken.holds())
            continue; // chmod does not stop root; the other ways do
        // Each round saves a different value, so the final check cannot be met by what an earlier
        // round wrote.
        config.saveString("DB", way.label);
        try {
            config.flush();
            ADD_FAILURE() << "flushed";
        } catch (const ConfigError &e) {
            EXPECT_EQ(e.messageId(), "RS_REGISTRY_CANT_WRITE");
            EXPECT_TRUE(e.message().contains(folder + "/preferencias.json"));
        }
        broken.repair();
        // Nothing is saved again after the repair: the value must have been kept through the
        // failed flush and be written now.
        config.flush();
        // A new store on the same path has to take the value from the file, whereas the old one
        // could answer from memory.
        EXPECT_EQ(PreferenceStore(folder + "/preferencias.json").value("Tolvana/DB"), way.label);
    }
}

TEST_F(ConfigManagerTest, TheDefaultManagerUsesTheSharedStore)
{
    TRegConfigManager shell;
    // Comparing addresses shows it is the very same store, not another with equal contents.
    EXPECT_EQ(&shell.store(), &PreferenceStore::shared());
    EXPECT_EQ(shell.GetConfigName(), "Tolvana");
}

} // namespace

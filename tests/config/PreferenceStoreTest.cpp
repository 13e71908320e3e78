/*
 * Tests a store of text values held at slash-separated paths and kept in one JSON file that
 * several programs may share. Changes are made in the store's memory and reach the file later, at
 * a flush at the latest, so a second store over the same file plays another program that sees only
 * what was written. The tests go from single paths and names through competing stores and threads
 * to damaged files, which are kept under another name, and folders that refuse writes, where
 * accepted changes stay pending and the failure comes out as a ConfigError.
 */
#include "platform/config/PreferenceStore.h"

#include "platform/config/ConfigError.h"
#include "platform/config/InvalidPathError.h"
#include "platform/config/KeyName.h"
#include "tests/config/BrokenFolder.h"
#include "tests/config/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace tolvana::config;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folder first, because the fixture starts without it and some tests need a file
// there before any store has run.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The mask drops the file type bits, so the result compares directly with a mode such as 0600.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

class StoreTest : public ::testing::Test
{
protected:
    // In a folder that does not exist yet: the store creates it.
    QString file() const { return m_dir.path() + "/tolvana/preferencias.json"; }
    // Finds the damaged files that a store has set aside. Their names end in a part the tests do
    // not predict, hence the pattern.
    QStringList keptAside() const
    {
        return QDir(m_dir.path() + "/tolvana")
            .entryList({"preferencias.json.corrupt-*"}, QDir::Files);
    }

    QTemporaryDir m_dir;
};

// ---- one value at each kind of path

const QString kEscapedBase = "Bases/" + escapeKeyName("host:/srv/db.fdb") + "/Usuario";

// What follows the last slash names the value and what precedes it the key. So "DBDir/" is the
// unnamed value of the key DBDir, "" is the unnamed value of the root, and "DB" is a named value
// at the root. This list must stay below kEscapedBase, since constants in a file are initialised
// in order.
const QStringList kPaths = {"DB", "DBDir/Directorio", "DBDir/", "", kEscapedBase};

class StorePath : public StoreTest, public ::testing::WithParamInterface<QString>
{
};

TEST_P(StorePath, WritesReadsAndRemovesWithoutTouchingThePathsBesideIt)
{
    const QString path = GetParam();
    PreferenceStore store(file());
    const QString value = "valor de «" + path + "»";
    store.setValue(path, value);
    EXPECT_EQ(store.value(path), value);
    EXPECT_TRUE(store.exists(path));
    // Only one path is set in a fresh store, so a value showing up at another one means that two
    // paths were taken for the same.
    for (const QString &other : kPaths) {
        if (other == path)
            continue;
        EXPECT_FALSE(store.exists(other)) << qPrintable(other);
        EXPECT_EQ(store.value(other), "") << qPrintable(other);
    }

    EXPECT_TRUE(store.remove(path));
    EXPECT_FALSE(store.exists(path));
    EXPECT_EQ(store.value(path), "");
    // Removing what is no longer there is not an error: it returns false.
    EXPECT_FALSE(store.remove(path));
}

TEST_P(StorePath, SurvivesANewStoreOverTheFile)
{
    const QString path = GetParam();
    {
        // The scope ends this store without a flush, so the value must be in the file by the time
        // its destructor returns.
        PreferenceStore store(file());
        store.setValue(path, "guardado");
    }
    PreferenceStore reopened(file());
    EXPECT_EQ(reopened.value(path), "guardado");
}

INSTANTIATE_TEST_SUITE_P(Paths, StorePath, ::testing::ValuesIn(kPaths));

TEST_F(StoreTest, AnEscapedNameIsOneKey)
{
    PreferenceStore store(file());
    // Without the escape, the slashes in the name would split it into the keys "host:", "srv" and
    // "db.fdb", one inside the other.
    store.setValue(kEscapedBase, "x");
    const QStringList keys = store.subkeyNames("Bases");
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(unescapeKeyName(keys.first()), "host:/srv/db.fdb");
}

TEST_F(StoreTest, AnEmptyValueStillExists)
{
    PreferenceStore store(file());
    store.setValue("DBDir/", "");
    // value() gives "" for an empty value and for a missing one alike, so only exists() can tell
    // them apart.
    EXPECT_TRUE(store.exists("DBDir/"));
    EXPECT_FALSE(store.exists("DBDir/Directorio"));
}

// ---- paths with an empty key name

class InvalidPath : public StoreTest, public ::testing::WithParamInterface<QString>
{
};

// One trailing slash is allowed, as it names the unnamed value of a key. In "a//" an empty key
// name stands between the two slashes, and "/a" begins with one.
TEST_P(InvalidPath, IsRefusedNamingThePath)
{
    const QString path = GetParam();
    PreferenceStore store(file());
    const auto expectRefused = [&](auto operation) {
        try {
            operation();
            ADD_FAILURE() << "accepted " << qPrintable(path);
        } catch (const InvalidPathError &e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_TRUE(e.message().contains(path));
        }
    };
    expectRefused([&] { store.setValue(path, "x"); });
    expectRefused([&] { store.value(path); });
    expectRefused([&] { store.exists(path); });
    expectRefused([&] { store.remove(path); });
    expectRefused([&] { store.keyExists(path); });
    expectRefused([&] { store.subkeyNames(path); });
    // The empty path means the root and is accepted. The empty list also shows that the refused
    // setValue left no key behind.
    EXPECT_TRUE(store.subkeyNames("").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Paths, InvalidPath, ::testing::Values("a//b", "/a", "/", "//", "a//"));

// ---- names

TEST_F(StoreTest, NamesMatchWithoutCaseAndKeepTheirFirstCase)
{
    {
        PreferenceStore store(file());
        store.setValue("DBDir/Directorio", "1");
        // The names match despite their case, so this replaces the first value rather than adding
        // a second one, and the spelling "DBDir/Directorio" stays for the listings below.
        store.setValue("dbdir/DIRECTORIO", "2");
        EXPECT_EQ(store.value("DBDIR/directorio"), "2");
        EXPECT_TRUE(store.keyExists("dBdIr"));
    }
    PreferenceStore reopened(file());
    EXPECT_EQ(reopened.subkeyNames(""), QStringList{"DBDir"});
    EXPECT_EQ(reopened.valueNames("DBDir"), QStringList{"Directorio"});
    EXPECT_EQ(reopened.value("DBDir/Directorio"), "2");
}

TEST_F(StoreTest, ListsAndRemovesKeys)
{
    PreferenceStore store(file());
    // "Bases b" and "b c" sort between a key and its subkeys: removal must not stop at them.
    const QStringList paths = {"Bases/v",     "Bases/a/x", "Bases/b/y",
                               "Bases/b/c/z", "Bases b/w", "Bases/b c/w"};
    for (const QString &path : paths)
        store.setValue(path, path);

    EXPECT_EQ(store.subkeyNames(""), QStringList({"Bases", "Bases b"}));
    // Only direct subkeys are listed, so "b/c" does not appear, and a trailing slash on the key
    // makes no difference.
    EXPECT_EQ(store.subkeyNames("Bases/"), QStringList({"a", "b", "b c"}));
    EXPECT_EQ(store.valueNames("Bases"), QStringList{"v"});
    EXPECT_TRUE(store.keyExists("Bases/b/c"));
    EXPECT_TRUE(store.keyExists(""));

    // Takes the key's own value y and its subkey c. A space (0x20) sorts before a slash (0x2F), so
    // "Bases/b c" falls between "Bases/b" and "Bases/b/c": a removal that ended at the first name
    // outside the key would leave c behind.
    EXPECT_TRUE(store.removeKey("Bases/b"));
    EXPECT_FALSE(store.removeKey("Bases/b"));
    EXPECT_FALSE(store.keyExists("Bases/b"));
    EXPECT_FALSE(store.keyExists("Bases/b/c"));
    EXPECT_EQ(store.value("Bases/a/x"), "Bases/a/x");
    EXPECT_EQ(store.value("Bases b/w"), "Bases b/w");
    EXPECT_EQ(store.value("Bases/b c/w"), "Bases/b c/w");
    store.flush();

    PreferenceStore reopened(file());
    EXPECT_EQ(reopened.subkeyNames("Bases"), QStringList({"a", "b c"}));
}

TEST_F(StoreTest, AnyTextRoundTripsThroughTheFile)
{
    // Names and values with line breaks, quotes, equals signs, comment marks, backslashes, spaces
    // at the edges and a character that takes two UTF-16 units. The empty name stands for the
    // unnamed value of the key Texto.
    const QList<std::pair<QString, QString>> values = {
        {"", "valor por omisión"},
        {"vacío", ""},
        {"líneas", "uno\ndos\r\ntres\n"},
        {"comillas \"y\" 'más'", "\"dobles\" y 'simples'"},
        {"a=b", "x=y=z"},
        {"acentos", "Ñandú € ü 💪"},
        {"espacios", "  al borde\t "},
        {"sección", "[x]\n#no es un comentario\n;tampoco"},
        {"barra\\inversa", "C:\\Datos\\"},
    };
    {
        PreferenceStore store(file());
        for (const auto &[name, value] : values)
            store.setValue("Texto/" + name, value);
    }
    EXPECT_EQ(modeOf(file()), 0600u);

    PreferenceStore reopened(file());
    // The count shows that no two names were merged and that none was added.
    EXPECT_EQ(reopened.valueNames("Texto").size(), values.size());
    for (const auto &[name, value] : values) {
        // Needed beside the value check: a lost empty value would still read as "".
        EXPECT_TRUE(reopened.exists("Texto/" + name)) << qPrintable(name);
        EXPECT_EQ(reopened.value("Texto/" + name), value) << qPrintable(name);
    }
}

// ---- several programs on one file

// Each store stands for a program of its own: its own copy of the file and its own lock handle.
TEST_F(StoreTest, ProgramsWritingDifferentValuesKeepEachOthers)
{
    {
        PreferenceStore seed(file());
        seed.setValue("Comun/borrar", "x");
        seed.setValue("Comun/queda", "y");
    }
    // Both stores load the file before either changes it. The copy in second therefore lacks
    // Primero/clave and still holds Comun/borrar, and writing that copy out whole would undo what
    // first did. Each store must bring only its own changes to what the file holds at that moment.
    PreferenceStore first(file());
    PreferenceStore second(file());
    first.setValue("Primero/clave", "1");
    EXPECT_TRUE(first.remove("Comun/borrar"));
    second.setValue("Segundo/clave", "2");
    second.flush();
    // first picks up the other program's write and keeps its own pending changes.
    EXPECT_EQ(first.value("Segundo/clave"), "2");
    EXPECT_EQ(first.value("Primero/clave"), "1");
    EXPECT_FALSE(first.exists("Comun/borrar"));
    first.flush();

    PreferenceStore third(file());
    EXPECT_EQ(third.value("Primero/clave"), "1");
    EXPECT_EQ(third.value("Segundo/clave"), "2");
    EXPECT_EQ(third.value("Comun/queda"), "y");
    EXPECT_FALSE(third.exists("Comun/borrar"));
}

// Every start writes the connection's settings again as they stand: the file is not rewritten
// for that (a write replaces the file, so its inode tells), and a change still is.
TEST_F(StoreTest, AValueWrittenAgainAsItStandsLeavesTheFileAlone)
{
    const auto inode = [this] {
        struct stat st
        {
        };
        ::stat(QFile::encodeName(file()).constData(), &st);
        return st.st_ino;
    };
    {
        PreferenceStore seed(file());
        seed.setValue("DB", "tolvana");
        seed.setValue("DBDir/Directorio", "");
    }
    const auto before = inode();
    PreferenceStore store(file());
    store.setValue("DB", "tolvana");
    // Another case and an empty value over an empty one still count as no change, and the stored
    // spelling stays.
    store.setValue("dbdir/directorio", "");
    store.flush();
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(store.valueNames("DBDir"), QStringList{"Directorio"});

    store.setValue("DB", "otra");
    // A new empty value is a change, though value() gave "" before as well: comparing values alone
    // would drop this write.
    store.setValue("DBDir/Nuevo", "");
    store.flush();
    EXPECT_NE(inode(), before);
    PreferenceStore reader(file());
    EXPECT_EQ(reader.value("DB"), "otra");
    EXPECT_TRUE(reader.exists("DBDir/Nuevo"));
}

TEST_F(StoreTest, ConcurrentReadersNeverSeeAPartialValue)
{
    // Each text is one letter repeated 4000 times, so a read that mixes the two or comes up short
    // equals neither.
    const QString a(4000, u'a');
    const QString b(4000, u'b');
    PreferenceStore store(file());
    store.setValue("Hilo/fijo", "fijo");
    store.setValue("Hilo/valor", a);
    store.flush();
    // Readers of a second store see the values only through the file.
    PreferenceStore other(file());

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    // Two readers share the writer's store and compete for its memory, while the other two reach
    // the values through the file.
    for (PreferenceStore *reader : {&store, &store, &other, &other})
        readers.emplace_back([&, reader] {
            while (!done) {
                const QString v = reader->value("Hilo/valor");
                if ((v != a && v != b) || reader->value("Hilo/fijo") != "fijo")
                    ++bad;
            }
        });
    // Odd rounds write a and even ones b. The flushes come at i = 0, 20 and so on up to 380, so
    // the file is replaced again and again while the other store reads it.
    for (int i = 0; i < 400; ++i) {
        store.setValue("Hilo/valor", i % 2 ? a : b);
        if (i % 20 == 0)
            store.flush();
    }
    // Must come before the joins, because the readers loop until it is set.
    done = true;
    for (auto &r : readers)
        r.join();
    EXPECT_EQ(bad, 0);
}

// ---- damaged files

struct Damage
{
    const char *label;
    QByteArray content;
};

void PrintTo(const Damage &damage, std::ostream *os)
{
    *os << damage.label;
}

class CorruptFile : public StoreTest, public ::testing::WithParamInterface<Damage>
{
};

TEST_P(CorruptFile, IsKeptAsideAndTheStoreStartsEmpty)
{
    const QByteArray content = GetParam().content;
    writeAll(file(), content);
    // Installed before the store is made, so that a report given while it opens is caught too.
    tolvana::test::LogCapture log;
    PreferenceStore store(file());

    EXPECT_TRUE(store.subkeyNames("").isEmpty());
    EXPECT_TRUE(store.valueNames("").isEmpty());
    ASSERT_EQ(keptAside().size(), 1);
    const QString aside = m_dir.path() + "/tolvana/" + keptAside().first();
    EXPECT_EQ(readAll(aside), content);
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().contains(file()));

    store.setValue("nuevo", "1");
    store.flush();
    EXPECT_EQ(PreferenceStore(file()).value("nuevo"), "1");
    // The file is sound again after the flush, so nothing more is set aside and the first copy
    // keeps its bytes.
    EXPECT_EQ(keptAside().size(), 1);
    EXPECT_EQ(readAll(aside), content);
}

// Being valid JSON is not enough: the list, the number as a value and the empty key name all
// parse, yet the file is refused whole. An empty file counts as damaged too, unlike a missing one.
INSTANTIATE_TEST_SUITE_P(Contents, CorruptFile,
                         ::testing::Values(Damage{"texto", "no es json"}, Damage{"vacio", ""},
                                           Damage{"lista", "[1, 2]"},
                                           Damage{"numero", R"({"keys": {"a": {"v": 5}}})"},
                                           Damage{"clave_vacia", R"({"keys": {"a//b": {}}})"},
                                           Damage{"cortado", R"({"keys": {"a": {"v": "cort)"}));

TEST_F(StoreTest, AFileDamagedWhileRunningIsKeptAsideAtTheNextWrite)
{
    PreferenceStore store(file());
    store.setValue("antes", "1");
    store.flush();
    writeAll(file(), "basura");
    tolvana::test::LogCapture log;

    EXPECT_EQ(store.value("antes"), "1");
    store.setValue("despues", "2");
    // This flush meets the damaged file, sets it aside and writes all that the store holds:
    // "antes" comes back from memory although only "despues" had changed.
    store.flush();

    EXPECT_EQ(keptAside().size(), 1);
    EXPECT_EQ(log.messages().size(), 1);
    PreferenceStore reopened(file());
    EXPECT_EQ(reopened.value("antes"), "1");
    EXPECT_EQ(reopened.value("despues"), "2");
}

// ---- where the file cannot be written

TEST_F(StoreTest, AFolderThatCannotBeMadeIsReportedAndWritesStayPending)
{
    writeAll(m_dir.path() + "/archivo", "no soy una carpeta");
    tolvana::test::LogCapture log;
    PreferenceStore store(m_dir.path() + "/archivo/preferencias.json");

    const auto expectCantWrite = [](auto operation) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const ConfigError &e) {
            EXPECT_EQ(e.messageId(), "RS_REGISTRY_CANT_WRITE");
            EXPECT_TRUE(
                e.message().startsWith("No se puede escribir en la configuración del sistema"));
        }
    };
    expectCantWrite([&] { store.ensureWritable(); });
    // The failed check above does not make the store refuse changes: this one is taken into
    // memory, the flush reports that it cannot be written, and it can still be read afterwards.
    store.setValue("a", "1");
    expectCantWrite([&] { store.flush(); });
    EXPECT_EQ(store.value("a"), "1");
}

// ---- a folder that stops taking writes after the store opened

void expectCantWrite(const std::function<void()> &operation, const char *what)
{
    try {
        operation();
        ADD_FAILURE() << what << ": no error";
    } catch (const ConfigError &e) {
        EXPECT_EQ(e.messageId(), "RS_REGISTRY_CANT_WRITE") << what;
    }
}

class BrokenDisk : public StoreTest,
                   public ::testing::WithParamInterface<tolvana::test::FolderBreakage>
{
protected:
    QString folder() const { return m_dir.path() + "/tolvana"; }
};

TEST_P(BrokenDisk, AWriteThatCannotReachTheFileFailsAtTheFlushAndLaterWritesAtOnce)
{
    PreferenceStore store(file());
    store.setValue("antes", "1");
    // Puts "antes" in the file while the folder still works, so the reopened store can show at the
    // end that it outlived the failures.
    store.flush();
    tolvana::test::BrokenFolder broken(GetParam(), folder());
    if (!broken.holds())
        GTEST_SKIP() << "this process writes through it (root); the other ways stand in";

    store.setValue("DB", "gym"); // no failure known yet: it waits for the writer
    expectCantWrite([&] { store.flush(); }, "flush");
    // The failed flush is remembered, so from here on each change is refused on the spot instead
    // of being queued. A refused change must leave no trace in memory either, as the exists()
    // check after these calls shows.
    expectCantWrite([&] { store.setValue("despues", "2"); }, "setValue");
    expectCantWrite([&] { store.remove("antes"); }, "remove");
    expectCantWrite([&] { store.removeKey("DB"); }, "removeKey");
    EXPECT_FALSE(store.exists("despues"));

    broken.repair();
    store.flush(); // what was accepted is written after all
    // The successful flush ends the refusals, so the same change that threw above is now accepted.
    store.setValue("despues", "2");
    store.flush();
    PreferenceStore reopened(file());
    // This value and DB are still there because the refused remove and removeKey changed nothing.
    EXPECT_EQ(reopened.value("antes"), "1");
    EXPECT_EQ(reopened.value("DB"), "gym");
    EXPECT_EQ(reopened.value("despues"), "2");
}

TEST_P(BrokenDisk, EveryChangeLostAtExitIsLoggedByItsPathAndNeverByItsValue)
{
    const QStringList secrets = {"usuario-cifrado", "clave-cifrada", "clave-cifrada-nueva"};
    tolvana::test::LogCapture log;
    // Declared outside the scope of the store so that the breakage outlasts it: the store's
    // destructor must meet a folder it cannot write to.
    std::optional<tolvana::test::BrokenFolder> broken;
    {
        PreferenceStore store(file());
        store.setValue("Comun/queda", "x");
        store.flush();
        // As after the application object has gone: what follows waits for a flush.
        store.stopBackgroundWrites();
        store.setValue("DBDir/gym/DBuser", secrets[0]);
        store.setValue("DBDir/gym/DBuser2", secrets[1]);
        // A second change to a path that is already pending. Neither the value it replaces nor the
        // new one may appear in the log.
        store.setValue("DBDir/gym/DBuser2", secrets[2]);
        EXPECT_TRUE(store.remove("Comun/queda"));
        broken.emplace(GetParam(), folder());
        if (!broken->holds())
            GTEST_SKIP() << "this process writes through it (root); the other ways stand in";
        // A failure already logged must not silence the losses at exit.
        expectCantWrite([&] { store.flush(); }, "flush");
    } // destroyed while the folder is still broken
    broken.reset();
    // Read only after the store is gone, since the losses are reported while it is destroyed.
    const QStringList messages = log.messages();
    // The marks around the path matter: a bare "DBDir/gym/DBuser" would also be found inside
    // "DBDir/gym/DBuser2" and hide a missing report.
    for (const QString path : {"DBDir/gym/DBuser", "DBDir/gym/DBuser2", "Comun/queda"})
        EXPECT_TRUE(std::any_of(messages.cbegin(), messages.cend(),
                                [&](const QString &m) { return m.contains("«" + path + "»"); }))
            << qPrintable(path) << " not logged in " << qPrintable(messages.join("\n"));
    for (const QString &secret : secrets)
        EXPECT_FALSE(messages.join("\n").contains(secret)) << qPrintable(secret);
}

INSTANTIATE_TEST_SUITE_P(Ways, BrokenDisk, ::testing::ValuesIn(tolvana::test::folderBreakages()),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(StoreTest, SharedStoreIsOnePerFileAndDefaultsToTheUsersConfigFolder)
{
    // Comparing addresses shows that both calls give the same object, not two stores with equal
    // content.
    EXPECT_EQ(&PreferenceStore::shared(file()), &PreferenceStore::shared(file()));
    EXPECT_NE(&PreferenceStore::shared(file()), &PreferenceStore::shared());
    EXPECT_EQ(PreferenceStore::shared().filePath(),
              tolvana::test::TestEnvironment::instance()->configHome() +
                  "/tolvana/preferencias.json");
}

} // namespace

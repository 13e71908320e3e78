// The connection module against real embedded databases (and the tests' own Firebird server for the
// login paths): creation, reconnection, switching, the stored credentials, bad input, the regional
// settings and the date literals. Message boxes answer through the silent mode; the credentials
// dialog is answered by the test as a user would fill it.
#include "entity/EntityDataBase.h"

#include "entity/BDDataForm.h"
#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "platform/config/InstallationSettings.h"
#include "platform/config/KeyName.h"
#include "platform/config/PreferenceStore.h"
#include "platform/config/TRegConfigManager.h"
#include "platform/crypto/StringCipher.h"
#include "platform/data/FormatSettings.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Application.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

// Tables that refer to each other across sections: the account's second section needs the
// holder's table, which the holder's first section makes, and the account class registers first.
class TEntidadConexCuenta : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadConexCuenta)
public:
    using TDataEntity::TDataEntity;
    static QString Clase() { return QStringLiteral("ConexCuenta"); }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List)
    {
        // An empty entry ends a section. The foreign key is in the second section because it needs
        // CONEX_TITULAR, which another class makes.
        List << "CREATE TABLE CONEX_CUENTA (NUMERO INTEGER NOT NULL PRIMARY KEY, TITULAR INTEGER);"
             << ""
             << "ALTER TABLE CONEX_CUENTA ADD CONSTRAINT FK_CONEX_CUENTA"
             << "  FOREIGN KEY (TITULAR) REFERENCES CONEX_TITULAR (NUMERO);";
    }
};

class TEntidadConexTitular : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadConexTitular)
public:
    using TDataEntity::TDataEntity;
    static QString Clase() { return QStringLiteral("ConexTitular"); }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List)
    {
        // Entries are lines, not statements: the first three form one CREATE TABLE, and the
        // semicolon ends it.
        List << "CREATE TABLE CONEX_TITULAR ("
             << "NUMERO INTEGER NOT NULL PRIMARY KEY,"
             << "NOMBRE VARCHAR(40));"
             << ""
             << "CREATE INDEX IX_CONEX_TITULAR ON CONEX_TITULAR (NOMBRE);";
    }
};

class TEntidadConexRotaPrimera : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadConexRotaPrimera)
public:
    using TDataEntity::TDataEntity;
    static QString Clase() { return QStringLiteral("ConexRotaPrimera"); }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List)
    {
        // INTEGR is not a type the engine knows, so this class fails in its first section, before
        // it has any table.
        List << "CREATE TABLE CONEX_ROTA (NUMERO INTEGR);";
    }
};

class TEntidadConexRotaSegunda : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadConexRotaSegunda)
public:
    using TDataEntity::TDataEntity;
    static QString Clase() { return QStringLiteral("ConexRotaSegunda"); }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List)
    {
        // The first section works. In the second, the index IX_ROTA2 is valid but the next one
        // names a table that does not exist, so the tests can check that the valid half of a
        // failed section is undone too.
        List << "CREATE TABLE CONEX_ROTA2 (NUMERO INTEGER);"
             << ""
             << "CREATE INDEX IX_ROTA2 ON CONEX_ROTA2 (NUMERO);"
             << "CREATE INDEX IX_ROTA2_B ON NO_EXISTE (X);";
    }
};

TOLVANA_ENTITY_CLASS(TEntidadConexCuenta)
TOLVANA_ENTITY_CLASS(TEntidadConexTitular)
TOLVANA_ENTITY_CLASS(TEntidadConexRotaPrimera)
TOLVANA_ENTITY_CLASS(TEntidadConexRotaSegunda)

namespace {

using namespace tolvana;
using config::PreferenceStore;
using config::TRegConfigManager;
using data::formatSettings;
using data::FormatValues;
using test::TestEnvironment;

// These texts must match the module's messages letter for letter, since several tests compare the
// complete list of messages.
const QString kCreate = QStringLiteral("No se encuentra la base de datos. ¿Desea crearla?");
const QString kCantRun =
    QStringLiteral("El sistema no puede funcionar sin conexión a la base de datos.");
const QString kOther = QStringLiteral("¿Desea especificar otra base de datos?");
const QString kBadLogin =
    QStringLiteral("El usuario o contraseña no son válidos para conectar a la base de datos.");
// The cause of the error follows the colon, so tests use this text as a prefix.
const QString kCreateError = QStringLiteral("Error al crear la base de datos: ");
const QString kInUse = QStringLiteral("La base de datos está siendo usada por otro programa; "
                                      "ciérrela allí o use un servidor Firebird (servidor:ruta)");

// A connection module whose attempts can be counted, and whose access test answers from a queue
// (1 yes, 0 no, -1 throws, 2 asks for the credentials again and says no; cancelled, it throws).
// `failures` are reported by the next attempts before the real attach: only for a status no test
// can make the engine report.
class TestDataBase : public TEntityDataBase
{
public:
    int notFound = 0;
    int attempts = 0;
    std::deque<db::DatabaseError> failures;
    QList<int> access;

    // Only counts the call. Tests use the count to tell a missing file, which may be created, from
    // other failures to connect.
    void DataBaseNotFound() override { ++notFound; }
    bool CheckUserAccess() override
    {
        // An empty queue grants access, so a test that is not about access has nothing to set.
        const int answer = access.isEmpty() ? 1 : access.takeFirst();
        // The credentials are asked for only when the answer is 2. If they are given, nothing is
        // thrown and the result is still no, because 2 is not 1; the module then has to try again
        // with the new pair.
        if (answer < 0 || (answer == 2 && !GetDBData(false)))
            throw EEntityException(QStringLiteral("sin acceso"));
        return answer == 1;
    }

protected:
    void openConnection() override
    {
        // Counted before anything can fail, so failed attempts are included.
        ++attempts;
        if (!failures.empty()) {
            // Copied before the pop, because a reference into the queue would be left dangling by
            // it.
            const db::DatabaseError e = failures.front();
            failures.pop_front();
            throw e;
        }
        TEntityDataBase::openConnection();
    }
};

// What the user types into the credentials dialog; `confirm` false cancels it.
struct Reply
{
    bool confirm = true;
    QString user;
    QString password;
    // When false, the module must not keep the pair in the settings, and must remove one that is
    // already there.
    bool remember = true;
    QString database;
};

Reply typed(const QString &user, const QString &password, bool remember = true,
            const QString &database = {})
{
    return Reply{true, user, password, remember, database};
}

// Also the answer when a test has queued no reply, so an unexpected prompt ends the attempt and
// does not wait for input.
const Reply cancelled{false, {}, {}, false, {}};

// What the dialog looked like when it was shown.
struct Prompt
{
    // Whether the user was asked for a database name as well as for user and password.
    bool askDatabase;
    QString shownDatabase;
    // True when user, password and the remember mark were all empty as the dialog came up, so
    // nothing from an earlier use was left in it.
    bool cleared;
    bool sharedForm;
};

QString keyPhrase()
{
    // Read from the installation's settings on each call. The module has to use the same phrase,
    // which lets the tests write pairs the module can read and read those the module has stored.
    return config::InstallationSettings().credentialsKeyPhrase();
}

QString encipher(const QString &plain)
{
    return crypto::StringCipher::encryptString(keyPhrase(), plain);
}

QString decipher(const QString &stored)
{
    return crypto::StringCipher::decryptString(keyPhrase(), stored);
}

QVariant scalar(TEntityDataBase &module, const QString &sql)
{
    // Runs in the module's own transaction, so it also sees work that is not committed yet. A test
    // that wants to know what lasts has to commit first. Without a row the result is an invalid
    // value, which converts to 0.
    db::Statement st(*module.MainDatabase(), *module.MainTransaction());
    st.prepare(sql);
    st.execute();
    return st.fetch() ? st.value(0) : QVariant();
}

void createDatabaseFile(const QString &path)
{
    db::ConnectionParameters parameters;
    parameters.user = QStringLiteral("SYSDBA");
    db::Database database(path, parameters);
    database.create();
    // Closed again so that the module, or another program, can open the file.
    database.close();
}

class ConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::make_unique<QTemporaryDir>(TestEnvironment::instance()->root() +
                                                 "/conexion-XXXXXX");
        ASSERT_TRUE(folder->isValid());
        // Just the path: the folder itself is not made here. Tests that put a file in it create it
        // first, and the others leave that to the module.
        databases = folder->path() + "/bases";
        newStore();
        broker = std::make_unique<TEntityBroker>();
        // The broker is global, so TearDown takes it out again before the object is destroyed.
        SetEntityBroker(broker.get());
        // The formats are shared by the whole process and the module changes them when it reads
        // its configuration, so they are saved here and put back at the end.
        savedFormats = formatSettings().values();
        savedFollow = formatSettings().followsSystemSettings();
        SetModoSilencioso(true);
        SetRespuestaSilenciosa([this](const QString &msg, TMsgDlgType, TMsgDlgButtons buttons) {
            messages << msg;
            // A message without a No button is a plain notice: it gets OK and uses up no queued
            // answer. A question takes the next answer, or No when none is left, so an unexpected
            // question declines.
            if (!(buttons & mbNo))
                return int(mrOk);
            return answers.isEmpty() ? int(mrNo) : answers.takeFirst();
        });
    }

    void TearDown() override
    {
        // The module goes first, while its configuration, the broker and the answerer, which
        // writes to this fixture, still exist.
        module.reset();
        SetRespuestaSilenciosa({});
        SetModoSilencioso(false);
        SetEntityBroker(nullptr);
        broker.reset();
        formatSettings().setValues(savedFormats);
        formatSettings().setFollowSystemSettings(savedFollow);
        endTermination();
        // The configuration is built on a reference to the store, so it is released before the
        // store.
        configuration.reset();
        store.reset();
        folder.reset();
    }

public:
    // A fresh settings file whose databases folder is the test's.
    void newStore()
    {
        // The old configuration refers to the old store and must go first. Each store gets a new
        // number in its file name, so values from an earlier row of a test cannot show up in the
        // next.
        configuration.reset();
        store = std::make_unique<PreferenceStore>(
            folder->path() + QStringLiteral("/preferencias-%1.json").arg(++stores));
        configuration = std::make_unique<TRegConfigManager>(*store);
        configuration->saveString("DBDir/Directorio", databases);
    }

    // A termination request queues a quit for the event loop: it must not reach the next test.
    static void endTermination()
    {
        // The flag is process-wide. Left set, it would make the next row of a table look as if it
        // had asked for the end.
        ui::Application::setTerminating(false);
        // Removes every call queued on the application object, not just the quit, so a test must
        // not rely on such a call after this point.
        QCoreApplication::removePostedEvents(qApp, QEvent::MetaCall);
    }

    TestDataBase &makeModule()
    {
        // Replaces and destroys the previous module, so a reference returned earlier is dead after
        // this call.
        module = std::make_unique<TestDataBase>();
        // Stands in for the user. It first records how the form looks and only then fills it in,
        // so the record shows what the module prepared.
        module->setCredentialsPrompt([this](TBDDataForm &form, bool askDatabase) {
            prompts.append(
                {askDatabase, form.baseDatos(),
                 form.usuario().isEmpty() && form.contrasena().isEmpty() && !form.recordar(),
                 &form == BDDataForm()});
            const Reply reply = replies.isEmpty() ? cancelled : replies.takeFirst();
            if (!reply.confirm)
                return false;
            // The name is filled in only when it was asked for; otherwise the module goes on with
            // the database it already has.
            if (askDatabase)
                form.setBaseDatos(reply.database);
            form.setUsuario(reply.user);
            form.setContrasena(reply.password);
            form.setRecordar(reply.remember);
            return true;
        });
        return *module;
    }

    void storeCredentials(const QString &database, const QString &user, const QString &password)
    {
        // The module's own function builds the key, so this pair lands where the module will look
        // for it. DBuser holds the user and DBuser2 the password, both enciphered.
        const QString key = TEntityDataBase::credentialsKey(database);
        configuration->saveString(key + "/DBuser", encipher(user));
        configuration->saveString(key + "/DBuser2", encipher(password));
    }

    QString setting(const QString &path) { return configuration->getString(path); }

    // The values a failed start must leave as they were.
    QStringList settingsOf(const QString &database)
    {
        // The stored texts are returned as they are, without deciphering, so values that cannot be
        // deciphered can be compared as well. Both DB and DBDir/ hold the current database name.
        const QString key = TEntityDataBase::credentialsKey(database);
        return {setting("DB"), setting("DBDir/"), setting("DBDir/Directorio"),
                setting(key + "/DBuser"), setting(key + "/DBuser2")};
    }

    std::unique_ptr<QTemporaryDir> folder;
    QString databases;
    int stores = 0;
    std::unique_ptr<PreferenceStore> store;
    std::unique_ptr<TRegConfigManager> configuration;
    std::unique_ptr<TEntityBroker> broker;
    std::unique_ptr<TestDataBase> module;
    FormatValues savedFormats;
    bool savedFollow = true;
    QStringList messages;
    QList<int> answers;
    // Used from the front, one for each prompt. Fill it before the call that connects, because the
    // prompt comes up inside that call.
    QList<Reply> replies;
    QList<Prompt> prompts;
};

TEST_F(ConnectionTest, ANamedDatabaseIsCreatedWithEveryClassTablesAndTheConnectionCharacterSet)
{
    // The account goes first although it refers to the holder. Creation therefore has to run the
    // first sections of all classes before any second section.
    broker->addClass(TEntidadConexCuenta::classRef());
    broker->addClass(TEntidadConexTitular::classRef());
    TestDataBase &m = makeModule();

    // With no database name in the settings this must not try to connect or ask for anything.
    m.SetConfigMan(configuration.get());
    EXPECT_FALSE(m.MainDatabase()->isOpen()) << "connected without a configured database";
    EXPECT_EQ(m.attempts, 0);
    EXPECT_TRUE(prompts.isEmpty());

    replies << typed("SYSDBA", "clave-gym");
    answers << mrYes;
    // Does all the work in one call: it tries to open the file, finds it missing, asks whether to
    // create it, asks for the credentials and connects.
    m.SetDBName("gym");

    ASSERT_TRUE(m.MainDatabase()->isOpen()) << messages.join(" | ").toStdString();
    EXPECT_EQ(m.MainDatabase()->name(), databases + "/gym.fdb");
    EXPECT_EQ(messages, QStringList{kCreate});
    EXPECT_EQ(m.notFound, 1);
    // One attempt finds no file, and a second follows once the user has agreed to create it.
    EXPECT_EQ(m.attempts, 2);
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_FALSE(prompts[0].askDatabase);
    EXPECT_TRUE(prompts[0].cleared);
    EXPECT_TRUE(prompts[0].sharedForm);
    EXPECT_TRUE(BDDataForm()->usuario().isEmpty() && BDDataForm()->contrasena().isEmpty())
        << "the typed credentials stayed in the dialog";

    EXPECT_EQ(
        scalar(m, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('CONEX_CUENTA', "
                  "'CONEX_TITULAR')")
            .toInt(),
        2);
    // The constraint exists only if the holder's table was already there when the account's second
    // section ran.
    EXPECT_EQ(scalar(m, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = "
                        "'FOREIGN KEY' "
                        "AND RDB$RELATION_NAME = 'CONEX_CUENTA'")
                  .toInt(),
              1);
    EXPECT_EQ(
        scalar(m, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_CONEX_TITULAR'")
            .toInt(),
        1);
    // Reads the character set of this very connection, not the default of the database. The trim
    // removes the blanks that pad the system column.
    EXPECT_EQ(scalar(m, "SELECT TRIM(c.RDB$CHARACTER_SET_NAME) FROM MON$ATTACHMENTS a JOIN "
                        "RDB$CHARACTER_SETS c "
                        "ON c.RDB$CHARACTER_SET_ID = a.MON$CHARACTER_SET_ID "
                        "WHERE a.MON$ATTACHMENT_ID = CURRENT_CONNECTION")
                  .toString(),
              QString("ISO8859_1"));

    EXPECT_EQ(setting("DB"), QString("gym"));
    EXPECT_EQ(setting("DBDir/"), QString("gym"));
    EXPECT_NE(setting("DBDir/gym/DBuser2"), QString("clave-gym"));
    // Deciphering the stored text must give back what was typed, while the check above makes sure
    // that it was not stored as typed.
    EXPECT_EQ(decipher(setting("DBDir/gym/DBuser")), QString("SYSDBA"));
    EXPECT_EQ(decipher(setting("DBDir/gym/DBuser2")), QString("clave-gym"));
}

TEST_F(ConnectionTest, CreationDropsTheDatabaseWhenAFirstSectionFailsAndKeepsItForASecond)
{
    struct Case
    {
        const char *what;
        QList<const TDataEntityClass *> classes;
        // Whether exactly one creation error is expected. The failure of a second section is
        // reported although the database is kept.
        bool reported;
        bool kept;
        int tables; // of the test's own, when kept
    };
    const QList<Case> cases = {
        {"every section runs",
         {&TEntidadConexCuenta::classRef(), &TEntidadConexTitular::classRef()},
         false,
         true,
         2},
        {"a first section fails",
         {&TEntidadConexTitular::classRef(), &TEntidadConexRotaPrimera::classRef()},
         true,
         false,
         0},
        {"a second section fails",
         {&TEntidadConexTitular::classRef(), &TEntidadConexRotaSegunda::classRef()},
         true,
         true,
         2},
    };
    TestDataBase &m = makeModule();
    m.SetConfigMan(configuration.get());
    // CreateDataBase is called directly here and no reply is queued, so the user is given in
    // advance.
    m.SetRawUser("SYSDBA");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TEntityBroker classes;
        // A broker of its own for each row, so classes from earlier rows are not created again. It
        // lives inside the loop, so the fixture's broker must be put back before the row ends.
        SetEntityBroker(&classes);
        for (const TDataEntityClass *cls : c.classes)
            classes.addClass(*cls);
        messages.clear();
        // A new name for each row, because the files that are kept stay in the folder.
        const QString file = QStringLiteral("nueva%1.fdb").arg(++n);

        m.CreateDataBase(file);

        SetEntityBroker(broker.get());
        EXPECT_EQ(QFile::exists(databases + "/" + file), c.kept);
        EXPECT_EQ(m.MainDatabase()->isOpen(), c.kept);
        ASSERT_EQ(messages.size(), c.reported ? 1 : 0) << messages.join(" | ").toStdString();
        if (c.reported) {
            EXPECT_TRUE(messages[0].startsWith(kCreateError)) << messages[0].toStdString();
        }
        if (c.kept) {
            // The row with the failing second section also counts 2: CONEX_TITULAR and CONEX_ROTA2
            // both come from first sections, which ran.
            EXPECT_EQ(
                scalar(
                    m,
                    "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'CONEX_'")
                    .toInt(),
                c.tables);
            // Nothing of a failed section is left for a later commit to keep.
            m.MainTransaction()->commit();
            EXPECT_EQ(
                scalar(m, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_ROTA2'")
                    .toInt(),
                0);
        }
    }
}

TEST_F(ConnectionTest, TheTableCreationHandlerRunsOneClassAndCommitsOnlyWholeSections)
{
    struct Case
    {
        const char *what;
        // Null selects the branch that passes a plain object to CreateTable.
        const TDataEntityClass *entity; // none: something that is no entity
        bool reported;
        QStringList tables;
        int indexes; // of the test's own
    };
    const QList<Case> cases = {
        {"both sections", &TEntidadConexTitular::classRef(), false, {"CONEX_TITULAR"}, 1},
        {"a failing second section",
         &TEntidadConexRotaSegunda::classRef(),
         true,
         {"CONEX_ROTA2"},
         0},
        {"no entity", nullptr, true, {}, 0},
    };
    TestDataBase &m = makeModule();
    m.SetConfigMan(configuration.get());
    m.SetRawUser("SYSDBA");
    m.CreateDataBase("tablas.fdb");
    ASSERT_TRUE(m.MainDatabase()->isOpen());
    // Kept beyond the life of the module, as the end of this test needs it.
    const TBrokerNotify handler = m.tableCreationHandler();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        QObject plain;
        // Made without an owner, so the smart pointer deletes it at the end of the row.
        std::unique_ptr<TDataEntity> entity(c.entity ? c.entity->Create(nullptr) : nullptr);
        if (entity)
            handler(entity.get());
        else
            m.CreateTable(&plain);
        ASSERT_EQ(messages.size(), c.reported ? 1 : 0) << messages.join(" | ").toStdString();
        if (c.reported) {
            EXPECT_TRUE(messages[0].startsWith(kCreateError)) << messages[0].toStdString();
        }
        for (const QString &table : c.tables)
            EXPECT_EQ(scalar(m, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" +
                                    table + "'")
                          .toInt(),
                      1);
    }
    // The messages are cleared at the start of each row, so this still reads the one from the last
    // row, which was given no entity.
    EXPECT_EQ(messages.value(0), kCreateError + "No es TDataEntity");
    // Just the index of the first row carries this prefix; the failing class names its own
    // IX_ROTA2.
    EXPECT_EQ(scalar(m, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING 'IX_CONEX'")
                  .toInt(),
              1);
    // Nothing of a failed section is left for a later commit to keep.
    m.MainTransaction()->commit();
    EXPECT_EQ(
        scalar(m, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_ROTA2'").toInt(), 0);

    // The handler must find out by itself that its module no longer exists. Passing null also
    // shows that it does not touch the entity in that case.
    module.reset();
    handler(nullptr); // the module is gone: nothing happens
}

TEST_F(ConnectionTest, ReconnectsAndSwitchesWithEachDatabaseOwnCredentials)
{
    QDir().mkpath(databases);
    createDatabaseFile(databases + "/gym.fdb");
    createDatabaseFile(databases + "/otra.fdb");
    // Name and credentials are stored before the module sees the configuration, since SetConfigMan
    // connects as soon as it finds a name.
    configuration->saveString("DB", "gym");
    storeCredentials("gym", "ana", "clave-gym");
    TestDataBase &m = makeModule();

    m.SetConfigMan(configuration.get());
    ASSERT_TRUE(m.MainDatabase()->isOpen()) << messages.join(" | ").toStdString();
    EXPECT_TRUE(prompts.isEmpty()) << "asked although credentials were stored";
    EXPECT_TRUE(messages.isEmpty());
    // The embedded engine accepts any password, so a successful connection proves nothing about
    // the pair. The parameters show which one was used.
    EXPECT_EQ(m.MainDatabase()->parameters().user, QString("ana"));
    EXPECT_EQ(m.MainDatabase()->parameters().password, QString("clave-gym"));

    // A database without stored credentials is asked for its own, which are kept under its name.
    replies << typed("luis", "clave-otra");
    m.SetDBName("otra");
    ASSERT_TRUE(m.MainDatabase()->isOpen());
    EXPECT_EQ(m.MainDatabase()->name(), databases + "/otra.fdb");
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_FALSE(prompts[0].askDatabase);
    EXPECT_EQ(m.MainDatabase()->parameters().password, QString("clave-otra"));
    EXPECT_EQ(decipher(setting("DBDir/otra/DBuser")), QString("luis"));
    // Storing the pair of the second database must leave that of the first alone.
    EXPECT_EQ(decipher(setting("DBDir/gym/DBuser2")), QString("clave-gym"));
    EXPECT_EQ(setting("DB"), QString("otra"));
    EXPECT_EQ(setting("DBDir/"), QString("otra"));

    // Back again: the first database's own pair, not the one typed last.
    m.SetDBName("gym");
    ASSERT_TRUE(m.MainDatabase()->isOpen());
    // Still the one prompt from before: the pair for gym came from the settings.
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(m.MainDatabase()->parameters().user, QString("ana"));
    EXPECT_EQ(m.MainDatabase()->parameters().password, QString("clave-gym"));
    EXPECT_EQ(setting("DB"), QString("gym"));

    const int attempts = m.attempts;
    // Choosing the database that is already open must do nothing, so the attempt count stays the
    // same.
    m.SetDBName("gym");
    EXPECT_EQ(m.attempts, attempts) << "the open database was opened again";
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ConnectionTest, AnEntitysCountAndFiltersFollowASwitchOfDatabase)
{
    QDir().mkpath(databases);
    // The tables hold different numbers of rows, so a count left over from the other database
    // cannot pass for the right one.
    for (const auto &[name, rows] : {std::pair{"gym", 2}, std::pair{"otra", 3}}) {
        const QString path = databases + "/" + name + ".fdb";
        createDatabaseFile(path);
        db::ConnectionParameters parameters;
        parameters.user = QStringLiteral("SYSDBA");
        db::Database file(path, parameters);
        file.open();
        db::Transaction t(file);
        db::Statement::executeImmediate(
            file, t, "CREATE TABLE CONEX_TITULAR (NUMERO INTEGER, NOMBRE VARCHAR(40))");
        // The table must be committed before rows can be inserted into it. The retaining commit
        // does this and keeps the same transaction in use for the inserts.
        t.commitRetaining();
        // The number replaces both %1 marks and the name then replaces %2, so the second row of
        // gym is 2 with the text "gym 2".
        for (int n = 1; n <= rows; ++n)
            db::Statement::executeImmediate(
                file, t,
                QString("INSERT INTO CONEX_TITULAR VALUES (%1, '%2 %1')").arg(n).arg(name));
        t.commit();
        storeCredentials(name, "SYSDBA", "masterkey"); // the tables' owner
    }
    configuration->saveString("DB", "gym");
    TestDataBase &m = makeModule();
    m.SetConfigMan(configuration.get());
    ASSERT_TRUE(m.MainDatabase()->isOpen()) << messages.join(" | ").toStdString();
    std::unique_ptr<TDataEntity> e(TEntidadConexTitular::classRef().Create(nullptr));
    // Bound once, before any switch. The loop below never binds it again, so the module has to
    // keep the same database and transaction objects when it changes databases.
    e->SetDataBase(m.MainDatabase(), m.MainTransaction());
    e->Query->setSqlText("SELECT NUMERO, NOMBRE FROM CONEX_TITULAR");
    e->Open();
    EXPECT_EQ(e->Count(), 2);

    for (const auto &[name, rows] : {std::pair{"otra", 3}, std::pair{"gym", 2}}) {
        SCOPED_TRACE(name);
        m.ChangeDataBase(name);
        ASSERT_TRUE(m.MainDatabase()->isOpen()) << messages.join(" | ").toStdString();
        // Starts at -1, which no count can give, so a call that throws also fails the comparison
        // below.
        int counted = -1;
        EXPECT_NO_THROW(counted = e->Count());
        EXPECT_EQ(counted, rows);
        TFieldMatchList m2;
        // For otra this looks for "otra 2", which is there once, in row number 2. Each text holds
        // the name of its database, so rows cached from the other one would not match.
        m2.Add(e->Query->fieldByName("NOMBRE"), QString("%1 2").arg(name));
        e->Filter(m2, false);
        EXPECT_EQ(e->Query->recordCount(), 1);
        EXPECT_EQ(e->Query->fieldByName("NUMERO")->asInteger(), 2);
        e->ClearFilter();
        // Removing the filter must bring back all rows of the current database.
        EXPECT_EQ(e->Query->recordCount(), rows);
    }
}

TEST_F(ConnectionTest, AnotherDatabaseNamedAfterTheAttemptsKeepsItsCredentialsUnderItsOwnName)
{
    // The directory does not exist either, so the file cannot be opened.
    const QString missing = folder->path() + "/no-existe/gym.fdb";
    configuration->saveString("DB", missing);
    storeCredentials(missing, "ana", "clave-vieja");
    answers << mrYes << mrYes; // another database? create it?
    replies << typed("eva", "clave-nueva", true, "nueva");
    TestDataBase &m = makeModule();

    m.SetConfigMan(configuration.get());

    ASSERT_TRUE(m.MainDatabase()->isOpen()) << messages.join(" | ").toStdString();
    // A file outside the databases folder is not offered for creation; the new name is.
    EXPECT_EQ(messages, (QStringList{kCantRun, kOther, kCreate}));
    // Three failed attempts on the old path, then two for the new name: one that finds no file and
    // one after it has been created.
    EXPECT_EQ(m.attempts, 3 + 2);
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].askDatabase);
    // The dialog comes up with the name that failed, so the user can correct it.
    EXPECT_EQ(prompts[0].shownDatabase, missing);
    EXPECT_EQ(m.DatabaseName(), QString("nueva"));
    EXPECT_EQ(m.MainDatabase()->name(), databases + "/nueva.fdb");
    EXPECT_EQ(setting("DB"), QString("nueva"));
    EXPECT_EQ(decipher(setting("DBDir/nueva/DBuser")), QString("eva"));
    EXPECT_EQ(decipher(setting("DBDir/nueva/DBuser2")), QString("clave-nueva"));
    const QString oldKey = TEntityDataBase::credentialsKey(missing);
    // The new pair belongs to the new name. The one stored for the old path must still be readable
    // and unchanged.
    EXPECT_EQ(decipher(setting(oldKey + "/DBuser2")), QString("clave-vieja"));
}

TEST_F(ConnectionTest, BadInputIsToldAndLeavesTheSettingsAsTheyWere)
{
    struct Case
    {
        const char *what;
        QString database;
        // Runs once the row has its new store, and may change settings or files. It is empty when
        // the row needs no preparation.
        std::function<void(ConnectionTest &)> prepare;
        QList<Reply> replies;
        QList<int> answers;
        // Prefixes, because some messages go on with details that vary.
        QStringList expected; // each message starts with its entry
        bool connected;
        QString file; // a file that must be there afterwards
    };
    // 28 is the length of the text without its closing zero, so the file can be compared byte for
    // byte at the end.
    const QByteArray junk("esto no es una base de datos", 28);
    const QList<Case> cases = {
        {"a databases folder that does not exist yet",
         "gym",
         [](ConnectionTest &t) {
             // Neither level of this path exists, so the module has to make both before it can
             // create the file.
             t.configuration->saveString("DBDir/Directorio", t.folder->path() + "/nueva/bases");
         },
         {typed("SYSDBA", "x")},
         {mrYes},
         {kCreate},
         true,
         "nueva/bases/gym.fdb"},
        {"a file that is not a database",
         "basura",
         [&junk](ConnectionTest &t) {
             QDir().mkpath(t.databases);
             QFile f(t.databases + "/basura.fdb");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(junk);
             t.storeCredentials("basura", "SYSDBA", "x");
         },
         {},
         {},
         {kCantRun, kOther},
         false,
         "bases/basura.fdb"},
        {"a server that does not answer",
         "127.0.0.1/1:/srv/gym.fdb",
         [](ConnectionTest &t) { t.storeCredentials("127.0.0.1/1:/srv/gym.fdb", "SYSDBA", "x"); },
         {},
         {},
         {kCantRun, kOther},
         false,
         {}},
        {"a name with quotes and blanks",
         "o'brien gym",
         {},
         {typed("o'neil", "a'b c")},
         {mrYes},
         {kCreate},
         true,
         "bases/o'brien gym.fdb"},
        {"a stored credential that is not Base64",
         "gym",
         [](ConnectionTest &t) {
             // Text that cannot be decoded must count as no credentials at all: the user is asked,
             // and here cancels.
             t.configuration->saveString("DBDir/gym/DBuser", "no es base64!");
             t.configuration->saveString("DBDir/gym/DBuser2", "tampoco");
         },
         {cancelled},
         {},
         {kCantRun, kOther},
         false,
         {}},
        {"a stored credential that deciphers to no text",
         "gym",
         [](ConnectionTest &t) { t.storeCredentials("gym", QString("\x01\x02\x03"), "x"); },
         {cancelled},
         {},
         {kCantRun, kOther},
         false,
         {}},
        {"a stored user the client refuses",
         "gym",
         [](ConnectionTest &t) { t.storeCredentials("gym", QString(300, u'u'), "x"); },
         {},
         {},
         {"Parámetro de conexión demasiado largo", kCantRun, kOther},
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        newStore();
        configuration->saveString("DB", c.database);
        if (c.prepare)
            c.prepare(*this);
        // Taken after the preparation and before the module exists, so it holds exactly what the
        // module found.
        const QStringList before = settingsOf(c.database);
        messages.clear();
        prompts.clear();
        replies = c.replies;
        answers = c.answers;
        TestDataBase &m = makeModule();

        m.SetConfigMan(configuration.get());

        EXPECT_EQ(m.MainDatabase()->isOpen(), c.connected);
        // A start that ends without a connection asks the program to terminate.
        EXPECT_EQ(ui::Application::isTerminating(), !c.connected);
        ASSERT_EQ(messages.size(), c.expected.size()) << messages.join(" | ").toStdString();
        for (qsizetype i = 0; i < messages.size(); ++i)
            EXPECT_TRUE(messages[i].startsWith(c.expected[i])) << messages[i].toStdString();
        if (!c.connected) {
            // Damaged credentials are not removed or rewritten either: a failed start leaves the
            // stored texts as they were.
            EXPECT_EQ(settingsOf(c.database), before);
        }
        if (!c.file.isEmpty()) {
            EXPECT_TRUE(QFile::exists(folder->path() + "/" + c.file));
        }
        // The module must go before the next row replaces the configuration it uses.
        module.reset();
        endTermination();
    }
    // This file is left from the second row. An existing file that is not a database must be
    // neither overwritten nor offered for creation.
    QFile f(databases + "/basura.fdb");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk) << "a file that is not a database was changed";
}

TEST_F(ConnectionTest, AnOperatingSystemErrorEndsTheProgramAtOnce)
{
    configuration->saveString("DB", "gym");
    storeCredentials("gym", "SYSDBA", "x");
    TestDataBase &m = makeModule();
    // Thrown by the first attempt in place of a real connection, which is therefore never tried.
    m.failures.push_back(db::DatabaseError(db::status::sysRequest, "no se pudo abrir el semáforo"));

    m.SetConfigMan(configuration.get());

    // Just this one message: no further attempts, and no question about another database.
    EXPECT_EQ(
        messages,
        QStringList{"El sistema operativo ha reportado un error: no se pudo abrir el semáforo.\r"
                    "No se puede continuar la ejecución del programa."});
    // Other failures are tried three times; this one is not repeated.
    EXPECT_EQ(m.attempts, 1);
    EXPECT_FALSE(m.MainDatabase()->isOpen());
    EXPECT_TRUE(ui::Application::isTerminating());
}

TEST_F(ConnectionTest, ALocalDatabaseAnotherProgramHasOpenIsToldAtOnce)
{
    QDir().mkpath(databases);
    createDatabaseFile(databases + "/gym.fdb");
    configuration->saveString("DB", "gym");
    storeCredentials("gym", "SYSDBA", "x");
    QProcess other;
    other.start(QStringLiteral(TOLVANA_HOLD_DATABASE), {databases + "/gym.fdb"});
    // The helper prints a line once it holds the file. Without this wait the module could get
    // there first and connect.
    ASSERT_TRUE(other.waitForReadyRead(30000)) << other.readAllStandardError().toStdString();
    ASSERT_EQ(other.readLine().trimmed(), "abierta");

    TestDataBase &m = makeModule();
    m.SetConfigMan(configuration.get());

    EXPECT_EQ(messages, (QStringList{kInUse, kCantRun, kOther}));
    // Reported after a single attempt, without trying again while the file is held.
    EXPECT_EQ(m.attempts, 1);
    EXPECT_FALSE(m.MainDatabase()->isOpen());
    // A file in use is not a missing one, so its creation must not be offered.
    EXPECT_EQ(m.notFound, 0);

    // Once the other program lets it go, the same file serves this one.
    other.closeWriteChannel();
    // The helper ends when its input is closed. Waiting for its exit makes sure that the file has
    // been released before the second module opens it.
    ASSERT_TRUE(other.waitForFinished(30000));
    module.reset();
    endTermination();
    messages.clear();
    TestDataBase &again = makeModule();
    again.SetConfigMan(configuration.get());
    EXPECT_TRUE(again.MainDatabase()->isOpen()) << messages.join(" | ").toStdString();
}

// A user refused and asked again has his attempts anew as long as he answers; a refusal with
// nobody asked counts as a failed attempt, and a check that fails ends them.
TEST_F(ConnectionTest, ARefusedAccessAsksAgainOrCountsAsAnAttemptAndAFailingCheckEndsThem)
{
    struct Case
    {
        const char *what;
        // One entry for each attempt that reaches the access check, in the code of TestDataBase.
        QList<int> access;
        QList<Reply> replies;
        bool connected;
        int attempts;
        QStringList expected;
    };
    const Reply sysdba = typed("SYSDBA", "x");
    // In the row with five attempts, the first three ask and are answered. The third of these and
    // the two plain refusals after it use up the three attempts, so the start fails. Five answered
    // prompts in a row do not end it, because each answer starts the count anew.
    const QList<Case> cases = {
        {"refused once", {0, 1}, {}, true, 2, {}},
        {"refused every time", {0, 0, 0}, {}, false, 3, {kCantRun, kOther}},
        {"the check fails", {-1}, {}, false, 1, {kCantRun, kOther}},
        {"asked again five times", {2, 2, 2, 2, 2, 1}, QList<Reply>(5, sysdba), true, 6, {}},
        {"asked again, then refused with nobody asked",
         {2, 2, 2, 0, 0},
         QList<Reply>(3, sysdba),
         false,
         5,
         {kCantRun, kOther}},
        {"asked again and cancelled", {2, 2}, {sysdba, cancelled}, false, 2, {kCantRun, kOther}},
    };
    QDir().mkpath(databases);
    createDatabaseFile(databases + "/gym.fdb");
    configuration->saveString("DB", "gym");
    storeCredentials("gym", "SYSDBA", "x");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        TestDataBase &m = makeModule();
        // Set before the configuration, because SetConfigMan connects at once.
        m.access = c.access;
        replies = c.replies;
        prompts.clear();
        m.SetConfigMan(configuration.get());
        EXPECT_EQ(m.MainDatabase()->isOpen(), c.connected);
        EXPECT_EQ(m.attempts, c.attempts);
        EXPECT_EQ(messages, c.expected);
        EXPECT_EQ(prompts.size(), c.replies.size());
        // No reply may be left over: together with the number of prompts, this proves that each
        // one was used exactly once.
        EXPECT_TRUE(replies.isEmpty());
        module.reset();
        endTermination();
    }
}

TEST_F(ConnectionTest, TypedCredentialsAreStoredEncipheredUnderTheirDatabase)
{
    struct Case
    {
        QString database;
        QString user;
        QString password;
        bool remember;
        // The part under which the pair is stored. For a server database the host and port are
        // left out, and each slash of the path becomes %2F, since a plain slash would split the
        // key into levels.
        QString key;
    };
    const QList<Case> cases = {
        {"gym", "SYSDBA", "masterkey", true, "DBDir/gym"},
        {"localhost/3050:/srv/bases/gym.fdb", "josé", "ñandú €", true,
         "DBDir/%2Fsrv%2Fbases%2Fgym.fdb"},
        {"o'brien", "a'b", "", true, "DBDir/o'brien"},
        {"gym", "otro", "x", false, "DBDir/gym"}, // forgets the pair stored above
    };
    TestDataBase &m = makeModule();
    m.SetConfigMan(configuration.get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.database.toStdString());
        replies << typed(c.user, c.password, c.remember, c.database);

        // Asks, takes over the answers and stores them, but does not connect. True means that the
        // database name is asked for too.
        ASSERT_TRUE(m.GetDBData(true));

        EXPECT_EQ(TEntityDataBase::credentialsKey(c.database), c.key);
        EXPECT_EQ(m.DatabaseName(), c.database);
        EXPECT_EQ(setting("DB"), c.database);
        EXPECT_EQ(m.MainDatabase()->parameters().user, c.user);
        EXPECT_EQ(m.MainDatabase()->parameters().password, c.password);
        // The module keeps user and password enciphered and deciphers them for the connection
        // parameters, so both forms are compared.
        EXPECT_EQ(m.Decrypt(m.userName()), c.user);
        EXPECT_EQ(m.Decrypt(m.password()), c.password);
        if (c.remember) {
            EXPECT_EQ(setting(c.key + "/DBuser"), m.userName());
            EXPECT_NE(setting(c.key + "/DBuser"), c.user);
            EXPECT_EQ(decipher(setting(c.key + "/DBuser")), c.user);
            EXPECT_EQ(decipher(setting(c.key + "/DBuser2")), c.password);
        } else {
            // The last row uses the same name as the first, so there really is a stored pair to
            // remove. The connection parameters still carry the new one.
            EXPECT_FALSE(configuration->exists(c.key + "/DBuser"));
            EXPECT_FALSE(configuration->exists(c.key + "/DBuser2"));
        }
    }
    EXPECT_FALSE(m.MainDatabase()->isOpen()) << "asking for the credentials connected";

    // SaveConfig keeps the name and the folder under the escaped name too.
    m.SaveConfig();
    // The name from the last row, which is the current database when SaveConfig runs.
    const QString name = "gym";
    EXPECT_EQ(setting(""), QCoreApplication::applicationDirPath());
    EXPECT_EQ(setting("DBDir/Directorio"), databases);
    EXPECT_EQ(setting("DBDir/" + name + "/"), name);
    EXPECT_EQ(setting("DBDir/" + name + "/Directorio"), databases);
}

// A crash can leave the installation's file full of zeros: the phrase the stored credentials were
// enciphered with is then out of reach, and a new one written over the file would lose it for good.
TEST_F(ConnectionTest, AnInstallationFileThatCannotBeReadIsToldAndKept)
{
    // Stored while the file is still whole, because enciphering needs the phrase in it.
    storeCredentials("gym", "SYSDBA", "masterkey");
    configuration->saveString("DB", "gym");
    const QStringList before = settingsOf("gym");
    const QString file = config::InstallationSettings::defaultUserFile();
    const auto rewrite = [&](const QByteArray &content) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray content = original.readAll();
    original.close();
    // The whole test run uses this file. The guard puts its contents back even when an assertion
    // leaves the test early.
    const auto restore = qScopeGuard([&] { rewrite(content); });
    const QByteArray zeros(64, '\0');
    rewrite(zeros);

    TestDataBase &m = makeModule();
    m.SetConfigMan(configuration.get());

    EXPECT_FALSE(m.MainDatabase()->isOpen());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.first().startsWith("No se puede leer la configuración del sistema"))
        << messages.first().toStdString();
    // The message must name the file, so the user knows which one to restore.
    EXPECT_TRUE(messages.first().contains(file)) << messages.first().toStdString();
    // After that the start ends like any other that fails: the program cannot run, and another
    // database is offered.
    EXPECT_EQ(messages.mid(1), (QStringList{kCantRun, kOther}));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The zeros must still be there: the module has not replaced the file with a new one.
    EXPECT_EQ(kept.readAll(), zeros);
    EXPECT_EQ(settingsOf("gym"), before);
}

TEST_F(ConnectionTest, RegionalSettingsReplaceTheFormatsUnlessTheSystemsApply)
{
    const QString months = "Ene, Feb, Mar, Abr, May, Jun, Jul, Ago, Sep, Oct, Nov, Dic";
    const QString elevenMonths = "Ene, Feb, Mar, Abr, May, Jun, Jul, Ago, Sep, Oct, Nov";
    struct Case
    {
        const char *what;
        QMap<QString, QString> keys;
        bool follows;
        // Changes a copy of the starting formats into what the row should give, so whatever it
        // leaves alone must stay unchanged.
        std::function<void(FormatValues &)> expected;
    };
    const QList<Case> cases = {
        {"the system's",
         {{"Regional", "Windows"}, {"Regional/SepFecha", "-"}},
         true,
         [](FormatValues &) {}},
        {"none set", {{"Regional/SepFecha", "-"}}, true, [](FormatValues &) {}},
        {"every value",
         {{"Regional", "Propia"},
          {"Regional/SepFecha", "-x"},
          {"Regional/SepDecimal", "."},
          {"Regional/SepMiles", ","},
          {"Regional/SepHora", "."},
          {"Regional/FechaCorta", "yyyy-mm-dd"},
          {"Regional/Fecha", "dddd d mmmm yyyy"},
          {"Regional/HoraCorta", "hh.nn"},
          {"Regional/Hora", "hh.nn.ss"},
          {"Regional/Meses", months},
          {"Regional/Dias", "Do,Lu,Ma,Mi,Ju,Vi,Sa"},
          {"Regional/Centuria", "50"}},
         false,
         [&months](FormatValues &v) {
             // The setting is "-x", and just its first character is used.
             v.dateSeparator = u'-';
             v.decimalSeparator = u'.';
             v.thousandsSeparator = u',';
             v.timeSeparator = u'.';
             v.shortDateFormat = "yyyy-mm-dd";
             v.longDateFormat = "dddd d mmmm yyyy";
             v.shortTimeFormat = "hh.nn";
             v.longTimeFormat = "hh.nn.ss";
             v.longMonthNames = months.split(", ");
             // Names may be separated by a comma alone, as here, or by a comma and a blank, as in
             // the months.
             v.longDayNames = QString("Do,Lu,Ma,Mi,Ju,Vi,Sa").split(',');
             v.twoDigitYearWindow = 50;
         }},
        {"eleven months, a window that is no number",
         {{"Regional", "Propia"}, {"Regional/Meses", elevenMonths}, {"Regional/Centuria", "abc"}},
         false,
         [&elevenMonths](FormatValues &v) {
             const QStringList names = elevenMonths.split(", ");
             // The eleven names replace the first eleven months; the twelfth keeps its previous
             // name.
             for (int i = 0; i < 11; ++i)
                 v.longMonthNames[i] = names[i];
             // A window that is not a number, or is missing, becomes 99 when the program uses its
             // own formats.
             v.twoDigitYearWindow = 99;
         }},
        {"no window",
         {{"Regional", "Propia"}, {"Regional/SepFecha", ""}},
         false,
         [](FormatValues &v) { v.twoDigitYearWindow = 99; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        newStore();
        for (auto it = c.keys.begin(); it != c.keys.end(); ++it)
            configuration->saveString(it.key(), it.value());
        FormatValues base;
        // Neither 50 nor 99, so it shows whether a row changed the window or left it alone.
        base.twoDigitYearWindow = 30;
        formatSettings().setValues(base);
        // Starts as true, so the rows that expect false prove that the module switched it off.
        formatSettings().setFollowSystemSettings(true);

        makeModule().SetConfigMan(configuration.get());

        FormatValues expected = base;
        c.expected(expected);
        EXPECT_EQ(formatSettings().values(), expected);
        EXPECT_EQ(formatSettings().followsSystemSettings(), c.follows);
        module.reset();
    }
}

TEST(EntityDataBaseLiterals, DatesAreStatementLiteralsWhateverTheRegionalSettings)
{
    const FormatValues saved = formatSettings().values();
    formatSettings().modify([](FormatValues &v) {
        // Neither separator is the one the literals use, so a literal built from the regional
        // settings would show up.
        v.dateSeparator = u'-';
        v.timeSeparator = u'.';
    });
    EXPECT_EQ(TEntityDataBase::DBDate(QDate(2024, 3, 1)), QString("'2024/03/01'"));
    // The year is padded to four digits.
    EXPECT_EQ(TEntityDataBase::DBDate(QDate(987, 12, 31)), QString("'0987/12/31'"));
    EXPECT_EQ(TEntityDataBase::DBDateTime(QDateTime(QDate(2024, 3, 1), QTime(13, 5, 9))),
              QString("'2024/03/01 13:05:09'"));
    // An invalid date gives the bare word NULL, without quotes, so it can go into a statement as
    // it is.
    EXPECT_EQ(TEntityDataBase::DBDate(QDate()), QString("NULL"));
    EXPECT_EQ(TEntityDataBase::DBDateTime(QDateTime()), QString("NULL"));
    // This test has no fixture to restore the shared formats, so it does so itself.
    formatSettings().setValues(saved);
}

// The login paths need a server: the embedded engine checks no password.
class ServerConnectionTest : public ConnectionTest
{
protected:
    void SetUp() override
    {
        // Goes first, because the folder and the settings are needed below. TearDown also runs
        // after a skip and releases them.
        ConnectionTest::SetUp();
        server = TestEnvironment::serverAddress();
        if (server.isEmpty())
            GTEST_SKIP() << "no test Firebird server: run the tests through scripts/test.sh, or "
                            "start one with "
                            "scripts/test-server.sh and export TOLVANA_TEST_FB_SERVER and "
                            "TOLVANA_TEST_FB_PASSWORD";
        password = TestEnvironment::serverPassword();
        // The server runs as the test's user but must reach the folder.
        QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::WriteOther | QFile::ExeOther);
        // The form is server, colon and path. The module gets the same text, which is also what
        // its credentials key is derived from.
        name = server + ":" + folder->path() + "/servidor.fdb";
        db::ConnectionParameters parameters;
        parameters.user = "SYSDBA";
        parameters.password = password;
        db::Database created(name, parameters);
        created.create();
        // Closed so that the database exists on the server while nobody is connected to it.
        created.close();
    }

    QString server;
    QString password;
    QString name;
};

TEST_F(ServerConnectionTest, AWrongPasswordIsToldAndAskedForAgain)
{
    struct Case
    {
        const char *what;
        bool missing; // the database is not on the server
        // An empty password stands for the real one, which is known only at run time and filled in
        // before the start.
        QList<Reply> replies;
        QStringList expected;
        bool connected;
    };
    const QString wrong = "no-es-la-clave";
    // Three wrong passwords give just two login messages, because the third failure goes straight
    // to the final ones. In the first row the wrong pair is not remembered, so the pair stored at
    // the end is the right one.
    const QList<Case> cases = {
        {"right the second time",
         false,
         {typed("SYSDBA", wrong, false), typed("SYSDBA", "")},
         {kBadLogin},
         true},
        {"wrong three times",
         false,
         {typed("SYSDBA", wrong, false), typed("SYSDBA", wrong, false),
          typed("SYSDBA", wrong, false)},
         {kBadLogin, kBadLogin, kCantRun, kOther},
         false},
        {"a database the server does not have",
         true,
         {typed("SYSDBA", "")},
         {kCantRun, kOther},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        newStore();
        const QString database = c.missing ? server + ":" + folder->path() + "/falta.fdb" : name;
        configuration->saveString("DB", database);
        messages.clear();
        prompts.clear();
        replies = c.replies;
        for (Reply &r : replies)
            if (r.password.isEmpty())
                r.password = password;
        TestDataBase &m = makeModule();

        m.SetConfigMan(configuration.get());

        EXPECT_EQ(m.MainDatabase()->isOpen(), c.connected);
        EXPECT_EQ(messages, c.expected);
        EXPECT_EQ(prompts.size(), c.replies.size());
        for (const Prompt &p : prompts)
            EXPECT_FALSE(p.askDatabase);
        // Creation is not offered for a database on a server, not even for the one that is missing
        // there.
        EXPECT_EQ(m.notFound, 0);
        const QString key = TEntityDataBase::credentialsKey(database);
        if (c.connected) {
            EXPECT_EQ(decipher(setting(key + "/DBuser")), QString("SYSDBA"));
            // The password stored is the one the server accepted, not the one it refused first.
            EXPECT_EQ(decipher(setting(key + "/DBuser2")), password);
        } else {
            EXPECT_TRUE(ui::Application::isTerminating());
        }
        module.reset();
        endTermination();
    }
}

} // namespace

#include "EntityDataBaseTest.moc"

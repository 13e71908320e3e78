// The program's database module on real embedded databases: the creation of a missing table in
// two batches, the test of the user's access, and the entity windows opened again after a switch.
#include "entity/DataEntity.h"
#include "platform/data/Dataset.h"
#include "platform/data/Query.h"
#include "tests/shellconfig/DataBaseFixture.h"
#include "visual/window/DEBaseForm.h"

#include <QApplication>
#include <QPointer>

namespace {

using tolvana::test::ShellDataBaseFixture;

const QString kInvalidUser =
    QStringLiteral("El usuario especificado no es válido para acceder a la base de datos");
const QString kCreateError = QStringLiteral("Error al crear la base de datos: ");

// An entity whose table definition the test sets.
QStringList gDefinition;

class TEntidadLotes : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadLotes)
public:
    using TDataEntity::TDataEntity;
    static QString Clase() { return QStringLiteral("Lotes"); }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List) { List = gDefinition; }
};

// Members, for the windows reopened after a switch.
class TEntidadSocio : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadSocio)
public:
    explicit TEntidadSocio(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSqlText("SELECT NOMBRE FROM SOCIO ORDER BY NOMBRE");
        Query->addField("NOMBRE", tolvana::db::FieldType::VarChar, tolvana::data::FieldKind::Data,
                        20);
    }
    static QString Clase() { return QStringLiteral("Socio"); }
    static QString Nombre(bool) { return QStringLiteral("Socios"); }
    static bool Abstracta() { return false; }
};

} // namespace

TOLVANA_ENTITY_CLASS(TEntidadLotes)
TOLVANA_ENTITY_CLASS(TEntidadSocio)

namespace {

class DataBaseTest : public ShellDataBaseFixture
{
};

// Each definition runs in two batches ended by empty lines; a line holding ";" ends a statement.
TEST_F(DataBaseTest, TheCreationHandlerRunsTheDefinitionInTwoCommittedBatches)
{
    struct Case
    {
        const char *name;
        QStringList lines;
        QStringList present;
        QStringList absent;
        bool fails;
    };
    const QList<Case> cases = {
        {"without an empty line, one batch",
         {"CREATE TABLE B1 (", "A INTEGER);", "CREATE TABLE B2 (A INTEGER);"},
         {"B1", "B2"},
         {},
         false},
        {"a \";\" inside a line ends the statement there",
         {"CREATE TABLE M1 (A INTEGER); -- el primero", "CREATE TABLE M2 (A INTEGER);"},
         {"M1", "M2"},
         {},
         false},
        {"what the first batch leaves begins the second's first statement",
         {"CREATE TABLE L1 (A INTEGER", "", ");"},
         {"L1"},
         {},
         false},
        {"lines after a second empty line are not run",
         {"CREATE TABLE S1 (A INTEGER);", "", "CREATE INDEX IX_S1 ON S1 (A);", "",
          "CREATE TABLE S3 (A INTEGER);"},
         {"S1", "IX_S1"},
         {"S3"},
         false},
        {"a failing second batch keeps the first and undoes itself",
         {"CREATE TABLE F1 (A INTEGER);", "", "CREATE INDEX IX_F1 ON F1 (A);",
          "CREATE INDEX IX_F2 ON NO_EXISTE (A);"},
         {"F1"},
         {"IX_F1"},
         true},
    };
    makeDatabase("lotes");
    TDataBase &db = connect("lotes");
    ASSERT_TRUE(db.MainDatabase()->isOpen());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        gDefinition = c.lines;
        std::unique_ptr<TDataEntity> entity(TEntidadLotes::classRef().Create(nullptr));
        db.tableCreationHandler()(entity.get());
        ASSERT_EQ(messages.size(), c.fails ? 1 : 0) << messages.join("\n").toStdString();
        if (c.fails) {
            EXPECT_TRUE(messages[0].startsWith(kCreateError));
        }
        // Another connection sees only what was committed.
        db.MainTransaction()->rollbackRetaining();
        for (const QString &name : c.present)
            EXPECT_TRUE(relationExists(name) || indexExists(name)) << name.toStdString();
        for (const QString &name : c.absent)
            EXPECT_FALSE(relationExists(name) || indexExists(name)) << name.toStdString();
    }
}

TEST_F(DataBaseTest, TheCreationHandlerRefusesWhatIsNoEntity)
{
    makeDatabase("ninguna");
    TDataBase &db = connect("ninguna");
    QObject other;
    db.CreateTable(&other);
    db.CreateTable(nullptr);
    EXPECT_EQ(messages, QStringList({kCreateError + "No es TDataEntity",
                                     kCreateError + "No es TDataEntity"}));
}

TEST_F(DataBaseTest, TheAccessTestReadsTheFirstUserTableByItsOwnName)
{
    makeDatabase("acceso");
    TDataBase &db = connect("acceso");
    ASSERT_TRUE(db.MainDatabase()->isOpen());
    EXPECT_TRUE(db.CheckUserAccess()) << "no user tables: nothing to read";

    // A name in mixed case with a blank in it is only that table's when quoted.
    exec("CREATE TABLE \"Socios Activos\" (A INTEGER)");
    exec("CREATE VIEW \"A_VISTA\" AS SELECT A FROM \"Socios Activos\"");
    exec("INSERT INTO \"Socios Activos\" VALUES (1)");
    EXPECT_TRUE(db.CheckUserAccess());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(db.MainDatabase()->isOpen());
    EXPECT_EQ(TDataBase::accessStatement("RARO\"X  "),
              "SELECT COUNT(*) FROM \n(SELECT FIRST 1 1 AS X FROM \"RARO\"\"X\")");
}

// The test reads a row of the table, not the table: a large first table costs nothing more.
TEST_F(DataBaseTest, TheAccessTestDoesNotReadTheWholeTable)
{
    makeDatabase("grande");
    TDataBase &db = connect("grande");
    exec("CREATE TABLE GRANDE (A INTEGER)");
    exec("INSERT INTO GRANDE SELECT 1 FROM RDB$FIELDS A CROSS JOIN RDB$RELATIONS B");
    ASSERT_GT(scalar("SELECT COUNT(*) FROM GRANDE").toLongLong(), 5000);
    // The monitoring tables hold still within a transaction: each reading starts its own.
    auto rowsRead = [&] {
        db.MainTransaction()->commit();
        return scalar("SELECT R.MON$RECORD_SEQ_READS FROM MON$ATTACHMENTS A "
                      "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                      "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION")
            .toLongLong();
    };
    const qint64 before = rowsRead();
    EXPECT_TRUE(db.CheckUserAccess());
    EXPECT_LT(rowsRead() - before, 2000) << "the whole table was read";
}

// A user who may not read the data is told so and asked again, as often as he answers:
// confirmed, the attempts start again with what was typed; cancelled, the attempts end and the
// program cannot go on.
TEST_F(DataBaseTest, AUserWithoutThePrivilegeIsToldAndAskedAgain)
{
    struct Case
    {
        const char *what;
        QList<bool> replies;
        QStringList typedUsers;
        bool connected;
    };
    const QList<Case> cases = {
        {"asked again", {true}, {}, true},
        {"cancelled", {false}, {}, false},
        {"refused four times more, then a user who may", QList<bool>(5, true),
         QStringList(4, "INVITADO"), true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("privada%1").arg(++n);
        makeDatabase(name);
        connect(name);
        exec("CREATE TABLE PRIVADA (A INTEGER)");
        module.reset();
        messages.clear();
        prompts = 0;
        // The embedded engine takes any user name, and applies its privileges.
        storeUser(name, "INVITADO");
        replies = c.replies;
        typedUsers = c.typedUsers;
        TDataBase &db = connect(name);
        EXPECT_EQ(prompts, c.replies.size());
        EXPECT_EQ(db.MainDatabase()->isOpen(), c.connected);
        if (c.connected) {
            EXPECT_EQ(messages, QStringList(c.replies.size(), kInvalidUser));
            EXPECT_EQ(db.MainDatabase()->parameters().user, "SYSDBA");
        } else {
            ASSERT_FALSE(messages.isEmpty());
            EXPECT_EQ(messages[0], kInvalidUser);
        }
        module.reset();
        tolvana::ui::Application::setTerminating(false);
    }
}

// After a switch the visible entity windows show the new database's data; a hidden one and one
// whose data cannot open are left as they are.
TEST_F(DataBaseTest, SwitchingTheDatabaseOpensTheVisibleWindowsDataAgain)
{
    for (const char *name : {"una", "otra"}) {
        makeDatabase(name);
        connect(name);
        exec("CREATE TABLE SOCIO (NOMBRE VARCHAR(20))");
        exec(QString("INSERT INTO SOCIO VALUES ('%1')").arg(name));
        module.reset();
    }
    TDataBase &db = connect("una");
    ASSERT_TRUE(db.MainDatabase()->isOpen());

    struct Window
    {
        std::unique_ptr<TDataEntity> entity;
        QPointer<TDEBaseForm> form;
    };
    auto window = [&](bool shown) {
        Window w;
        w.entity.reset(TEntidadSocio::classRef().Create(nullptr));
        w.entity->SetDataBase(db.MainDatabase(), db.MainTransaction());
        w.form = TDEBaseForm::create<TDEBaseForm>();
        w.form->SetDataEntity(w.entity.get());
        if (shown)
            w.form->show();
        w.entity->Source->dataset()->close();
        return w;
    };
    Window broken = window(true);
    broken.entity->Query->setSqlText("SELECT NOMBRE FROM NO_EXISTE");
    Window shown = window(true);
    Window hidden = window(false);

    // The same database again changes nothing.
    db.ChangeDataBase("una");
    EXPECT_EQ(db.DatabaseName(), "una");
    EXPECT_TRUE(shown.entity->Source->dataset()->isActive());
    shown.entity->Source->dataset()->close();

    db.ChangeDataBase("otra");
    ASSERT_TRUE(db.MainDatabase()->isOpen());
    EXPECT_EQ(settings->getString("DB"), "otra");
    EXPECT_FALSE(broken.entity->Source->dataset()->isActive());
    ASSERT_TRUE(shown.entity->Source->dataset()->isActive());
    EXPECT_EQ(shown.entity->Query->fieldByName("NOMBRE")->asString(), "otra");
    EXPECT_FALSE(hidden.entity->Source->dataset()->isActive());

    for (Window *w : {&broken, &shown, &hidden})
        delete w->form.data();
}

} // namespace

#include "DataBaseTest.moc"

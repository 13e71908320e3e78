// Two desks on one database, each with its own attachment, transaction, broker and entities, as two
// programs have them. Both live in this process: the engine sees two attachments with their own
// transactions, and the writes, their row checks and their lock conflicts depend on nothing else;
// each desk's broker is the process's one while that desk acts, so a desk hears of the other's
// changes only through the database. Run on the embedded engine, and on the tests' Firebird server
// when one was started.
#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Action.h"
#include "tests/support/DatabaseFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetTesting.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

// The entity that desk A uses throughout, and desk B unless a case names the other one. Its modify
// statement sets all four columns besides the key, so a write from a stale reading would put old
// values back into columns the user never touched.
class TEntidadSocio : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadSocio)
public:
    explicit TEntidadSocio(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSqlText(
            "SELECT numero, nombre, telefono, domicilio, notas FROM Socio ORDER BY numero");
        Query->setKeyFields("NUMERO");
        ABMObject->setInsertSql({"INSERT INTO Socio (numero,nombre,telefono,domicilio,notas) "
                                 "VALUES(:numero,:nombre,:telefono,:domicilio,:notas)"});
        ABMObject->setModifySql(
            {"UPDATE Socio SET nombre = :nombre, domicilio = :domicilio, telefono=:telefono, "
             "notas = :notas WHERE numero = :Old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM Socio WHERE numero = :Old_numero"});
    }
    static QString Clase() { return QStringLiteral("Socio"); }
    static bool Abstracta() { return false; }
};

// The same table through a statement that sets only some of the columns read.
class TEntidadSocioDomicilio : public TEntidadSocio
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadSocioDomicilio)
public:
    explicit TEntidadSocioDomicilio(QObject *owner = nullptr) : TEntidadSocio(owner)
    {
        // Runs after the base constructor and so replaces only the modify statement; reading,
        // inserting and deleting stay as in TEntidadSocio. NOMBRE and TELEFONO are read but not
        // written, which lets the tests change a column that this statement leaves alone.
        ABMObject->setModifySql(
            {"UPDATE Socio SET domicilio=:domicilio, notas =:notas WHERE numero=:Old_numero"});
    }
    static QString Clase() { return QStringLiteral("SocioDomicilio"); }
};

TOLVANA_ENTITY_CLASS(TEntidadSocio)
TOLVANA_ENTITY_CLASS(TEntidadSocioDomicilio)

namespace {

using namespace tolvana;
using test::TestEnvironment;

// A refusal's message is this line followed by the cause, kChanged or kHeld; lastChangeError()
// gives the cause alone.
const QString kFailed = QStringLiteral("No se pudo realizar el cambio\n");
const QString kChanged = QStringLiteral("El registro fue modificado o eliminado por otro usuario");
const QString kAskDelete = QStringLiteral("¿Desea eliminar permanentemente el elemento?");
const QString kHeld =
    QStringLiteral("Otro usuario está modificando este elemento; intente nuevamente");

// NOMBRE, TELEFONO, DOMICILIO, NOTAS of one row; empty when there is no such row.
using Row = QStringList;

// Members are declared in order of dependence: the transaction needs the database, and the broker
// works on both. TearDown frees them the other way round.
struct Desk
{
    std::unique_ptr<db::Database> database;
    std::unique_ptr<db::Transaction> transaction;
    std::unique_ptr<TEntityBroker> broker;
    QStringList messages;
};

class DesksTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        const bool server = GetParam();
        folder = std::make_unique<QTemporaryDir>(TestEnvironment::instance()->root() +
                                                 "/mostradores-XXXXXX");
        ASSERT_TRUE(folder->isValid());
        name = folder->path() + "/gimnasio.fdb";
        parameters = test::embeddedParameters();
        if (server) {
            // Skipping here leaves owner and the desks empty. TearDown still runs after a skip,
            // which is why it checks owner before using it.
            if (TestEnvironment::serverAddress().isEmpty())
                GTEST_SKIP()
                    << "no test Firebird server: start one with scripts/test-server.sh and export "
                       "TOLVANA_TEST_FB_SERVER and TOLVANA_TEST_FB_PASSWORD";
            // QTemporaryDir makes a folder for its owner alone, but here the server process
            // creates and opens the database file, possibly under another account.
            QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::WriteOther | QFile::ExeOther);
            name = TestEnvironment::serverAddress() + ":" + name;
            parameters.password = TestEnvironment::serverPassword();
        }
        owner = std::make_unique<db::Database>(name, parameters);
        owner->create();
        ownerTransaction = std::make_unique<db::Transaction>(*owner);
        db::Statement::executeImmediate(
            *owner, *ownerTransaction,
            "CREATE TABLE Socio (numero INTEGER NOT NULL PRIMARY KEY, nombre VARCHAR(40), "
            "telefono VARCHAR(30), domicilio VARCHAR(60), notas BLOB)");
        ownerTransaction->commit();
        SetModoSilencioso(true);
        // Answers every message box in place of a user: notes the text under the desk that is
        // acting and says Yes. The captured this is why TearDown takes the callback away first.
        SetRespuestaSilenciosa([this](const QString &msg, TMsgDlgType, TMsgDlgButtons) {
            acting->messages << msg;
            // Empties whileAsked before calling it, so a second question raised during the call
            // cannot run it again.
            if (msg == kAskDelete && whileAsked)
                std::exchange(whileAsked, {})();
            return int(mrYes);
        });
        for (Desk *desk : {&a, &b}) {
            desk->database = std::make_unique<db::Database>(name, parameters);
            desk->database->open();
            // As the connection module's: read committed, no wait.
            desk->transaction = std::make_unique<db::Transaction>(*desk->database);
            // Lets a desk that reads again inside its running transaction see what the other has
            // committed since.
            desk->transaction->setIsolation(db::Transaction::Isolation::ReadCommitted);
            // A row locked by the other desk gives an error at once. Waiting would never end here,
            // since both desks run on one thread and the holder could not go on to end its
            // transaction.
            desk->transaction->setLockWait(db::Transaction::LockWait::NoWait);
            desk->broker = std::make_unique<TEntityBroker>();
            act(*desk);
            desk->broker->addClass(TEntidadSocio::classRef());
            desk->broker->addClass(TEntidadSocioDomicilio::classRef());
            desk->broker->SetDataBase(desk->database.get(), desk->transaction.get());
        }
    }

    void TearDown() override
    {
        SetRespuestaSilenciosa({});
        SetModoSilencioso(false);
        // No broker may stay the process's one once its desk has freed it.
        SetEntityBroker(nullptr);
        for (Desk *desk : {&a, &b}) {
            desk->broker.reset();
            desk->transaction.reset();
            desk->database.reset();
        }
        ownerTransaction.reset();
        // Firebird does not drop a database that others are attached to, so the desks have closed
        // theirs by now. The folder goes last, with whatever is left in it.
        if (owner && owner->isOpen())
            owner->drop();
        owner.reset();
        folder.reset();
    }

    // What the desk does from here on is this desk's: its broker, its message boxes.
    void act(Desk &desk)
    {
        acting = &desk;
        SetEntityBroker(desk.broker.get());
    }

    // Both desks read the same three rows.
    void startRows()
    {
        // Works on the owner's attachment and commits, so a desk that opens its entity afterwards
        // reads these rows. The old rows go first, which gives each case the same start:
        // telephones 441, 442 and 443, one address, one note.
        db::Transaction t(*owner);
        t.start();
        db::Statement::executeImmediate(*owner, t, "DELETE FROM Socio");
        db::Statement insert(*owner, t);
        insert.prepare("INSERT INTO Socio VALUES (:numero, :nombre, :telefono, 'Calle 1', :notas)");
        const char *names[] = {"Ana", "Beto", "Carla"};
        for (int i = 0; i < 3; ++i) {
            insert.setParameter("numero", i + 1);
            insert.setParameter("nombre", names[i]);
            insert.setParameter("telefono", QString("44%1").arg(i + 1));
            insert.setParameter("notas", QByteArray("nota"));
            insert.execute();
        }
        t.commit();
    }

    // Leaves the desk acting, so after getting entities for a and then b, it is b's broker and
    // message list that are in use until the next act().
    TDataEntity *entity(Desk &desk, const QString &clase)
    {
        act(desk);
        TDataEntity *e = desk.broker->getEntity(clase, etMain);
        e->Open();
        return e;
    }

    // What the desk itself holds, to set against stored(). It moves the entity's current record to
    // the row, and gives an empty list when the desk no longer has it.
    static Row view(TDataEntity *e, int numero)
    {
        if (!e->Query->locate("NUMERO", numero))
            return {};
        Row row;
        for (const char *field : {"NOMBRE", "TELEFONO", "DOMICILIO", "NOTAS"})
            row << e->Query->fieldByName(field)->value().toString();
        return row;
    }

    // Reads in a transaction started just now, so it sees what is committed so far and nothing
    // that is still open. The columns come in view()'s order, so the two lists can be compared
    // directly.
    Row stored(int numero)
    {
        db::Transaction t(*owner);
        t.start();
        db::Statement st(*owner, t);
        st.prepare("SELECT nombre, telefono, domicilio, notas FROM Socio WHERE numero = :numero");
        st.setParameter("numero", numero);
        st.execute();
        Row row;
        if (st.fetch())
            for (int c = 0; c < 4; ++c)
                row << st.value(c).toString();
        return row;
    }

    // Goes the way of a user's edit: locate, edit, set, post. A refused write does not end the
    // test here; callers read lastChangeFailed() afterwards. When the row is not found the ASSERT
    // leaves before another row could be edited.
    static void change(TDataEntity *e, int numero, const char *field, const QVariant &value)
    {
        ASSERT_TRUE(e->Query->locate("NUMERO", numero));
        e->Query->edit();
        e->Query->fieldByName(field)->setValue(value);
        e->Query->post();
    }

    static void remove(TDataEntity *e, int numero)
    {
        ASSERT_TRUE(e->Query->locate("NUMERO", numero));
        e->Query->deleteRecord();
    }

    // As the window's "Borrar" does it: through the entity's action.
    static void removeAsTheWindow(TDataEntity *e, int numero)
    {
        ASSERT_TRUE(e->Query->locate("NUMERO", numero));
        e->ABorrar->update();
        ASSERT_TRUE(e->ABorrar->isEnabled());
        e->ABorrar->execute();
    }

    std::unique_ptr<QTemporaryDir> folder;
    QString name;
    db::ConnectionParameters parameters;
    std::unique_ptr<db::Database> owner; // the database as it stands, seen by neither desk
    std::unique_ptr<db::Transaction> ownerTransaction;
    Desk a, b;
    Desk *acting = &a;
    std::function<void()> whileAsked; // runs once while the next delete's confirmation is open
};

// The box the refused desk's user sees (ShowMessage's), kept as a picture for a reader of the
// tests.
void saveRefusalAsSeen(const QString &message, const QString &what)
{
    TDialogoForm box;
    box.SetMensaje(message);
    box.setTipo(mtInformation);
    box.setButtons(mbOK);
    box.show();
    // Gives the box a turn of the event loop to lay out and paint before it is grabbed.
    QCoreApplication::processEvents();
    QString name = what.toLower();
    // Turns the description into a file name. "a lost update: A changed" becomes
    // "a-lost-update--a-changed", and the split that skips empty parts joins it again with single
    // dashes.
    for (QChar &c : name)
        if (!c.isLetterOrNumber())
            c = u'-';
    box.grab().save(tolvana::test::screenshotPath(QStringLiteral("desks-refused-") +
                                                  name.split(u'-', Qt::SkipEmptyParts).join(u'-') +
                                                  QStringLiteral(".png")));
    box.close();
}

TEST_P(DesksTest, AChangeAppliesOnlyToTheRowAsThatDeskReadIt)
{
    using Action = std::function<void(TDataEntity *)>;
    struct Case
    {
        const char *what;
        QString clase; // desk B's entity
        int numero;
        Action deskA;  // posted and committed first
        Action deskB;  // on what desk B read before
        QString cause; // what desk B is told; empty when its change applies
        Row stored, viewA, viewB;
    };
    const Row before = {"Ana", "441", "Calle 1", "nota"};
    const Row telephoneA = {"Ana", "5555", "Calle 1", "nota"};
    // The first case is refused because B's statement would also write back the old 441, although
    // only the address was edited. The second shows what an accepted change leaves: 5555 and
    // 'Calle 2' are stored, but A still shows 'Calle 1' and B still 441, since neither has read
    // the row again. After a refusal B must show the row as stored, or no row if it is gone.
    const QList<Case> cases = {
        {"a lost update: A changed the telephone, B the address", "Socio", 1,
         [](TDataEntity *e) { change(e, 1, "TELEFONO", "5555"); },
         [](TDataEntity *e) { change(e, 1, "DOMICILIO", "Calle 2"); }, kChanged, telephoneA,
         telephoneA, telephoneA},
        {"B's statement does not set the telephone A changed",
         "SocioDomicilio",
         1,
         [](TDataEntity *e) { change(e, 1, "TELEFONO", "5555"); },
         [](TDataEntity *e) { change(e, 1, "DOMICILIO", "Calle 2"); },
         {},
         {"Ana", "5555", "Calle 2", "nota"},
         telephoneA,
         {"Ana", "441", "Calle 2", "nota"}},
        {"A changed the notes (a blob) that B's statement sets",
         "SocioDomicilio",
         1,
         [](TDataEntity *e) { change(e, 1, "NOTAS", QByteArray("nota de A")); },
         [](TDataEntity *e) { change(e, 1, "DOMICILIO", "Calle 2"); },
         kChanged,
         {"Ana", "441", "Calle 1", "nota de A"},
         {"Ana", "441", "Calle 1", "nota de A"},
         {"Ana", "441", "Calle 1", "nota de A"}},
        {"B edits a row A deleted",
         "Socio",
         2,
         [](TDataEntity *e) { remove(e, 2); },
         [](TDataEntity *e) { change(e, 2, "DOMICILIO", "Calle 2"); },
         kChanged,
         {},
         {},
         {}},
        {"B deletes a row A deleted",
         "Socio",
         2,
         [](TDataEntity *e) { remove(e, 2); },
         [](TDataEntity *e) { removeAsTheWindow(e, 2); },
         kChanged,
         {},
         {},
         {}},
        {"B deletes a row A changed",
         "Socio",
         3,
         [](TDataEntity *e) { change(e, 3, "TELEFONO", "5555"); },
         [](TDataEntity *e) { remove(e, 3); },
         kChanged,
         {"Carla", "5555", "Calle 1", "nota"},
         {"Carla", "5555", "Calle 1", "nota"},
         {"Carla", "5555", "Calle 1", "nota"}},
        {"B deletes a row nobody changed",
         "Socio",
         3,
         [](TDataEntity *e) { change(e, 1, "TELEFONO", "5555"); },
         [](TDataEntity *e) { remove(e, 3); },
         {},
         {},
         {"Carla", "443", "Calle 1", "nota"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come before the entities open, as they read the rows then. The check on view()
        // below makes sure that desk B holds the row before desk A changes it.
        startRows();
        TDataEntity *deskA = entity(a, "Socio");
        TDataEntity *deskB = entity(b, c.clase);
        ASSERT_EQ(view(deskB, c.numero), stored(c.numero));
        b.messages.clear();

        act(a);
        c.deskA(deskA);
        ASSERT_FALSE(deskA->lastChangeFailed()) << deskA->lastChangeError().toStdString();
        act(b);
        QSignalSpy failed(deskB, &TDataEntity::changeFailed);
        c.deskB(deskB);

        const bool refused = !c.cause.isEmpty();
        EXPECT_EQ(deskB->lastChangeFailed(), refused);
        EXPECT_EQ(failed.count(), refused ? 1 : 0);
        if (refused) {
            // Filtering leaves out the delete confirmation, which is in the same list when the
            // case goes through the window's action.
            EXPECT_EQ(b.messages.filter(kFailed), QStringList{kFailed + c.cause});
            saveRefusalAsSeen(kFailed + c.cause, c.what);
        }
        EXPECT_EQ(stored(c.numero), c.stored);
        EXPECT_EQ(view(deskA, c.numero), c.viewA);
        EXPECT_EQ(view(deskB, c.numero), c.viewB) << "desk B does not show what is stored";
        EXPECT_FALSE(deskB->Query->updatesPending());
        act(a);
        a.broker->releaseEntity(deskA);
        act(b);
        b.broker->releaseEntity(deskB);
    }
}

TEST_P(DesksTest, ARowHeldByTheOtherDesksOpenTransactionIsRefusedUntilItEnds)
{
    startRows();
    TDataEntity *deskA = entity(a, "Socio");
    TDataEntity *deskB = entity(b, "Socio");
    // Desk A writes without committing yet, as a batch of changes does.
    act(a);
    // Keeps the update inside desk A's open transaction, so Firebird holds the row locked until
    // that transaction ends.
    deskA->setCommitUpdates(false);
    change(deskA, 1, "TELEFONO", "5555");
    ASSERT_FALSE(deskA->lastChangeFailed()) << deskA->lastChangeError().toStdString();

    act(b);
    change(deskB, 1, "DOMICILIO", "Calle 2");
    EXPECT_TRUE(deskB->lastChangeFailed());
    EXPECT_EQ(b.messages, QStringList{kFailed + kHeld});
    saveRefusalAsSeen(kFailed + kHeld, "row held by the other desk");
    EXPECT_EQ(deskB->lastChangeError(), kHeld);
    EXPECT_EQ(stored(1), (Row{"Ana", "441", "Calle 1", "nota"}));

    // Once desk A gives its change up, desk B's second try goes through.
    a.transaction->rollback();
    // The row is again as desk B read it, with 441, so the check on the row finds no difference
    // this time.
    change(deskB, 1, "DOMICILIO", "Calle 2");
    EXPECT_FALSE(deskB->lastChangeFailed()) << deskB->lastChangeError().toStdString();
    EXPECT_EQ(stored(1), (Row{"Ana", "441", "Calle 2", "nota"}));
}

// The confirmation box runs its own event loop: a reload heard meanwhile (another desk's change, a
// watch's timer) moves the list under it. What goes is the row asked about, or nothing.
TEST_P(DesksTest, TheListReadAgainUnderTheDeleteConfirmationDeletesNoOtherRow)
{
    struct Case
    {
        const char *what;
        int numero;             // the row desk B asks to delete
        const char *deskA;      // committed by the other desk while the box is open
        QList<int> storedAfter; // the rows stored once desk B's delete ends
        bool refused;
    };
    // In the first case the list goes from 1, 2, 3 to 1, 3 under the box, and the second place now
    // belongs to row 3. A delete by position would take that row; the expected {1, 3} shows that
    // it stayed. The last case ends with the same rows for another reason: nothing else removed
    // row 2, so desk B's own delete did.
    const QList<Case> cases = {
        {"the other desk deleted the row asked about",
         2,
         "DELETE FROM Socio WHERE numero = 2",
         {1, 3},
         true},
        {"the other desk deleted the last row, asked about",
         3,
         "DELETE FROM Socio WHERE numero = 3",
         {1, 2},
         true},
        {"the other desk deleted every row", 1, "DELETE FROM Socio", {}, true},
        {"the list only read again", 2, nullptr, {1, 3}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startRows();
        TDataEntity *deskB = entity(b, "Socio");
        b.messages.clear();
        // Runs inside removeAsTheWindow, from the silent answer to the confirmation, and so
        // between the question and the delete. Its references to c and deskB are valid for that
        // whole time.
        whileAsked = [&] {
            if (c.deskA) {
                db::Transaction t(*owner);
                t.start();
                db::Statement::executeImmediate(*owner, t, c.deskA);
                t.commit();
            }
            // Makes desk B read its list again, which is what moves the records under the open
            // question.
            deskB->EntityChanged();
        };
        QSignalSpy failed(deskB, &TDataEntity::changeFailed);
        removeAsTheWindow(deskB, c.numero);

        QList<int> storedAfter;
        for (int numero = 1; numero <= 3; ++numero)
            if (!stored(numero).isEmpty())
                storedAfter << numero;
        EXPECT_EQ(storedAfter, c.storedAfter) << "a row other than the one asked about went";
        EXPECT_EQ(deskB->lastChangeFailed(), c.refused);
        EXPECT_EQ(failed.count(), c.refused ? 1 : 0);
        EXPECT_EQ(b.messages.filter(kFailed),
                  c.refused ? QStringList{kFailed + kChanged} : QStringList{});
        // Compares all three rows, since a wrong delete would show in a row that was not asked
        // about; for a deleted row both sides are empty.
        for (int numero = 1; numero <= 3; ++numero)
            EXPECT_EQ(view(deskB, numero), stored(numero)) << "desk B does not show what is stored";
        EXPECT_FALSE(deskB->Query->updatesPending());
        b.broker->releaseEntity(deskB);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DesksTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Becomes the suffix of each test's name, so a run can be filtered by
                             // engine.
                             return info.param ? std::string("Server") : std::string("Embedded");
                         });

} // namespace

#include "DesksTest.moc"

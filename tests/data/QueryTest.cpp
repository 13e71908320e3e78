/*
 * Runs a Query against a real table of five persons and checks its life from opening to closing:
 * moving, editing, applying cached changes, searching, events and refusals. An edit first lives
 * only in the query; applyUpdates() writes it with the statements of the UpdateSql object, the
 * transaction commits it, and commitUpdates() then clears its pending mark. Tests therefore look
 * at both sides, the query's own rows and what stored() reads through a second transaction.
 * Handlers set on the query run in the middle of its operations and may stop them by throwing
 * Abort.
 */
#include "platform/data/Query.h"

#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/UpdateSql.h"
#include "platform/db/DatabaseError.h"
#include "tests/support/DatabaseFixture.h"

#include <QSignalSpy>

using namespace tolvana;
using namespace tolvana::data;
using db::FieldType;

namespace {

// Each test gets a freshly filled table and a closed query on it, so it can set handlers or
// declare fields before it opens.
class QueryTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        // Has to come first, as the statements below use the fixture's database and transaction.
        DatabaseFixture::SetUp();
        exec("CREATE TABLE PERSONA (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20), "
             "ALTA DATE, SALDO NUMERIC(15,2))");
        transaction().commitRetaining();
        // Row 3, for example, is 'Persona 3', 2024-01-03 and 3.5; later checks rely on this
        // pattern.
        for (int i = 1; i <= 5; ++i)
            exec(QString("INSERT INTO PERSONA VALUES (%1, 'Persona %1', '2024-01-0%1', %1.5)")
                     .arg(i));
        // Committed so that the second transaction in stored() can see the rows too.
        transaction().commitRetaining();
        query.setObjectName("Persona");
        query.setDatabase(&database(), &transaction());
        query.setSqlText("SELECT NUMERO, NOMBRE, ALTA, SALDO FROM PERSONA\nORDER BY NUMERO");
        query.setKeyFields("NUMERO");
        update.setInsertSql({"INSERT INTO PERSONA (NUMERO, NOMBRE, ALTA, SALDO)",
                             "VALUES (:NUMERO, :NOMBRE, :ALTA, :SALDO)"});
        // :NUMERO is the edited value and :OLD_NUMERO the one before the edit. The WHERE clause
        // needs the old one, or a row whose key was changed could not be found.
        update.setModifySql({"UPDATE PERSONA SET NUMERO = :NUMERO, NOMBRE = :NOMBRE, ALTA = :ALTA,",
                             "SALDO = :SALDO WHERE NUMERO = :OLD_NUMERO"});
        update.setDeleteSql({"DELETE FROM PERSONA WHERE NUMERO = :OLD_NUMERO"});
        query.setUpdateObject(&update);
    }

    // What the database holds now, seen through a second transaction.
    QString stored(int numero)
    {
        db::Transaction other(database());
        other.start();
        db::Statement st(database(), other);
        st.prepare("SELECT NOMBRE FROM PERSONA WHERE NUMERO = :n");
        st.setParameter("n", numero);
        st.execute();
        // A missing row gives a marker text, so that it is not confused with an empty name.
        return st.fetch() ? st.value(0).toString() : QStringLiteral("<none>");
    }

    // The order matters: the pending marks are cleared only after the commit, so a failure in
    // either earlier step leaves the changes pending.
    void applyAndCommit()
    {
        query.applyUpdates();
        transaction().commitRetaining();
        query.commitUpdates();
    }

    Query query;
    UpdateSql update;
};

TEST_F(QueryTest, OpensWithFieldsFromTheResultAndWalksRows)
{
    std::vector<std::string> events;
    query.beforeOpen = [&](Dataset &) { events.push_back("beforeOpen"); };
    query.afterOpen = [&](Dataset &) { events.push_back("afterOpen"); };
    query.open();
    EXPECT_FALSE(query.hasDeclaredFields());
    ASSERT_EQ(query.fieldCount(), 4);
    // Field names are found whatever their case.
    EXPECT_EQ(query.fieldByName("nombre")->size(), 20);
    EXPECT_EQ(query.fieldByName("SALDO")->dataType(), FieldType::Numeric);
    EXPECT_EQ(query.recordCount(), 5);
    EXPECT_TRUE(query.bof());
    int seen = 0;
    while (!query.eof()) {
        ++seen;
        EXPECT_EQ(query.fieldByName("NUMERO")->asInteger(), seen);
        query.next();
    }
    EXPECT_EQ(seen, 5);
    // moveBy() returns the rows really moved. The loop ended on the fifth row, so going back 10
    // stops at the first after 4.
    EXPECT_EQ(query.moveBy(-10), -4);
    EXPECT_TRUE(query.bof());
    // Two rows on from the first is the third.
    EXPECT_EQ(query.moveBy(2), 2);
    EXPECT_EQ(query.fieldByName("NUMERO")->asInteger(), 3);
    // Walking the rows adds no further open events.
    EXPECT_EQ(events, (std::vector<std::string>{"beforeOpen", "afterOpen"}));
    query.close();
    EXPECT_EQ(query.fieldCount(), 0); // fields made from the result go with it
}

TEST_F(QueryTest, DeclaredFieldsStayAndCarryCalculatedValues)
{
    query.addField("NUMERO", FieldType::Integer);
    // Pointers to declared fields may be kept, because these fields survive a close; fields made
    // from the result would not.
    Field *nombre = query.addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 20);
    Field *saludo = query.addField("SALUDO", FieldType::VarChar, FieldKind::Calculated, 40);
    // Runs for the row the cursor stands on and again when a field is edited, so the greeting
    // follows both the move to the last row and the new name before any post.
    query.onCalcFields = [&](Dataset &) { saludo->setValue("Hola " + nombre->asString()); };
    EXPECT_TRUE(query.hasDeclaredFields());
    query.open();
    EXPECT_EQ(saludo->asString(), "Hola Persona 1");
    query.last();
    EXPECT_EQ(saludo->asString(), "Hola Persona 5");
    query.edit();
    nombre->setText("Ana");
    EXPECT_EQ(saludo->asString(), "Hola Ana");
    query.close();
    EXPECT_EQ(query.fieldCount(), 3);
    // The failed open must leave the query closed and keep all four declared fields.
    query.addField("FALTA", FieldType::Date); // declared, but not in the statement
    EXPECT_THROW(query.open(), DataError);
    EXPECT_FALSE(query.isActive());
    EXPECT_EQ(query.fieldCount(), 4);
}

TEST_F(QueryTest, CachedEditsApplyWithOldValuesAndStayPendingUntilCommitted)
{
    query.open();
    query.locate("NUMERO", 2);
    query.edit();
    // Changes the key itself from 2 to 20, which works only if the old value reaches the
    // statement.
    query.fieldByName("NUMERO")->setValue(20);
    query.fieldByName("NOMBRE")->setValue("Cambiado");
    query.post();
    EXPECT_EQ(query.updateStatus(), UpdateStatus::Modified);
    // After the post the old value is still there, because the apply has yet to use it.
    EXPECT_EQ(query.fieldByName("NUMERO")->oldValue(), QVariant(2));
    applyAndCommit();
    EXPECT_EQ(stored(20), "Cambiado");
    EXPECT_EQ(stored(2), "<none>");
    EXPECT_EQ(query.updateStatus(), UpdateStatus::Unmodified);

    query.append();
    EXPECT_EQ(query.updateStatus(), UpdateStatus::Inserted);
    // A row that is not in the database has nothing to go back to, so it has no old value.
    EXPECT_FALSE(query.fieldByName("NUMERO")->hasOldValue());
    query.fieldByName("NUMERO")->setValue(6);
    query.fieldByName("NOMBRE")->setValue("Nueva");
    query.post();
    query.first();
    // The insert and this delete are both pending now and go out in a single apply.
    query.deleteRecord();
    applyAndCommit();
    EXPECT_EQ(stored(6), "Nueva");
    EXPECT_EQ(stored(1), "<none>");
    EXPECT_FALSE(query.updatesPending());
}

TEST_F(QueryTest, AFailedApplyRolledBackReturnsEverythingToTheDatabaseState)
{
    query.open();
    // This first change is valid and the second one is not, so the apply fails after the first
    // could already have been written.
    query.locate("NUMERO", 1);
    query.edit();
    query.fieldByName("NOMBRE")->setValue("Primero");
    query.post();
    query.locate("NUMERO", 2);
    query.edit();
    query.fieldByName("NUMERO")->setValue(3); // duplicate key: fails at apply
    query.post();
    EXPECT_THROW(query.applyUpdates(), db::DatabaseError);
    // The rollback undoes what reached the database, and cancelUpdates() then drops the edits held
    // by the query. With only one of them the two sides would disagree.
    transaction().rollbackRetaining();
    query.cancelUpdates();
    EXPECT_EQ(stored(1), "Persona 1");
    ASSERT_TRUE(query.locate("NUMERO", 1));
    EXPECT_EQ(query.fieldByName("NOMBRE")->asString(), "Persona 1");
    // The row is found under its old number again, not under the 3 it was given.
    EXPECT_TRUE(query.locate("NUMERO", 2));
    EXPECT_FALSE(query.updatesPending());
}

TEST_F(QueryTest, UpdateHooksDecideAndRowCountIsChecked)
{
    query.open();
    query.edit();
    query.fieldByName("NOMBRE")->setValue("x");
    query.post();
    // The pending edit still names row 1, so its UPDATE will match nothing.
    exec("DELETE FROM PERSONA WHERE NUMERO = 1"); // gone meanwhile
    // The exception is caught here rather than with EXPECT_THROW, so that its row count can be
    // read.
    try {
        query.applyUpdates();
        FAIL() << "an update that changed no row was taken as applied";
    } catch (const RowCountError &e) {
        EXPECT_EQ(e.rows(), 0);
    }
    std::vector<UpdateKind> kinds;
    // Skip keeps the statement from running, so the row that failed above raises nothing this
    // time.
    query.onUpdateRecord = [&](Dataset &, UpdateKind kind, UpdateAction &action) {
        kinds.push_back(kind);
        action = UpdateAction::Skip;
    };
    query.applyUpdates();
    EXPECT_EQ(kinds, std::vector<UpdateKind>{UpdateKind::Modify});
    EXPECT_TRUE(query.updatesPending()); // skipped rows stay pending
    // Without this hook the update is tried again and fails again, which is what brings the error
    // hook into play.
    query.onUpdateRecord = nullptr;
    // Choosing Abort makes applyUpdates() throw Abort in place of the original error.
    query.onUpdateError = [](Dataset &, const std::exception &, UpdateKind, UpdateAction &action) {
        action = UpdateAction::Abort;
    };
    EXPECT_THROW(query.applyUpdates(), Abort);
}

TEST_F(QueryTest, RefusalsLeaveDataAndStateAsTheyWere)
{
    Field *numero = nullptr;
    EXPECT_THROW(query.edit(), DataError); // closed
    query.open();
    numero = query.fieldByName("NUMERO");
    EXPECT_THROW(numero->setValue(9), DataError); // browsing
    query.edit();
    EXPECT_THROW(numero->setText("doce"), DataError);
    // NOMBRE holds 20 characters, so 21 is one too many.
    EXPECT_THROW(query.fieldByName("NOMBRE")->setText(QString(21, 'x')), DataError);
    // Two characters fit easily in the length, so it is the characters themselves that are
    // refused.
    EXPECT_THROW(query.fieldByName("NOMBRE")->setText("日本"), DataError);
    EXPECT_EQ(numero->asInteger(), 1);
    // The handler already sees the new value through the field. When it throws, the field returns
    // to the old one, here from -1 to 1.
    numero->onValidate = [](Field &f) {
        if (f.asInteger() < 0)
            throw Abort();
    };
    EXPECT_THROW(numero->setValue(-1), Abort);
    EXPECT_EQ(numero->asInteger(), 1);
    numero->setRequired(true);
    // Clearing a required field is allowed while editing; the rule is applied at the post, which
    // leaves the edit open.
    numero->clear();
    EXPECT_THROW(query.post(), DataError);
    EXPECT_EQ(query.state(), DatasetState::Edit);
    query.beforePost = [](Dataset &) { throw Abort(); };
    // A valid number again, so that only the beforePost handler can stop the next post.
    numero->setValue(1);
    EXPECT_THROW(query.post(), Abort);
    EXPECT_EQ(query.state(), DatasetState::Edit);
    query.cancel();
    EXPECT_EQ(query.state(), DatasetState::Browse);
    EXPECT_FALSE(query.updatesPending());
    query.setReadOnly(true);
    EXPECT_THROW(query.insert(), DataError);
}

// A handler before a delete may wait on the user while the rows are read again: the delete then
// takes the row it was asked for or nothing, and never reads past the rows.
TEST_F(QueryTest, ADeleteWhoseRowMovedUnderItsHandlerTakesNoOtherRow)
{
    // One case of rows changing while a delete waits in its handler.
    struct Case
    {
        const char *what;
        int numero;           // the row asked about
        const char *meantime; // run and committed, then the rows read again
        bool refused;
        QList<int> storedAfter;
    };
    // In the first case row 3 moves from index 2 to index 1 and must still be the one deleted. In
    // the others it is gone, and no remaining row may be taken in its place.
    const QList<Case> cases = {
        {"another row went", 3, "DELETE FROM PERSONA WHERE NUMERO = 2", false, {1, 4, 5}},
        {"the row asked about went", 3, "DELETE FROM PERSONA WHERE NUMERO = 3", true, {1, 2, 4, 5}},
        {"every row went", 1, "DELETE FROM PERSONA", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases delete different rows, so each one starts again from all five.
        exec("DELETE FROM PERSONA");
        for (int i = 1; i <= 5; ++i)
            exec(QString("INSERT INTO PERSONA (NUMERO, NOMBRE) VALUES (%1, 'Persona %1')").arg(i));
        transaction().commitRetaining();
        // The old handler refers to the previous case, so it is removed before the query is used
        // again.
        query.beforeDelete = nullptr;
        query.close();
        query.open();
        ASSERT_TRUE(query.locate("NUMERO", c.numero));
        // Runs inside deleteRecord(): the rows change, are committed and are read again before the
        // delete goes on. When the row asked about is gone, locate() finds nothing and the cursor
        // stands elsewhere.
        query.beforeDelete = [&](Dataset &) {
            exec(c.meantime);
            transaction().commitRetaining();
            query.close();
            query.open();
            query.locate("NUMERO", c.numero);
        };
        if (c.refused) {
            try {
                query.deleteRecord();
                ADD_FAILURE() << "the delete went through";
            } catch (const RowCountError &e) {
                EXPECT_EQ(e.rows(), 0);
                EXPECT_EQ(e.message(), "El registro fue modificado o eliminado por otro usuario");
            }
            // A refused delete must not leave a change waiting for the next apply.
            EXPECT_FALSE(query.updatesPending());
        } else {
            query.deleteRecord();
            applyAndCommit();
        }
        QList<int> storedAfter;
        // Asks for each of the five numbers in order, so the list can be compared directly with
        // the expected one.
        for (int i = 1; i <= 5; ++i)
            if (stored(i) != "<none>")
                storedAfter << i;
        EXPECT_EQ(storedAfter, c.storedAfter);
    }
}

TEST_F(QueryTest, EmptyTextIsNullAndGetTextChains)
{
    query.open();
    Field *nombre = query.fieldByName("NOMBRE");
    query.edit();
    // Typing nothing into a text field stores NULL, not an empty string.
    nombre->setText("");
    EXPECT_TRUE(nombre->isNull());
    nombre->setText("ana");
    const Field::GetTextHandler upper = [](Field &, QString &text, bool) { text = text.toUpper(); };
    nombre->onGetText = upper;
    // A copy of the handler, captured by value below. The new handler calls it first, and calling
    // the field's own handler there would call itself without end.
    const Field::GetTextHandler saved = nombre->onGetText;
    nombre->onGetText = [saved](Field &f, QString &text, bool display) {
        saved(f, text, display);
        if (display)
            text += "!";
    };
    // text() passes false for display and gets ANA; displayText() passes true and gets the added
    // mark.
    EXPECT_EQ(nombre->text(), "ANA");
    EXPECT_EQ(nombre->displayText(), "ANA!");
    nombre->onGetText = saved;
    EXPECT_EQ(nombre->displayText(), "ANA");
}

TEST_F(QueryTest, LocateLookupAndBookmarks)
{
    // Added before the open so that the result includes it. The capital with an accent tests case
    // folding beyond plain ASCII.
    exec("INSERT INTO PERSONA VALUES (7, 'ÁLVARO Peña', NULL, 0)");
    query.open();
    // Both options are needed: the stored name is in capitals and goes on after the part searched
    // for.
    EXPECT_TRUE(query.locate("NOMBRE", "álvaro", locate::CaseInsensitive | locate::PartialKey));
    EXPECT_EQ(query.fieldByName("NUMERO")->asInteger(), 7);
    EXPECT_FALSE(
        query.locate("NOMBRE", "álvaro", locate::PartialKey)); // case matters without the option
    EXPECT_EQ(query.fieldByName("NUMERO")->asInteger(), 7);    // and the cursor stays
    // Several fields are separated by semicolons, and their values come as a list in the same
    // order.
    EXPECT_TRUE(query.locate("NUMERO;NOMBRE", QVariantList{3, "Persona 3"}));
    EXPECT_TRUE(query.locate("NUMERO", "4")); // text converted to the field's type
    EXPECT_EQ(query.lookup("NUMERO", 5, "NOMBRE"), QVariant("Persona 5"));
    // lookup() reads another row without moving the cursor, which stays where the last locate()
    // put it.
    EXPECT_EQ(query.fieldByName("NUMERO")->asInteger(), 4);
    EXPECT_FALSE(query.lookup("NUMERO", 99, "NOMBRE").isValid());
    // One result field gives a plain value and several give a list.
    EXPECT_EQ(query.lookup("NUMERO", 5, "NOMBRE;SALDO"), QVariant(QVariantList{"Persona 5", 5.5}));

    // A bookmark stays usable after the query is closed and opened again.
    const Bookmark onFour = query.bookmark();
    query.close();
    query.open();
    EXPECT_TRUE(query.gotoBookmark(onFour));
    EXPECT_EQ(query.fieldByName("NUMERO")->asInteger(), 4);
    exec("DELETE FROM PERSONA WHERE NUMERO = 4");
    query.reload();
    EXPECT_FALSE(query.bookmarkValid(onFour));
    EXPECT_FALSE(query.gotoBookmark(onFour)); // not an error: the nearest row instead
    // With row 4 gone the cursor lands on 5, although the call returned false.
    EXPECT_EQ(query.fieldByName("NUMERO")->asInteger(), 5);
}

TEST_F(QueryTest, MasterDetailFollowsTheMastersRow)
{
    exec("CREATE TABLE CUOTA (PERSONA INTEGER, MES INTEGER)");
    transaction().commitRetaining();
    exec("INSERT INTO CUOTA VALUES (1, 1)");
    exec("INSERT INTO CUOTA VALUES (1, 2)");
    exec("INSERT INTO CUOTA VALUES (2, 1)");
    query.open();
    DataSource source;
    source.setDataset(&query);
    Query detail;
    detail.setDatabase(&database(), &transaction());
    // :NUMERO is not set here; it is filled from the master's field of that name.
    detail.setSqlText("SELECT * FROM CUOTA WHERE PERSONA = :NUMERO");
    detail.setMasterSource(&source);
    detail.open();
    EXPECT_EQ(detail.recordCount(), 2);
    // Moving the master is enough to run the detail again: person 1 has two rows, person 2 one and
    // person 3 none.
    query.next();
    EXPECT_EQ(detail.recordCount(), 1);
    query.next();
    EXPECT_EQ(detail.recordCount(), 0);
}

TEST_F(QueryTest, DisabledControlsHoldNotificationsUntilEnabled)
{
    query.open();
    QSignalSpy resets(&query, &Dataset::reset);
    QSignalSpy moves(&query, &Dataset::currentRowChanged);
    // The calls nest, so two disables need two enables before anything is sent.
    query.disableControls();
    query.disableControls();
    query.next();
    query.edit();
    query.fieldByName("NOMBRE")->setValue("x");
    query.post();
    query.enableControls();
    // The first enable only lowers the count, so the move made above is still held back.
    EXPECT_EQ(moves.count(), 0);
    query.enableControls();
    // The move, edit and post are reported together, as one reset and one row change.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_FALSE(query.controlsDisabled());
}

TEST_F(QueryTest, EventsRunInOrderAndScrollEventsPair)
{
    query.open();
    std::vector<std::string> log;
    // Makes a handler that adds its name to the shared log, which must live as long as the
    // handlers do.
    auto rec = [&](const char *name) { return [&log, name](Dataset &) { log.push_back(name); }; };
    query.beforeScroll = rec("beforeScroll");
    query.afterScroll = rec("afterScroll");
    query.beforeInsert = rec("beforeInsert");
    query.afterInsert = rec("afterInsert");
    query.beforePost = rec("beforePost");
    query.afterPost = rec("afterPost");
    query.afterCancel = rec("afterCancel");
    query.beforeDelete = rec("beforeDelete");
    query.afterDelete = rec("afterDelete");
    query.next();
    query.insert();
    // Adds only afterCancel; leaving the inserted row causes no scroll events.
    query.cancel();
    query.deleteRecord();
    // The insert's scroll pair interleaves with its own events: beforeInsert comes before
    // beforeScroll, but afterInsert comes before afterScroll. No post events appear, as nothing
    // was posted.
    EXPECT_EQ(log, (std::vector<std::string>{"beforeScroll", "afterScroll", "beforeInsert",
                                             "beforeScroll", "afterInsert", "afterScroll",
                                             "afterCancel", "beforeDelete", "afterDelete"}));
    // A handler may clear itself while it runs.
    int calls = 0;
    query.afterScroll = [&](Dataset &ds) {
        ++calls;
        // The second next() finds no handler, so the count stays at 1.
        ds.afterScroll = nullptr;
    };
    query.next();
    query.next();
    EXPECT_EQ(calls, 1);
}

} // namespace

// The start-up opens every entity twice: while a KeepingPrepared lives the second open runs the
// statement the first prepared (seeing the rows as they are then), and when it ends the
// statement is let go, so the table can be dropped again.
TEST_F(QueryTest, AKeepingPreparedScopeKeepsClosedStatementsUntilItEnds)
{
    // The drop and its commit are tried together, so an error from either one is noticed.
    const auto dropPersona = [this] {
        exec("DROP TABLE PERSONA");
        transaction().commitRetaining();
    };
    {
        // The enclosing block sets how long statements are kept; leaving it destroys this object
        // and lets them go.
        const Query::KeepingPrepared keep;
        query.open();
        query.close();
        // Added between the two opens: a count of 6 shows that the kept statement was run again
        // and its old rows were not reused.
        exec("INSERT INTO PERSONA VALUES (6, 'Persona 6', NULL, NULL)");
        query.open();
        EXPECT_EQ(query.recordCount(), 6);
        query.close();
        // The query is closed, yet the table is still held by its prepared statement.
        EXPECT_THROW(dropPersona(), db::DatabaseError);
        // Clears the failed drop, so the one after the block starts afresh.
        transaction().rollbackRetaining();
    }
    EXPECT_NO_THROW(dropPersona());
}

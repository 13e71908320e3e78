// The row check of modify and delete statements: a desk's change applies only to the row as that
// desk read it. The other desk is a second attachment to the same database, whose changes are
// committed before this desk applies its own; statements in the shapes the entities give them.
#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/data/UpdateSql.h"
#include "tests/support/DatabaseFixture.h"

using namespace tolvana;
using namespace tolvana::data;

namespace {

// Each test resets two rows, lets a second attachment commit a change, then edits or deletes row 1
// through the query and applies it with the statement held by the update object. What the apply
// did is judged by the row count error and by the table itself, which is read back in a separate
// transaction and so shows only committed data. The order is the point: the query reads first, the
// other desk commits next, and the apply comes last. The note below is 40003 bytes long, so a
// change can sit deep inside a blob.
const QByteArray kLongNote = QByteArray(40000, 'n') + "fin";

class RowCheckTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        exec("CREATE TABLE FICHA (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40), "
             "TELEFONO VARCHAR(30), "
             "DOMICILIO VARCHAR(60), NOTAS BLOB, TEXTO BLOB SUB_TYPE TEXT, FOTO BLOB, ALTA "
             "TIMESTAMP, "
             "PRECIO FLOAT, VENCE DATE)");
        // The table has to be committed before the second attachment, opened next, can use it.
        transaction().commitRetaining();
        other = std::make_unique<db::Database>(databasePath(), test::embeddedParameters());
        other->open();
        query.setObjectName("Ficha");
        query.setDatabase(&database(), &transaction());
        query.setSqlText(
            "SELECT NUMERO, NOMBRE, TELEFONO, DOMICILIO, NOTAS, TEXTO, FOTO, ALTA, PRECIO, VENCE "
            "FROM FICHA ORDER BY NUMERO");
        query.setKeyFields("NUMERO");
        query.setUpdateObject(&update);
    }
    // The query and the second attachment go first, while the base fixture's database is still
    // open.
    void TearDown() override
    {
        query.close();
        other.reset();
        DatabaseFixture::TearDown();
    }

    // Row 1 as both desks first see it (a long binary note, short text and binary blobs), and
    // row 2.
    void resetRows()
    {
        query.close();
        exec("DELETE FROM FICHA");
        db::Statement insert(database(), transaction());
        // The values are picked to be awkward to compare: a timestamp with a fraction, 0.1, which
        // a FLOAT holds only approximately, and a null date.
        insert.prepare(
            "INSERT INTO FICHA VALUES (:n, 'Ana', '4455', 'Calle 1', :notas, 'nota', 'foto', "
            "'2024-03-01 10:15:30.250', 0.1, NULL)");
        insert.setParameter("n", 1);
        insert.setParameter("notas", kLongNote);
        insert.execute();
        exec("INSERT INTO FICHA (NUMERO, NOMBRE) VALUES (2, 'Beto')");
        // Committed so that the other attachment can see and change the rows; the query is opened
        // only afterwards and holds them as they are now.
        transaction().commitRetaining();
        query.open();
        ASSERT_TRUE(query.locate("NUMERO", 1));
    }

    // The other desk's change, committed.
    void otherDesk(const QString &sql)
    {
        db::Transaction t(*other);
        t.start();
        db::Statement st(*other, t);
        st.prepare(sql);
        // Only the statements that name :notas get the value: the same 40003 bytes with the one at
        // index 20000 turned from n to X. The length and both ends stay equal, so only a
        // comparison of the whole content notices.
        if (st.hasParameter("notas"))
            st.setParameter("notas", QByteArray(kLongNote).replace(20000, 1, "X"));
        st.execute();
        t.commit();
    }

    QVariant stored(const QString &column, int numero = 1)
    {
        db::Transaction t(database());
        t.start();
        db::Statement st(database(), t);
        st.prepare(QString("SELECT %1 FROM FICHA WHERE NUMERO = %2").arg(column).arg(numero));
        st.execute();
        return st.fetch() ? st.value(0) : QVariant(QStringLiteral("<none>"));
    }

    std::unique_ptr<db::Database> other;
    Query query;
    UpdateSql update;
};

// The desk edits DOMICILIO alone, but most statements also set TELEFONO from the value read
// earlier. Without the check, '4455' would go back over the other desk's '9999'. The first case
// guards the opposite mistake: VENCE is null, and in SQL a plain "= NULL" is never true, so a
// naive comparison would refuse a row nobody touched.
TEST_F(RowCheckTest, AModifyAppliesOnlyWhileTheColumnsItSetsHoldWhatWasRead)
{
    const QStringList everyColumn = {
        "UPDATE Ficha SET nombre = :nombre, telefono=:telefono, domicilio = :domicilio,",
        "notas = :notas, texto = :texto, foto = :foto, alta = :alta, precio = :precio,",
        "vence = :vence", "WHERE numero = :Old_numero"};
    // Sets two columns only, so a change to TELEFONO or NOMBRE must not cause a refusal.
    const QStringList someColumns = {
        "UPDATE Ficha SET domicilio=:domicilio, notas =:notas WHERE numero=:Old_numero"};
    struct Case
    {
        const char *what;
        QStringList statement;
        QString otherChange; // empty: the other desk changes nothing
        bool refused;
    };
    // The last three cases concern where the check goes in the statement. AND binds tighter than
    // OR, so a check merely appended to "NUMERO = 1 OR NUMERO = -1" would guard only the second
    // half, and row 1 would still match. Text appended after the "--" comment would be swallowed
    // by it, and ROWS 1 must stay behind the condition. The WHERE inside the quoted text is not a
    // clause. The trailing blank cases need an exact comparison, as one that pads with blanks
    // finds 'nota' and 'nota ' equal.
    const QList<Case> cases = {
        {"nothing changed meanwhile, with a float, a timestamp, nulls and blobs read",
         everyColumn,
         {},
         false},
        {"a set column changed", everyColumn, "UPDATE FICHA SET TELEFONO = '9999' WHERE NUMERO = 1",
         true},
        {"a set column changed to null", everyColumn,
         "UPDATE FICHA SET TELEFONO = NULL WHERE NUMERO = 1", true},
        {"a null set column got a value", everyColumn,
         "UPDATE FICHA SET VENCE = '2025-01-01' WHERE NUMERO = 1", true},
        {"the row went", everyColumn, "DELETE FROM FICHA WHERE NUMERO = 1", true},
        {"another row changed", everyColumn, "UPDATE FICHA SET TELEFONO = '1' WHERE NUMERO = 2",
         false},
        {"a column the statement does not set changed", someColumns,
         "UPDATE FICHA SET TELEFONO = '9999', NOMBRE = 'Otra' WHERE NUMERO = 1", false},
        {"a set blob column changed in the middle of a long value", someColumns,
         "UPDATE FICHA SET NOTAS = :notas WHERE NUMERO = 1", true},
        {"a text blob got a trailing blank", everyColumn,
         "UPDATE FICHA SET TEXTO = 'nota ' WHERE NUMERO = 1", true},
        {"a binary blob got a trailing blank", everyColumn,
         "UPDATE FICHA SET FOTO = 'foto ' WHERE NUMERO = 1", true},
        {"a condition with a top-level OR",
         {"UPDATE FICHA SET TELEFONO = :TELEFONO", "WHERE NUMERO = :OLD_NUMERO OR NUMERO = -1"},
         "UPDATE FICHA SET TELEFONO = '9999' WHERE NUMERO = 1",
         true},
        {"a condition ending in a comment, then other clauses",
         {"UPDATE FICHA F SET F.TELEFONO = :TELEFONO WHERE F.NUMERO = :OLD_NUMERO -- la fila leída",
          "ROWS 1"},
         "UPDATE FICHA SET TELEFONO = '9999' WHERE NUMERO = 1",
         true},
        {"a text that looks like a clause",
         {"UPDATE FICHA SET TELEFONO = :TELEFONO || ' WHERE x' WHERE NUMERO = :OLD_NUMERO"},
         "UPDATE FICHA SET TELEFONO = '9999' WHERE NUMERO = 1",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        update.setModifySql(c.statement);
        resetRows();
        if (!c.otherChange.isEmpty())
            otherDesk(c.otherChange);
        // Taken after the other desk's commit, so it is the telephone expected at the end whether
        // the apply is refused or not.
        const QVariant otherPhone = stored("TELEFONO");
        query.edit();
        query.fieldByName("DOMICILIO")->setValue("Calle 2");
        query.post();
        if (c.refused) {
            try {
                // A plain try is used because the error's row count is checked too: zero means the
                // statement found no row that still matched.
                query.applyUpdates();
                ADD_FAILURE() << "the change was written over the other desk's";
            } catch (const RowCountError &e) {
                EXPECT_EQ(e.rows(), 0);
            }
            // The transaction is undone and the pending edit dropped, so the next case starts with
            // nothing left over.
            transaction().rollbackRetaining();
            query.cancelUpdates();
            // Compared by inequality because the row may hold 'Calle 1' or be gone.
            EXPECT_NE(stored("DOMICILIO"), QVariant("Calle 2"));
        } else {
            EXPECT_NO_THROW(query.applyUpdates());
            // The commit has to come before the read below, which uses another transaction.
            transaction().commitRetaining();
            query.commitUpdates();
            EXPECT_EQ(stored("DOMICILIO"), QVariant("Calle 2"));
        }
        EXPECT_EQ(stored("TELEFONO"), otherPhone) << "the other desk's telephone was overwritten";
        // The check must not leak into the statement the caller set, or it would pile up with each
        // apply.
        EXPECT_EQ(update.modifySql(), c.statement);
    }
}

// A delete sets no columns, so a change in a column its statement never names must also stop it.
TEST_F(RowCheckTest, ADeleteAppliesOnlyToTheRowAsItWasRead)
{
    struct Case
    {
        const char *what;
        QString otherChange;
        bool refused;
    };
    const QList<Case> cases = {
        {"nothing changed meanwhile", {}, false},
        {"a column changed", "UPDATE FICHA SET DOMICILIO = 'Calle 9' WHERE NUMERO = 1", true},
        {"a long blob changed", "UPDATE FICHA SET NOTAS = :notas WHERE NUMERO = 1", true},
        {"the row went", "DELETE FROM FICHA WHERE NUMERO = 1", true},
    };
    update.setDeleteSql({"DELETE FROM Ficha WHERE numero = :Old_numero"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetRows();
        if (!c.otherChange.isEmpty())
            otherDesk(c.otherChange);
        const QVariant before = stored("DOMICILIO");
        query.deleteRecord();
        if (c.refused) {
            EXPECT_THROW(query.applyUpdates(), RowCountError);
            transaction().rollbackRetaining();
            query.cancelUpdates();
        } else {
            EXPECT_NO_THROW(query.applyUpdates());
            transaction().commitRetaining();
            query.commitUpdates();
        }
        EXPECT_EQ(stored("DOMICILIO"), c.refused ? before : QVariant("<none>"));
    }
}

TEST_F(RowCheckTest, ColumnsReadFromExpressionsOrOtherTablesAreNotCompared)
{
    exec("CREATE TABLE CIUDAD (NUMERO INTEGER NOT NULL PRIMARY KEY, TELEFONO VARCHAR(30))");
    transaction().commitRetaining();
    exec("INSERT INTO CIUDAD VALUES (1, 'central')");
    transaction().commitRetaining();
    // NOMBRE is read upper-cased, TELEFONO from another table: neither says what FICHA holds.
    query.setSqlText(
        "SELECT F.NUMERO, UPPER(F.NOMBRE) AS NOMBRE, C.TELEFONO, F.DOMICILIO FROM FICHA F "
        "JOIN CIUDAD C ON C.NUMERO = 1 ORDER BY F.NUMERO");
    update.setModifySql(
        {"UPDATE FICHA SET NOMBRE = :NOMBRE, DOMICILIO = :DOMICILIO WHERE NUMERO = :OLD_NUMERO"});
    resetRows();
    query.edit();
    query.fieldByName("DOMICILIO")->setValue("Calle 2");
    query.post();
    // The query read 'ANA' where the table holds 'Ana'. Had NOMBRE been compared, the row would
    // not match and the apply would throw although nobody changed it.
    EXPECT_NO_THROW(query.applyUpdates());
    transaction().commitRetaining();
    query.commitUpdates();
    EXPECT_EQ(stored("DOMICILIO"), QVariant("Calle 2"));
}

TEST_F(RowCheckTest, SwitchedOffTheLastWriterWins)
{
    update.setModifySql({"UPDATE FICHA SET TELEFONO = :TELEFONO, DOMICILIO = :DOMICILIO WHERE "
                         "NUMERO = :OLD_NUMERO"});
    update.setRowCheck(false);
    resetRows();
    otherDesk("UPDATE FICHA SET TELEFONO = '9999' WHERE NUMERO = 1");
    query.edit();
    query.fieldByName("DOMICILIO")->setValue("Calle 2");
    query.post();
    EXPECT_NO_THROW(query.applyUpdates());
    transaction().commitRetaining();
    // The value read before the other desk's change, '4455', has replaced its '9999'.
    EXPECT_EQ(stored("TELEFONO"), QVariant("4455"));
}

} // namespace

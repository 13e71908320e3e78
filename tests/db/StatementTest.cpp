/*
 * Runs prepared statements, transactions and error reporting against a live Firebird database set
 * up by the fixture. The database tests share one scratch table T, and most of them prepare SQL,
 * bind values by name, execute, then fetch and compare what the server returns. Helpers and tests
 * work on the fixture's own transaction, so they see their uncommitted rows. Second transactions
 * appear where conflicts or object lifetimes are tested. The parameter parser is tested alone,
 * without a database.
 */
#include "platform/db/DatabaseError.h"
#include "platform/db/NamedParameters.h"
#include "platform/db/WallClock.h"
#include "platform/text/Cp1252.h"
#include "tests/support/DatabaseFixture.h"

#include <QDateTime>

using namespace tolvana;
using namespace tolvana::db;
using tolvana::test::DatabaseFixture;

namespace {

class StatementTest : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        // ID is the primary key because roundTrip matches on it and the duplicate-key test relies
        // on it. N and N4 differ in scale, so scaling is checked with both two decimals and one.
        exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, B BIGINT, F FLOAT, "
             "D DOUBLE PRECISION, N NUMERIC(15,2), N4 NUMERIC(4,1), C CHAR(5), V VARCHAR(60), "
             "DT DATE, TM TIME, TS TIMESTAMP, BT BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY, "
             "BO BOOLEAN);");
        // Firebird makes a new table usable once its DDL is committed. Retaining keeps the
        // transaction active, so tests can execute at once without calling start().
        transaction().commitRetaining();
    }

    // Writes one value into row 1 and reads it back through a second statement. UPDATE OR INSERT
    // creates the row on the first call and updates it later, so one test can call this repeatedly
    // and the other columns keep their earlier values. The column name is put into the SQL text
    // because a parameter can only stand for a value.
    QVariant roundTrip(const QString &column, const QVariant &value)
    {
        Statement ins(database(), transaction());
        ins.prepare(
            QString("UPDATE OR INSERT INTO T (ID, %1) VALUES (1, :v) MATCHING (ID)").arg(column));
        ins.setParameter("v", value);
        ins.execute();
        Statement sel(database(), transaction());
        sel.prepare(QString("SELECT %1 FROM T WHERE ID = 1").arg(column));
        sel.execute();
        EXPECT_TRUE(sel.fetch());
        return sel.value(0);
    }
};

TEST_F(StatementTest, EveryColumnTypeRoundTripsWithNullApartFromEmpty)
{
    const QDateTime stamp = wallClock(QDate(2024, 3, 1), QTime(13, 5, 9, 250));
    // The length is given because the first byte is zero and would end a C string: four escaped
    // bytes plus the six of " bytes" make 10.
    const QByteArray binary("\x00\x01\xFF\x80 bytes", 10);
    // The expected value differs from the input where the column changes it: CHAR(5) pads "ab"
    // with three spaces, and N4 returns the integer 12 as the double 12.0. The BIGINT case is 2^53
    // + 1, which a double cannot hold, so a detour through floating point would show.
    struct Case
    {
        const char *column;
        QVariant in;
        QVariant expected;
    } cases[] = {
        {"S", -1234, -1234},
        {"B", Q_INT64_C(9007199254740993), Q_INT64_C(9007199254740993)},
        {"F", 1.1, 1.1},
        {"D", 0.1 + 0.2, 0.1 + 0.2},
        {"N", 12345.675, 12345.68}, // rounded half away from zero to the column's scale
        {"N", -0.005, -0.01},
        {"N", QString("42.5"), 42.5}, // text converted by the server, independent of locale
        {"N4", 12, 12.0},
        {"C", QString("ab"), QString("ab   ")},
        {"V", QString(""), QString("")},
        {"V", QString("Peña €"), QString("Peña €")},
        {"DT", QDate(1858, 11, 17), QDate(1858, 11, 17)},
        {"DT", QDate(2024, 2, 29), QDate(2024, 2, 29)},
        {"DT", QString("2024-03-01"), QDate(2024, 3, 1)},
        {"TM", QTime(23, 59, 58, 123), QTime(23, 59, 58, 123)},
        {"TS", stamp, stamp},
        {"BT", QString("línea 1\nlínea 2 ñ"), QString("línea 1\nlínea 2 ñ")},
        {"BT", QString(""), QString("")},
        {"BB", binary, binary},
        {"BO", true, true},
        {"BO", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.in.toString().toStdString());
        const QVariant got = roundTrip(c.column, c.in);
        // The double comparison allows only 4 units in the last place. FLOAT is single precision,
        // so 1.1 must come back as the double 1.1 and not as the widened 1.1000000238.
        if (c.expected.metaType().id() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(got.toDouble(), c.expected.toDouble());
        else
            EXPECT_EQ(got, c.expected);
        // Empty text in V and BT must count as a present value, because NULL is reported as an
        // invalid variant in the loop below.
        EXPECT_FALSE(got.isNull());
    }
    // Row 1 still holds the values written above, so each NULL has to overwrite real data to pass.
    for (const char *column : {"S", "B", "F", "N", "C", "V", "DT", "TM", "TS", "BT", "BB", "BO"}) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(roundTrip(column, QVariant()).isValid());
    }
}

// Column descriptions are available after prepare alone: nothing is executed here and T is empty.
TEST_F(StatementTest, ColumnsAreDescribed)
{
    Statement st(database(), transaction());
    st.prepare("SELECT ID, N AS AMOUNT, V, BT, BB, ID + 1 FROM T");
    ASSERT_EQ(st.columnCount(), 6);
    EXPECT_EQ(st.type(), Statement::Type::Select);
    EXPECT_EQ(st.column(0).type, FieldType::Integer);
    EXPECT_FALSE(st.column(0).nullable);
    // The alias becomes the name, while field and relation still point to the source column.
    EXPECT_EQ(st.column(1).name, "AMOUNT");
    EXPECT_EQ(st.column(1).field, "N");
    EXPECT_EQ(st.column(1).relation, "T");
    EXPECT_EQ(st.column(1).type, FieldType::Numeric);
    EXPECT_EQ(st.column(1).scale, 2);
    EXPECT_EQ(st.column(2).type, FieldType::VarChar);
    EXPECT_EQ(st.column(2).size, 60);
    EXPECT_EQ(st.column(3).type, FieldType::BlobText);
    EXPECT_EQ(st.column(4).type, FieldType::BlobBinary);
    // Lookup by name ignores case, and an unknown name gives -1 instead of throwing.
    EXPECT_EQ(st.columnIndex("amount"), 1);
    EXPECT_EQ(st.columnIndex("missing"), -1);
}

// The server inspects the stored bytes, so an encoding mistake that cancels out on reading cannot
// hide. In UTF-8 the euro sign would start with 0xE2 and not 0x80.
TEST_F(StatementTest, TextTravelsAsWindows1252Bytes)
{
    roundTrip("V", QString("€ñ"));
    EXPECT_EQ(scalar("SELECT ASCII_VAL(SUBSTRING(V FROM 1 FOR 1)) FROM T").toInt(), 0x80);
    EXPECT_EQ(scalar("SELECT ASCII_VAL(SUBSTRING(V FROM 2 FOR 1)) FROM T").toInt(), 0xF1);
    Statement st(database(), transaction());
    st.prepare("UPDATE T SET V = :v");
    // Text outside the code page is refused while binding, before anything is executed, so no
    // replacement characters reach the row.
    EXPECT_THROW(st.setParameter("v", QString("日本")), text::EncodingError);
}

// A Firebird blob segment holds at most 65,535 bytes. The text is 248,890 characters and the
// binary 200,000 bytes, so both need several segments.
TEST_F(StatementTest, LargeBlobsRoundTrip)
{
    QString big;
    for (int i = 0; i < 20000; ++i)
        big += QString("fila %1 ñ\n").arg(i);
    EXPECT_EQ(roundTrip("BT", big).toString(), big);
    QByteArray bytes(200000, '\0');
    // The cast keeps the low byte, so index 37 gives 259 - 256 = 3. The pattern runs through all
    // 256 byte values, zero included.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    EXPECT_EQ(roundTrip("BB", bytes).toByteArray(), bytes);
}

TEST_F(StatementTest, NamedParametersRepeatIgnoreCaseAndSkipQuotedText)
{
    exec("INSERT INTO T (ID, V) VALUES (1, 'a')");
    exec("INSERT INTO T (ID, V) VALUES (2, ':v')");
    Statement st(database(), transaction());
    // The names inside the literal and both comments are not parameters. ID appears twice in
    // different case but is listed once, in upper case.
    st.prepare(
        "SELECT ID FROM T WHERE (ID = :Id OR ID = :ID + :old_id) AND V <> ':v' /* :x */ -- :y\n");
    EXPECT_EQ(st.parameterNames(), QStringList({"ID", "OLD_ID"}));
    // One call fills both uses of ID: the condition becomes ID = 0 OR ID = 0 + 1, which only row 1
    // meets.
    st.setParameter("id", 0);
    st.setParameter("OLD_ID", 1);
    st.execute();
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toInt(), 1);
    EXPECT_FALSE(st.fetch());
    EXPECT_THROW(st.setParameter("x", 1), ClientError);
    EXPECT_FALSE(st.hasParameter("v"));
}

TEST(NamedParameterParsing, Cases)
{
    // Positions hold one entry per question mark, with an empty name for a plain one. A doubled
    // quote does not end a literal, an unterminated literal runs to the end of the text, and a
    // colon with no name after it stays as it is.
    struct Case
    {
        QString in, sql;
        QStringList names;
    } cases[] = {
        {"a = :a", "a = ?", {"A"}},
        {"a = :a_1$ AND b = ?", "a = ? AND b = ?", {"A_1$", ""}},
        {"x = 'it''s :no' AND y = :yes", "x = 'it''s :no' AND y = ?", {"YES"}},
        {"\"col:x\" = :p", "\"col:x\" = ?", {"P"}},
        {"t = '10:30'", "t = '10:30'", {}},
        {"a = 'unterminated :p", "a = 'unterminated :p", {}},
        {"a :: b", "a :: b", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        const ParsedSql parsed = parseNamedParameters(c.in);
        EXPECT_EQ(parsed.sql, c.sql);
        EXPECT_EQ(parsed.positions, c.names);
    }
}

TEST_F(StatementTest, PreparedOnceExecutedManyWithRowCounts)
{
    Statement ins(database(), transaction());
    ins.prepare("INSERT INTO T (ID, V) VALUES (:id, :v)");
    // New values are bound on each pass without preparing again, and the row count covers the
    // latest execution, not a running total.
    for (int i = 1; i <= 50; ++i) {
        ins.setParameter("id", i);
        ins.setParameter("v", QString("fila %1").arg(i));
        ins.execute();
        EXPECT_EQ(ins.rowsAffected(), 1);
    }
    Statement upd(database(), transaction());
    // IDs 41 to 50 qualify, so ten rows are updated, the same ten are deleted below and 40 remain.
    upd.prepare("UPDATE T SET V = NULL WHERE ID > :n");
    upd.setParameter("n", 40);
    upd.execute();
    EXPECT_EQ(upd.rowsAffected(), 10);
    Statement del(database(), transaction());
    del.prepare("DELETE FROM T WHERE V IS NULL");
    del.execute();
    EXPECT_EQ(del.rowsAffected(), 10);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM T").toLongLong(), 40);
}

TEST_F(StatementTest, ErrorsCarryTheirStatusCode)
{
    Statement st(database(), transaction());
    try {
        st.prepare("SELEC * FROM T");
        FAIL() << "a syntax error was accepted";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), status::dsqlError);
        EXPECT_EQ(e.sqlCode(), -104);
        EXPECT_TRUE(e.message().contains("Token unknown")) << e.message().toStdString();
    }
    // A failed prepare leaves the object unprepared but reusable: the same statement is prepared
    // with valid SQL below.
    EXPECT_FALSE(st.isPrepared());
    exec("INSERT INTO T (ID) VALUES (1)");
    try {
        exec("INSERT INTO T (ID) VALUES (1)");
        FAIL() << "a duplicate key was accepted";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.hasCode(status::uniqueKeyViolation)) << e.message().toStdString();
    }
    st.prepare("SELECT ID FROM T");
    EXPECT_THROW(st.value(0), ClientError); // no current row
    // A selected column's name is not a parameter name.
    EXPECT_THROW(st.setParameter("id", 1), ClientError);
}

TEST_F(StatementTest, DdlWithTrailingSemicolonAndGenerators)
{
    exec("CREATE GENERATOR GEN_T;");
    // The value is 2^40, beyond 32 bits. The default step of 1 gives ...777, then a step of 10
    // gives ...787.
    exec("SET GENERATOR GEN_T TO 1099511627776;");
    EXPECT_EQ(Statement::generatorValue(database(), transaction(), "GEN_T"),
              Q_INT64_C(1099511627777));
    EXPECT_EQ(Statement::generatorValue(database(), transaction(), "gen_t", 10),
              Q_INT64_C(1099511627787));
    EXPECT_THROW(Statement::generatorValue(database(), transaction(), "GEN_T; DROP TABLE T"),
                 ClientError);
}

TEST_F(StatementTest, CommitRetainingKeepsCursorsAndCommitClosesThem)
{
    for (int i = 1; i <= 3; ++i)
        exec(QString("INSERT INTO T (ID) VALUES (%1)").arg(i));
    Statement st(database(), transaction());
    st.prepare("SELECT ID FROM T ORDER BY ID");
    st.execute();
    ASSERT_TRUE(st.fetch());
    transaction().commitRetaining();
    // The second row arrives, so the cursor kept its position across the retaining commit.
    ASSERT_TRUE(st.fetch());
    EXPECT_EQ(st.value(0).toInt(), 2);
    transaction().commit();
    EXPECT_FALSE(st.isCursorOpen());
    // Fetching after the cursor was closed returns false and does not throw.
    EXPECT_FALSE(st.fetch());
    // A plain commit ends the transaction, so it must be started again, but the statement runs
    // without a new prepare.
    transaction().start();
    st.execute();
    EXPECT_TRUE(st.fetch());
}

TEST_F(StatementTest, ConflictingUpdatesAreReportedAsConflicts)
{
    exec("INSERT INTO T (ID, V) VALUES (1, 'a')");
    // Without this commit the other transactions could not see row 1, and their updates would
    // match nothing instead of conflicting.
    transaction().commitRetaining();
    Transaction other(database());
    // The lock holder runs on this same thread, so an unlimited wait would never end.
    other.setLockWait(Transaction::LockWait::NoWait);
    other.start();
    exec("UPDATE T SET V = 'b' WHERE ID = 1");
    try {
        Statement::executeImmediate(database(), other, "UPDATE T SET V = 'c' WHERE ID = 1");
        FAIL() << "the second update did not conflict";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.isConflict()) << e.message().toStdString();
        // One error carries several codes: code() gives the deadlock status, and hasCode() also
        // finds the update conflict.
        EXPECT_EQ(e.code(), status::deadlock);
        EXPECT_TRUE(e.hasCode(status::updateConflict));
    }
    other.rollback();
    Transaction timed(database());
    timed.setLockWait(Transaction::LockWait::Timeout, 1);
    timed.start();
    try {
        Statement::executeImmediate(database(), timed, "UPDATE T SET V = 'c' WHERE ID = 1");
        FAIL() << "the update with a lock timeout did not conflict";
    } catch (const DatabaseError &e) {
        // The row is still held when the wait runs out: reported as the same update conflict.
        EXPECT_TRUE(e.isConflict()) << e.message().toStdString();
    }
}

TEST_F(StatementTest, ObjectsCanBeFreedInAnyOrder)
{
    exec("INSERT INTO T (ID) VALUES (1)");
    // A second database file is used so that closing it leaves the fixture's own connection alone.
    auto db = std::make_unique<Database>(databasePath() + ".2.fdb", test::embeddedParameters());
    db->create();
    auto tr = std::make_unique<Transaction>(*db);
    tr->start();
    auto st = std::make_unique<Statement>(*db, *tr);
    st->prepare("SELECT 1 FROM RDB$DATABASE");
    st->execute();
    // The database goes first: its transaction and statement stay safe to use and to free.
    db->close();
    // Closing the database ends its transactions and unprepares its statements, even though their
    // objects live on.
    EXPECT_FALSE(tr->isActive());
    EXPECT_FALSE(st->isPrepared());
    db.reset();
    EXPECT_THROW(tr->start(), ClientError);
    EXPECT_THROW(st->prepare("SELECT 1 FROM RDB$DATABASE"), ClientError);
    tr.reset();
    st.reset();

    // The transaction goes before its statement.
    auto tr2 = std::make_unique<Transaction>(database());
    tr2->start();
    Statement st2(database(), *tr2);
    st2.prepare("SELECT ID FROM T");
    st2.execute();
    // Freeing the transaction closes the statement's cursor, and executing again is a ClientError
    // although the database is still open.
    tr2.reset();
    EXPECT_FALSE(st2.isCursorOpen());
    EXPECT_THROW(st2.execute(), ClientError);
}

} // namespace

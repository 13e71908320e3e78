// A query reading a larger result a batch at a time: rows further on, blobs, changes, reloads,
// views.
#include "platform/data/DataSource.h"
#include "platform/data/DatasetModel.h"
#include "platform/data/Query.h"
#include "platform/data/UpdateSql.h"
#include "tests/support/DatabaseFixture.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <functional>

using namespace tolvana;
using namespace tolvana::data;

namespace {

constexpr int kRows = 30;
constexpr int kBatch = 5;

// The rich-text concept of a movement; every seventh has none.
QVariant concepto(int numero)
{
    if (numero % 7 == 0)
        return QVariant();
    return QString("{\\rtf1 Cuota de %1 señas}").arg(numero);
}

class QueryFetchTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        exec("CREATE TABLE MOVIMIENTO (NUMERO INTEGER NOT NULL PRIMARY KEY, DETALLE VARCHAR(30), "
             "CONCEPTO BLOB SUB_TYPE TEXT)");
        transaction().commitRetaining();
        db::Statement ins(database(), transaction());
        ins.prepare("INSERT INTO MOVIMIENTO VALUES (:n, :d, :c)");
        for (int i = 1; i <= kRows; ++i) {
            ins.setParameter("n", i);
            ins.setParameter("d", QString("Movimiento %1").arg(i));
            ins.setParameter("c", concepto(i));
            ins.execute();
        }
        transaction().commitRetaining();
        query.setObjectName("Movimiento");
        query.setDatabase(&database(), &transaction());
        query.setSqlText("SELECT NUMERO, DETALLE, CONCEPTO FROM MOVIMIENTO ORDER BY NUMERO");
        query.setKeyFields("NUMERO");
        query.setFetchBatch(kBatch);
        update.setInsertSql({"INSERT INTO MOVIMIENTO VALUES (:NUMERO, :DETALLE, :CONCEPTO)"});
        update.setModifySql(
            {"UPDATE MOVIMIENTO SET NUMERO = :NUMERO, DETALLE = :DETALLE, CONCEPTO = :CONCEPTO",
             "WHERE NUMERO = :OLD_NUMERO"});
        update.setDeleteSql({"DELETE FROM MOVIMIENTO WHERE NUMERO = :OLD_NUMERO"});
        query.setUpdateObject(&update);
    }

    int numero() { return query.fieldByName("NUMERO")->asInteger(); }

    // Every row from the current one on, by number, checking each row's concept on the way.
    QList<int> walk()
    {
        QList<int> seen;
        for (; !query.eof(); query.next()) {
            seen << numero();
            EXPECT_EQ(query.fieldByName("CONCEPTO")->value(), concepto(numero()))
                << "row " << numero();
        }
        return seen;
    }

    static QList<int> range(int from, int to)
    {
        QList<int> out;
        for (int i = from; i <= to; ++i)
            out << i;
        return out;
    }

    void applyAndCommit()
    {
        query.applyUpdates();
        transaction().commitRetaining();
        query.commitUpdates();
    }

    Query query;
    UpdateSql update;
};

TEST_F(QueryFetchTest, RowsBeyondTheFirstBatchAreReadWhenReached)
{
    Bookmark onEighteen;
    {
        Query other;
        other.setDatabase(&database(), &transaction());
        other.setSqlText(query.sqlText());
        other.setKeyFields("NUMERO");
        other.setFetchBatch(Query::FetchAll);
        other.open();
        other.setCurrentRow(17);
        onEighteen = other.bookmark();
    }
    const struct
    {
        const char *name;
        std::function<bool()> reach; // false: the row was not found
        int expected;
    } cases[] = {
        {"moving forward", [&] { return query.moveBy(17) == 17; }, 18},
        {"next, one by one",
         [&] {
             for (int i = 0; i < 12; ++i)
                 query.next();
             return !query.eof();
         },
         13},
        {"last",
         [&] {
             query.last();
             return query.eof();
         },
         kRows},
        {"locate",
         [&] { return query.locate("DETALLE", "movimiento 23", locate::CaseInsensitive); }, 23},
        {"a bookmark", [&] { return query.gotoBookmark(onEighteen); }, 18},
        {"a view's row",
         [&] {
             query.setCurrentRow(20);
             return true;
         },
         21},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        query.open();
        EXPECT_EQ(query.fetchedCount(), kBatch); // opening reads the first batch only
        EXPECT_TRUE(c.reach());
        EXPECT_EQ(numero(), c.expected);
        EXPECT_EQ(query.fieldByName("DETALLE")->asString(),
                  QString("Movimiento %1").arg(c.expected));
        EXPECT_EQ(query.fieldByName("CONCEPTO")->value(), concepto(c.expected));
        query.close();
    }

    // A lookup leaves the cursor where it was; a missing row is searched for to the end.
    query.open();
    EXPECT_EQ(query.lookup("NUMERO", 26, "DETALLE"), QVariant("Movimiento 26"));
    EXPECT_EQ(numero(), 1);
    EXPECT_FALSE(query.locate("NUMERO", 99));
    EXPECT_EQ(numero(), 1);
    EXPECT_FALSE(query.canFetchMore());
    query.close();

    query.open();
    EXPECT_EQ(query.recordCount(), kRows);
    EXPECT_EQ(walk(), range(1, kRows));
}

// Before a commit or rollback closes the cursor and makes the blob ids unreadable, the query reads
// the rest of its rows and every concept it had not read; a commit retaining keeps both readable.
TEST_F(QueryFetchTest, TheResultOutlivesTheEndOfItsTransaction)
{
    const struct
    {
        const char *name;
        std::function<void()> end;
    } cases[] = {
        {"commit retaining", [&] { transaction().commitRetaining(); }},
        {"rollback retaining", [&] { transaction().rollbackRetaining(); }},
        {"commit", [&] { transaction().commit(); }},
        {"rollback", [&] { transaction().rollback(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        query.open();
        query.moveBy(2); // the third row's concept is read, the others wait
        EXPECT_EQ(query.fieldByName("CONCEPTO")->asString(), concepto(3).toString());
        query.first();
        c.end();
        transaction().ensureActive();
        EXPECT_EQ(walk(), range(1, kRows));
        query.close();
    }
}

TEST_F(QueryFetchTest, ChangesAppliedWhileRowsRemainLeaveEveryRowOnce)
{
    query.open();
    // The second row's number moves past the rows not read yet, so the cursor meets it again.
    query.setCurrentRow(1);
    query.edit();
    query.fieldByName("NUMERO")->setValue(100);
    query.post();
    applyAndCommit();
    // So does a new row.
    query.insert();
    query.fieldByName("NUMERO")->setValue(50);
    query.fieldByName("DETALLE")->setValue("Nuevo");
    query.post();
    applyAndCommit();
    // A row changed without touching its concept keeps it.
    query.setCurrentRow(3);
    ASSERT_EQ(numero(), 3);
    query.edit();
    EXPECT_EQ(query.fieldByName("CONCEPTO")->value(), concepto(3));
    query.fieldByName("DETALLE")->setValue("Cambiado");
    query.post();
    applyAndCommit();
    EXPECT_EQ(scalar("SELECT CONCEPTO FROM MOVIMIENTO WHERE NUMERO = 3"), concepto(3));
    // Deleting the last row read goes on to the next one, not read yet.
    query.setCurrentRow(query.fetchedCount() - 1);
    const int deleted = numero();
    ASSERT_TRUE(query.canFetchMore());
    query.deleteRecord();
    EXPECT_EQ(numero(), deleted + 1);
    applyAndCommit();

    QList<int> seen;
    for (query.first(); !query.eof(); query.next())
        seen << numero();
    QList<int> expected = range(1, kRows);
    expected.removeOne(2);
    expected.removeOne(deleted);
    expected << 50 << 100;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
    ASSERT_TRUE(query.locate("NUMERO", 100));
    EXPECT_EQ(query.fieldByName("CONCEPTO")->value(), concepto(2));

    // A row that could not be written does not hide the row it collided with.
    query.close();
    query.open();
    query.insert();
    query.fieldByName("NUMERO")->setValue(kRows);
    query.post();
    EXPECT_ANY_THROW(query.applyUpdates());
    transaction().rollbackRetaining();
    query.cancelUpdates();
    EXPECT_TRUE(query.locate("NUMERO", kRows));
    EXPECT_EQ(query.fieldByName("DETALLE")->asString(), QString("Movimiento %1").arg(kRows));
}

TEST_F(QueryFetchTest, AReloadReadsAsFarAsThePositionItKeeps)
{
    query.open();
    query.moveBy(17);
    exec("UPDATE MOVIMIENTO SET DETALLE = 'Otro' WHERE NUMERO = 18");
    transaction().commitRetaining();
    query.reload();
    EXPECT_EQ(numero(), 18);
    EXPECT_EQ(query.fieldByName("DETALLE")->asString(), "Otro");
    EXPECT_TRUE(query.canFetchMore()); // not the whole result
    EXPECT_EQ(walk(), range(18, kRows));
}

TEST_F(QueryFetchTest, ADetailRunsAgainFromItsFirstRowWhenTheMasterMoves)
{
    exec("CREATE TABLE CUOTA (MOVIMIENTO INTEGER, MES INTEGER)");
    transaction().commitRetaining();
    for (int m = 1; m <= 3; ++m)
        for (int mes = 1; mes <= 8; ++mes)
            exec(QString("INSERT INTO CUOTA VALUES (%1, %2)").arg(m).arg(m * 100 + mes));
    transaction().commitRetaining();
    query.open();
    DataSource master;
    master.setDataset(&query);
    Query detail;
    detail.setDatabase(&database(), &transaction());
    detail.setSqlText("SELECT MES FROM CUOTA WHERE MOVIMIENTO = :NUMERO ORDER BY MES");
    detail.setFetchBatch(3);
    detail.setMasterSource(&master);
    detail.open();
    const auto months = [&] {
        QList<int> out;
        for (detail.first(); !detail.eof(); detail.next())
            out << detail.field(0)->asInteger();
        return out;
    };
    for (int m = 1; m <= 3; ++m) {
        SCOPED_TRACE(m);
        detail.moveBy(4); // part of the way into this master's rows
        QList<int> expected;
        for (int mes = 1; mes <= 8; ++mes)
            expected << m * 100 + mes;
        EXPECT_EQ(months(), expected);
        query.next();
        EXPECT_EQ(detail.currentRow(), m < 3 ? 0 : -1); // the fourth has none
    }
}

TEST_F(QueryFetchTest, AViewScrolledToTheEndShowsEveryRowOnce)
{
    query.open();
    DatasetModel model(&query);
    QTableView view;
    view.setModel(&model);
    model.bindSelection(view.selectionModel());
    view.resize(360, 160);
    view.show();
    QApplication::processEvents();
    EXPECT_LT(model.rowCount(), kRows);
    for (int guard = 0; guard < 4 * kRows && model.canFetchMore(QModelIndex()); ++guard) {
        view.scrollToBottom();
        QApplication::processEvents();
    }
    ASSERT_EQ(model.rowCount(), kRows);
    for (int r = 0; r < kRows; ++r)
        EXPECT_EQ(model.index(r, 0).data().toInt(), r + 1) << "row " << r;
    // The cursor follows the view to the last row.
    view.setCurrentIndex(model.index(kRows - 1, 1));
    EXPECT_EQ(numero(), kRows);
    const QString folder = QApplication::applicationDirPath() + "/../test-output/screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(view.grab().save(folder + "/query-view-scrolled-to-the-end.png"));
}

} // namespace

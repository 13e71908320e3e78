/*
 * Opens a Query on a two-row PERSONA table, feeds it through a DataSource to one DatasetAction per
 * operation, and checks that the actions follow and drive the dataset. Control runs both ways:
 * query state decides which actions are enabled, and executing an action changes state and record
 * count. A post refused by an exception leaves the edit open, and a message box appears only when
 * the exception carries an error. The fixture silences messages through an environment variable,
 * so the test of the box has to lift that first.
 */
#include "platform/ui/DatasetActions.h"

#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "tests/support/DatabaseFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <functional>
#include <memory>

using namespace tolvana;
using namespace tolvana::data;
using ui::DatasetAction;
using Op = ui::DatasetAction::Operation;

namespace {

// SetUp creates the actions in this order and action() indexes them by enumerator value, so the
// list must match the declaration order of Op, starting at zero.
constexpr Op kOperations[] = {Op::Insert, Op::Edit, Op::Delete, Op::Post, Op::Cancel};

class DatasetActionsTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        qputenv("TOLVANA_SILENT_MESSAGES", "1");
        exec("CREATE TABLE PERSONA (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20))");
        // The new table is committed before the inserts that use it.
        transaction().commitRetaining();
        exec("INSERT INTO PERSONA VALUES (1, 'Ana')");
        exec("INSERT INTO PERSONA VALUES (2, 'Luis')");
        transaction().commitRetaining();
        query.setDatabase(&database(), &transaction());
        query.setSqlText(
            "SELECT NUMERO, NOMBRE FROM PERSONA WHERE NUMERO >= :DESDE ORDER BY NUMERO");
        // From 0 the query returns both rows; a test that wants an empty result raises DESDE to
        // 99.
        query.setParameter("DESDE", 0);
        source.setDataset(&query);
        for (Op op : kOperations)
            actions.push_back(std::make_unique<DatasetAction>(op, &source));
    }

    void TearDown() override
    {
        qunsetenv("TOLVANA_SILENT_MESSAGES");
        // The actions were given a pointer to source, so they are destroyed while source and query
        // still exist and before the base fixture shuts down.
        actions.clear();
        DatabaseFixture::TearDown();
    }

    DatasetAction &action(Op op) { return *actions[static_cast<size_t>(op)]; }

    Query query;
    DataSource source;
    std::vector<std::unique_ptr<DatasetAction>> actions; // in the order of Op
};

TEST_F(DatasetActionsTest, EnabledByTheDatasetsState)
{
    struct Case
    {
        const char *name;
        std::function<void()> setUp;
        // insert, edit, delete, post, cancel
        bool enabled[5];
    } cases[] = {
        {"closed", [] {}, {false, false, false, false, false}},
        {"browsing", [&] { query.open(); }, {true, true, true, false, false}},
        {"empty",
         [&] {
             query.setParameter("DESDE", 99);
             query.open();
         },
         {true, false, false, false, false}},
        {"read-only",
         [&] {
             query.setReadOnly(true);
             query.open();
         },
         {false, false, false, false, false}},
        {"editing",
         [&] {
             query.open();
             query.edit();
         },
         {false, false, false, true, true}},
        {"inserting",
         [&] {
             query.open();
             query.append();
         },
         {false, false, false, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case may leave an edit open, the query read-only or DESDE at 99, so each one starts
        // again from a closed, writable query that matches both rows.
        query.close();
        query.setReadOnly(false);
        query.setParameter("DESDE", 0);
        c.setUp();
        // No update pass: the actions follow the dataset by themselves.
        for (Op op : kOperations)
            EXPECT_EQ(action(op).isEnabled(), c.enabled[static_cast<int>(op)])
                << static_cast<int>(op);
    }
}

TEST_F(DatasetActionsTest, ExecutingRunsTheOperation)
{
    query.open();
    // The steps build on each other, so their order matters: two records, three once Insert adds
    // one, still three after Post stores it under key 3, and two again after Delete. The first
    // Post finds nothing being edited and must report that it did not run.
    struct Step
    {
        Op op;
        std::function<void()> before;
        bool runs;
        DatasetState state;
        int records;
    } steps[] = {
        {Op::Post, [] {}, false, DatasetState::Browse, 2},
        {Op::Insert, [] {}, true, DatasetState::Insert, 3},
        {Op::Post, [&] { query.fieldByName("NUMERO")->setValue(3); }, true, DatasetState::Browse,
         3},
        {Op::Edit, [] {}, true, DatasetState::Edit, 3},
        {Op::Cancel, [] {}, true, DatasetState::Browse, 3},
        {Op::Delete, [] {}, true, DatasetState::Browse, 2},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(static_cast<int>(s.op));
        s.before();
        EXPECT_EQ(action(s.op).execute(), s.runs);
        EXPECT_EQ(query.state(), s.state);
        EXPECT_EQ(query.recordCount(), s.records);
    }
    query.first();
    EXPECT_EQ(query.fieldByName("NUMERO")->asInteger(), 1); // the inserted row was the one deleted
}

TEST_F(DatasetActionsTest, ARefusalIsShownUnlessItIsAnAbort)
{
    qunsetenv("TOLVANA_SILENT_MESSAGES");
    query.open();
    struct Case
    {
        const char *name;
        std::function<void()> refuse;
        QString shown;
    } cases[] = {
        {"an error", [] { throw DataError("No se puede guardar"); }, "No se puede guardar"},
        {"a silent refusal", [] { throw Abort(); }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The hook runs before the post is carried out, so throwing from it refuses the post. It
        // may hold c by reference because cases outlives the loop.
        query.beforePost = [&c](Dataset &) { c.refuse(); };
        query.edit();
        QString shown;
        // Runs inside the message box's own loop, if there is a box.
        QMetaObject::invokeMethod(
            qApp,
            [&shown] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    shown = box->text();
                    // execute() is still waiting inside the box's loop and returns only after the
                    // box is closed.
                    box->done(0);
                }
            },
            Qt::QueuedConnection);
        // True even though the post was refused: the result tells that the operation was
        // attempted, not that it succeeded.
        EXPECT_TRUE(action(Op::Post).execute());
        // With no box no nested loop has run the queued call yet, so it is run here, while the
        // shown variable it refers to still exists.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(query.state(), DatasetState::Edit);
        query.cancel();
    }
}

} // namespace

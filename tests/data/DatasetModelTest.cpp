/*
 * Runs a DatasetModel over a query of four people and checks that an item view is shown the
 * dataset as it is: rows, cell texts, editability and current row. Changes go in from both sides,
 * through the dataset's calls and through the model or a view, and the other side is then read
 * back. Spies record how a change was announced, since a view depends on exact row signals as much
 * as on right data. The fixture opens the query before the model gets it.
 */
#include "platform/data/DatasetModel.h"

#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "tests/support/DatabaseFixture.h"
#include "tests/support/Printers.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <functional>

using namespace tolvana;
using namespace tolvana::data;

namespace {

// The first row of each rowsInserted or rowsRemoved.
QList<int> firstRows(const QSignalSpy &spy)
{
    // Both signals carry parent, first and last, so argument 1 is the first row.
    QList<int> rows;
    for (const QList<QVariant> &args : spy)
        rows << args.at(1).toInt();
    return rows;
}

class DatasetModelTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        exec("CREATE TABLE PERSONA (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20), "
             "SALDO NUMERIC(15,2))");
        transaction().commitRetaining();
        // Row index and NUMERO differ by one: index 2 holds NUMERO 3, "Persona 3" and 3.5. The
        // tests below count on this.
        for (int i = 1; i <= 4; ++i)
            exec(QString("INSERT INTO PERSONA VALUES (%1, 'Persona %1', %1.5)").arg(i));
        transaction().commitRetaining();
        query.setDatabase(&database(), &transaction());
        query.setSqlText("SELECT NUMERO, NOMBRE, SALDO FROM PERSONA ORDER BY NUMERO");
        query.setKeyFields("NUMERO");
        query.open();
        model.setDataset(&query);
    }

    // Every cell the model shows is the dataset's, row by row.
    void expectMirrorsDataset()
    {
        // A failed ASSERT leaves this helper and not the calling test; it keeps the loop from
        // reading rows or columns that one side lacks.
        ASSERT_EQ(model.rowCount(), query.recordCount());
        ASSERT_EQ(model.columnCount(), query.fieldCount());
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                EXPECT_EQ(model.index(r, c).data().toString(),
                          query.rowText(r, query.field(c), true))
                    << "row " << r << " column " << c;
    }

    // Declared before the model, so the model is destroyed first, while its dataset still exists.
    Query query;
    DatasetModel model;
};

TEST_F(DatasetModelTest, FollowsEditsRowByRowAndResetsOnlyForWholesaleChanges)
{
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // These pointers hold through the steps because none of them closes the query. After the
    // refresh further down they are not used again.
    Field *numero = query.fieldByName("NUMERO");
    Field *nombre = query.fieldByName("NOMBRE");
    // The steps build on each other and cannot be reordered. The insert makes five rows with the
    // new one at 1, so the last is 4; the append takes row 5 and its cancel removes row 5;
    // deleting row 0 leaves four rows with the new one first.
    struct Step
    {
        const char *name;
        std::function<void()> run;
        int insertedAt; // -1: none
        int removedAt;
        int changedRow; // the row of the last dataChanged, -1: none
    } steps[] = {
        {"insert before the second",
         [&] {
             query.setCurrentRow(1);
             query.insert();
         },
         1, -1, -1},
        {"type into it",
         [&] {
             numero->setValue(10);
             nombre->setText("Nueva");
         },
         -1, -1, 1},
        {"post it", [&] { query.post(); }, -1, -1, 1},
        {"edit the last",
         [&] {
             query.last();
             query.edit();
             nombre->setText("Cambiada");
         },
         -1, -1, 4},
        {"cancel the edit", [&] { query.cancel(); }, -1, -1, 4},
        {"append and cancel",
         [&] {
             query.append();
             query.cancel();
         },
         5, 5, -1},
        {"delete the first",
         [&] {
             query.first();
             query.deleteRecord();
         },
         -1, 0, -1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared so that each step answers for its own signals. The reset count is left to add up
        // over the whole run.
        inserted.clear();
        removed.clear();
        changed.clear();
        step.run();
        // Comparing whole lists also catches a signal too many: -1 becomes an empty list, and 5 a
        // list with a single 5.
        const auto rows = [](int at) { return at < 0 ? QList<int>() : QList<int>{at}; };
        EXPECT_EQ(firstRows(inserted), rows(step.insertedAt));
        EXPECT_EQ(firstRows(removed), rows(step.removedAt));
        // A step with -1 here makes no demand on dataChanged, so it passes with or without one.
        if (step.changedRow >= 0) {
            ASSERT_FALSE(changed.isEmpty());
            EXPECT_EQ(changed.last().at(0).toModelIndex().row(), step.changedRow);
        }
        expectMirrorsDataset();
    }
    EXPECT_EQ(resets.count(), 0);
    // The posted record stood at row 1 and moved up when the first was deleted.
    EXPECT_EQ(model.index(0, 1).data().toString(), "Nueva");

    query.refresh();
    // A lower bound, so the close and the open inside a refresh may each reset the model.
    EXPECT_GE(resets.count(), 1);
    expectMirrorsDataset();
    // Closed with notifications held: the views have not been told, and must find nothing freed.
    query.disableControls();
    query.close();
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "NOMBRE");
    EXPECT_FALSE(model.index(0, 1).data().isValid());
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    query.open();
    // The close and the reopening are both let through here, and the model must match the new
    // result at once.
    query.enableControls();
    expectMirrorsDataset();
    query.close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DatasetModelTest, CellsShowEachRowsTextAsItsFieldWould)
{
    Field *nombre = query.fieldByName("NOMBRE");
    Field *saldo = query.fieldByName("SALDO");
    saldo->setDisplayLabel("Saldo actual");
    // A handler that reads another field must see the row being shown, not the cursor's.
    nombre->onGetText = [&](Field &, QString &text, bool display) {
        if (display)
            text = QString("%1 (%2)").arg(text).arg(query.fieldByName("NUMERO")->asInteger());
    };
    // The cursor stays on row 0 while row 2 is shown, so a handler that read the cursor's record
    // would give "Persona 3 (1)".
    query.setCurrentRow(0);
    EXPECT_EQ(model.index(2, 1).data().toString(), "Persona 3 (3)");
    EXPECT_EQ(model.index(2, 1).data(Qt::EditRole).toString(), "Persona 3");
    EXPECT_EQ(query.fieldByName("NUMERO")->asInteger(), 1); // the cursor's record is back
    EXPECT_EQ(model.index(2, 2).data().toString(), "3,50");
    // ValueRole hands out the number itself, untouched by the decimal comma or the fixed decimals
    // of the display text.
    EXPECT_EQ(model.index(2, 2).data(DatasetModel::ValueRole).toDouble(), 3.5);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Saldo actual");
    EXPECT_EQ(model.index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_FALSE(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignRight);

    query.edit();
    query.fieldByName("NUMERO")->setValue(7);
    EXPECT_EQ(model.index(0, 1).data().toString(), "Persona 1 (7)"); // the record being edited
}

TEST_F(DatasetModelTest, WritesOnlyIntoTheCurrentRowWhileEditing)
{
    // Editable and accepted are separate answers: flags() says whether the cell can be typed into,
    // setData() whether this value was taken. "cuarenta" in the integer column is editable and
    // still refused.
    struct Case
    {
        const char *name;
        bool editing;
        int row;
        int column;
        QVariant value;
        bool editable;
        bool accepted;
    } cases[] = {
        {"browsing", false, 1, 1, "Otra", false, false},
        {"another row", true, 2, 1, "Otra", false, false},
        {"current row, text", true, 1, 1, "Otra", true, true},
        {"current row, a value", true, 1, 0, 42, true, true},
        {"text that is no number", true, 1, 0, "cuarenta", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the case before wrote, so each case starts from the stored record at row 1.
        query.cancel();
        query.setCurrentRow(1);
        if (c.editing)
            query.edit();
        const QModelIndex cell = model.index(c.row, c.column);
        // Taken after the edit begins and before the write, as a refused value must leave this
        // very text in the cell.
        const QString before = cell.data(Qt::EditRole).toString();
        EXPECT_EQ(bool(model.flags(cell) & Qt::ItemIsEditable), c.editable);
        EXPECT_EQ(model.setData(cell, c.value), c.accepted);
        EXPECT_EQ(cell.data(Qt::EditRole).toString(), c.accepted ? c.value.toString() : before);
    }
}

TEST_F(DatasetModelTest, ARefusedWriteKeepsItsReasonForTheView)
{
    // The new value can already be read from the field when the handler runs, and a throw refuses
    // it. DataError brings words for the user; Abort refuses without any.
    query.fieldByName("NOMBRE")->onValidate = [](Field &f) {
        if (f.asString() == "Nadie")
            throw DataError("Ese nombre no vale");
        if (f.asString() == "Callado")
            throw Abort();
    };
    // The order matters: each case that expects no message follows one that left a message, so a
    // text that was not cleared would show up.
    struct Case
    {
        const char *name;
        bool editing;
        QVariant value;
        bool accepted;
        QString error;
    } cases[] = {
        {"refused with words", true, "Nadie", false, "Ese nombre no vale"},
        {"taken after a refusal", true, "Otra", true, ""},
        {"refused with words again", true, "Nadie", false, "Ese nombre no vale"},
        {"refused silently", true, "Callado", false, ""},
        {"refused again", true, "Nadie", false, "Ese nombre no vale"},
        {"not writable while browsing", false, "Nadie", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The query stays in edit from one case to the next; the last case cancels to get back to
        // browsing.
        if (c.editing && !query.isEditing())
            query.edit();
        if (!c.editing)
            query.cancel();
        EXPECT_EQ(model.setData(model.index(query.currentRow(), 1), c.value), c.accepted);
        EXPECT_EQ(model.lastError(), c.error);
    }
}

TEST_F(DatasetModelTest, ViewAndCursorMoveTogether)
{
    QTableView view;
    view.setModel(&model);
    // Comes after setModel(), which is what gives the view its selection model. Binding also
    // brings the view to the cursor's row at once.
    model.bindSelection(view.selectionModel());
    EXPECT_EQ(view.currentIndex().row(), 0);

    view.setCurrentIndex(model.index(2, 1));
    EXPECT_EQ(query.currentRow(), 2);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(query.currentRow(), 1);

    query.last();
    EXPECT_EQ(view.currentIndex().row(), 3);
    EXPECT_EQ(view.currentIndex().column(), 1); // the column stays

    // The row after a deleted one becomes current, in the dataset and in the view alike.
    query.setCurrentRow(1);
    // Deleting row 1 moves the third person up to it, so the row number stays 1 although the
    // record is another.
    query.deleteRecord();
    EXPECT_EQ(query.currentRow(), 1);
    EXPECT_EQ(view.currentIndex().row(), 1);
    query.insert();
    EXPECT_EQ(view.currentIndex().row(), 1);
    query.cancel();
    EXPECT_EQ(view.currentIndex().row(), query.currentRow());
    // A refresh resets the model, and a reset clears a view's current index, so the binding has to
    // set it again.
    query.refresh();
    EXPECT_EQ(view.currentIndex().row(), query.currentRow());
}

TEST_F(DatasetModelTest, ARefusedMovePutsTheViewBack)
{
    QTableView view;
    view.setModel(&model);
    model.bindSelection(view.selectionModel());
    QSignalSpy refused(&model, &DatasetModel::moveRefused);
    struct Case
    {
        const char *name;
        std::function<void()> refuse;
        // The texts moveRefused should carry. An empty list means that a silent refusal does not
        // emit the signal at all.
        QStringList messages;
    } cases[] = {
        {"an error", [] { throw DataError("Falta el nombre"); }, {"Falta el nombre"}},
        {"a silent refusal", [] { throw Abort(); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        refused.clear();
        // Capturing c by reference is fine beyond the loop body, since it names an element of the
        // array, which lives until the test ends.
        query.beforePost = [&c](Dataset &) { c.refuse(); };
        query.edit();
        query.fieldByName("NOMBRE")->setText("Pendiente");
        // Down moves the view first; the dataset must then post the pending edit to leave the row,
        // and beforePost throws.
        QTest::keyClick(&view, Qt::Key_Down);
        EXPECT_EQ(query.currentRow(), 0);
        EXPECT_EQ(query.state(), DatasetState::Edit);
        EXPECT_EQ(view.currentIndex().row(), 0);
        // The row is checked before and after pending events run, so a queued step cannot carry
        // the view to row 1 later.
        QCoreApplication::processEvents();
        EXPECT_EQ(view.currentIndex().row(), 0);
        EXPECT_TRUE(view.selectionModel()->isRowSelected(0));
        QStringList messages;
        for (const QList<QVariant> &args : refused)
            messages << args.at(0).toString();
        EXPECT_EQ(messages, c.messages);
        query.cancel();
    }
    // With the handler gone the same key press posts and moves, which shows that the refusal was
    // what held the row.
    query.beforePost = nullptr;
    query.edit();
    query.fieldByName("NOMBRE")->setText("Ahora sí");
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(query.currentRow(), 1);
    EXPECT_EQ(model.index(0, 1).data().toString(), "Ahora sí");
}

TEST_F(DatasetModelTest, ADetailColumnShowsOnTheCurrentRowOnly)
{
    exec("CREATE TABLE CUOTA (PERSONA INTEGER, IMPORTE NUMERIC(15,2))");
    transaction().commitRetaining();
    exec("INSERT INTO CUOTA VALUES (1, 100)");
    exec("INSERT INTO CUOTA VALUES (2, 200)");
    DataSource master;
    master.setDataset(&query);
    Query detail;
    detail.setDatabase(&database(), &transaction());
    // The parameter takes its value from the master's current record, so the detail holds the fees
    // of one person at a time and has nothing to show for other rows.
    detail.setSqlText("SELECT IMPORTE FROM CUOTA WHERE PERSONA = :NUMERO");
    detail.setMasterSource(&master);
    detail.open();
    // A null dataset means the model's own; the second column reads its field from the detail.
    model.setColumns({{"NOMBRE", nullptr, QString()}, {"IMPORTE", &detail, "Cuota"}});

    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Cuota");
    EXPECT_EQ(model.index(0, 1).data().toString(), "100,00");
    EXPECT_EQ(model.index(1, 1).data().toString(), "");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    query.next();
    EXPECT_EQ(model.index(0, 1).data().toString(), "");
    EXPECT_EQ(model.index(1, 1).data().toString(), "200,00");
    // Both rows need a dataChanged that covers column 1: row 0, whose amount goes blank, and row
    // 1, which gains one. Without the first, a view would go on painting 100,00. One wide range or
    // several small ones will do.
    bool toldRow0 = false, toldRow1 = false;
    for (const auto &args : changed) {
        const QModelIndex from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
        if (from.column() <= 1 && to.column() >= 1) {
            toldRow0 = toldRow0 || (from.row() <= 0 && to.row() >= 0);
            toldRow1 = toldRow1 || (from.row() <= 1 && to.row() >= 1);
        }
    }
    EXPECT_TRUE(toldRow0 && toldRow1);
    query.next(); // no fee for the third
    EXPECT_EQ(model.index(2, 1).data().toString(), "");
    EXPECT_EQ(model.index(2, 0).data().toString(), "Persona 3");
}

TEST_F(DatasetModelTest, OutlivesItsDatasetAndView)
{
    auto *own = new Query;
    own->setDatabase(&database(), &transaction());
    own->setSqlText("SELECT NUMERO FROM PERSONA");
    own->open();
    DatasetModel m(own);
    auto *view = new QTableView;
    view->setModel(&m);
    m.bindSelection(view->selectionModel());
    delete view;
    // The selection model died with its view, so this cursor move must not reach for it.
    own->next();
    EXPECT_EQ(m.rowCount(), 4);
    delete own;
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
}

} // namespace

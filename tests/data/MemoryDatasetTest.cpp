/*
 * Exercises the in-memory dataset: loading from a query, clones over shared rows, indexes, master
 * and detail, filters and the change log. Most tests fill a small table through addRow, merge the
 * change log so that those rows become the baseline, then change rows and compare the IDs shown,
 * in order, with a literal list. The expected lists therefore depend on the exact names, groups,
 * fees and NULLs in fillSocios and in the filter fixture's SetUp. Rows are edited through the
 * cursor, so a locate or setCurrentRow comes before an edit wherever the cursor is not already on
 * the right row.
 */
#include "platform/data/MemoryDataset.h"

#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "tests/support/DatabaseFixture.h"

#include <QSignalSpy>

using namespace tolvana;
using namespace tolvana::data;
using db::FieldType;

namespace {

using Ids = std::vector<int>;

// The ID of every row the dataset shows, in order.
Ids ids(Dataset &ds)
{
    // Rows are read by number, not by moving the cursor, so a test can still check currentRow()
    // after calling this.
    Ids out;
    const Field *id = ds.fieldByName("ID");
    for (int r = 0; r < ds.recordCount(); ++r)
        out.push_back(ds.rowValue(r, id).toInt());
    return out;
}

// Values go in by field position, so the list must follow the order of the addField calls and may
// not be longer than the field list. The cursor ends on the new row if the filter and the master
// link let it show.
void addRow(Dataset &ds, const QVariantList &values)
{
    ds.append();
    for (qsizetype i = 0; i < values.size(); ++i)
        ds.field(static_cast<int>(i))->setValue(values[i]);
    ds.post();
}

// Socios: ID, NOMBRE, GRUPO; the rows settled, as if read.
void fillSocios(MemoryDataset &ds)
{
    ds.setObjectName("Socios");
    ds.addField("ID", FieldType::Integer);
    ds.addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 30);
    ds.addField("GRUPO", FieldType::Integer);
    ds.createDataset();
    // The names are chosen for sorting: 4 and 6 are equal, 2 differs from them only by its
    // capital, and 3 is NULL. Row 4 has the NULL group.
    const QVariant null;
    addRow(ds, {1, "beta", 2});
    addRow(ds, {2, "Alfa", 1});
    addRow(ds, {3, null, 2});
    addRow(ds, {4, "alfa", null});
    addRow(ds, {5, "Beta", 1});
    addRow(ds, {6, "alfa", 2});
    // Without this the six rows would still be pending inserts, and cancelUpdates in the tests
    // would take them away instead of going back to them.
    ds.mergeChangeLog();
    // The appends leave the cursor on the last row; tests that edit straight after filling count
    // on being at ID 1.
    ds.first();
}

// Edits whatever row the cursor is on. The post is what moves the row to its new place in the
// index or takes it out of the filter, and the cursor may then stand elsewhere.
void setText(Dataset &ds, const char *field, const QVariant &value)
{
    ds.edit();
    ds.fieldByName(field)->setValue(value);
    ds.post();
}

// ---------------------------------------------------------------- filling from a query

class MemoryDatasetDbTest : public test::DatabaseFixture
{
};

TEST_F(MemoryDatasetDbTest, LoadFromQueryCopiesFieldsWithTheirSettingsAndHandlersAndEveryRow)
{
    exec("CREATE TABLE SOCIO (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(30), ALTA DATE, "
         "CUOTA NUMERIC(9,2), PLAN_ID INTEGER)");
    transaction().commitRetaining();
    exec("INSERT INTO SOCIO VALUES (1, 'Ana', '2024-01-15', 30.5, 10)");
    exec("INSERT INTO SOCIO VALUES (2, NULL, NULL, NULL, NULL)");
    exec("INSERT INTO SOCIO VALUES (3, 'Peña', '2023-12-31', 45, 20)");
    transaction().commitRetaining();

    // The lookup field of the query and its copy both point at this dataset, so it is declared
    // before them and destroyed after them.
    MemoryDataset plans;
    plans.addField("ID", FieldType::Integer);
    plans.addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 20);
    plans.createDataset();
    addRow(plans, {10, "Mensual"});
    addRow(plans, {20, "Anual"});

    Query q;
    q.setDatabase(&database(), &transaction());
    q.setSqlText("SELECT ID, NOMBRE, ALTA, CUOTA, PLAN_ID FROM SOCIO ORDER BY ID");
    // The settings below are spread over the fields with values that stand out, so that one lost
    // in the copy shows up in the comparison loop.
    q.addField("ID", FieldType::Integer)->setVisible(false);
    Field *nombre = q.addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 30);
    nombre->setDisplayLabel("Nombre y apellidos");
    nombre->setDisplayWidth(25);
    nombre->setTag(7);
    nombre->setRequired(true);
    nombre->setComponentName("edNombre");
    nombre->setUserData(QStringLiteral("datos"));
    int changes = 0;
    // The copied handler holds the same reference to `changes`. The count of 1 expected after a
    // single edit of the copy thus also shows that loading three rows did not fire it.
    nombre->onChange = [&](Field &) { ++changes; };
    nombre->onGetText = [](Field &, QString &text, bool) { text = text.toUpper(); };
    q.addField("ALTA", FieldType::Date)->setReadOnly(true);
    Field *cuota = q.addField("CUOTA", FieldType::Numeric);
    cuota->setScale(2);
    cuota->onValidate = [](Field &f) {
        if (f.asFloat() < 0)
            throw DataError("negativa");
    };
    q.addField("PLAN_ID", FieldType::Integer);
    Field *plan = q.addField("PLAN", FieldType::VarChar, FieldKind::Lookup, 20);
    plan->setLookupDataset(&plans);
    plan->setKeyFields("PLAN_ID");
    plan->setLookupKeyFields("ID");
    plan->setLookupResultField("NOMBRE");
    q.addField("ETIQUETA", FieldType::VarChar, FieldKind::Calculated, 40);
    q.onCalcFields = [](Dataset &ds) { ds.fieldByName("ETIQUETA")->setValue("de la consulta"); };

    MemoryDataset mem;
    // Set before loading and different from the query's handler: ETIQUETA must come out as \"3!\"
    // for ID 3, not as the query's text, so the dataset's own calculation is the one that runs.
    mem.onCalcFields = [](Dataset &ds) {
        ds.fieldByName("ETIQUETA")->setValue(ds.fieldByName("ID")->asString() + "!");
    };
    mem.loadFrom(q);
    EXPECT_FALSE(q.isActive()); // opened for the reading only

    ASSERT_EQ(mem.fieldCount(), q.fieldCount());
    for (int i = 0; i < q.fieldCount(); ++i) {
        const Field *a = q.field(i), *b = mem.field(i);
        SCOPED_TRACE(a->fieldName().toStdString());
        EXPECT_EQ(b->fieldName(), a->fieldName());
        EXPECT_EQ(b->dataType(), a->dataType());
        EXPECT_EQ(b->kind(), a->kind());
        EXPECT_EQ(b->size(), a->size());
        EXPECT_EQ(b->scale(), a->scale());
        EXPECT_EQ(b->isRequired(), a->isRequired());
        EXPECT_EQ(b->isReadOnly(), a->isReadOnly());
        EXPECT_EQ(b->isVisible(), a->isVisible());
        EXPECT_EQ(b->displayLabel(), a->displayLabel());
        EXPECT_EQ(b->displayWidth(), a->displayWidth());
        EXPECT_EQ(b->tag(), a->tag());
        EXPECT_EQ(b->componentName(), a->componentName());
        EXPECT_EQ(b->userData(), a->userData());
        EXPECT_EQ(b->lookupDataset(), a->lookupDataset());
        EXPECT_EQ(b->keyFields(), a->keyFields());
        EXPECT_EQ(b->lookupKeyFields(), a->lookupKeyFields());
        EXPECT_EQ(b->lookupResultField(), a->lookupResultField());
        // Two std::function objects cannot be compared with each other, so only their presence is
        // checked here; the edits further down show what the copies do.
        EXPECT_EQ(bool(b->onValidate), bool(a->onValidate));
        EXPECT_EQ(bool(b->onChange), bool(a->onChange));
        EXPECT_EQ(bool(b->onGetText), bool(a->onGetText));
        EXPECT_EQ(b->dataset(), &mem);
    }

    // loadFrom closed the query again, so it is reopened to have its rows to compare with.
    q.open();
    ASSERT_EQ(mem.recordCount(), 3);
    for (int r = 0; r < 3; ++r) {
        for (const Field *f : q.fields()) {
            // Calculated and lookup values are left out because the two datasets calculate
            // ETIQUETA differently; both kinds are checked by value below.
            if (f->kind() == FieldKind::Data) {
                EXPECT_EQ(mem.rowValue(r, mem.fieldByName(f->fieldName())), q.rowValue(r, f))
                    << "row " << r << " " << f->fieldName().toStdString();
            }
        }
    }
    const Ids expectedIds{1, 2, 3};
    EXPECT_EQ(ids(mem), expectedIds);
    EXPECT_EQ(mem.rowValue(2, mem.fieldByName("ETIQUETA")), QVariant("3!"));
    EXPECT_EQ(mem.rowValue(0, mem.fieldByName("PLAN")), QVariant("Mensual"));
    // Row 1 is ID 2, whose PLAN_ID is NULL, so the lookup finds no plan and gives a null value.
    EXPECT_EQ(mem.rowValue(1, mem.fieldByName("PLAN")), QVariant());
    // Rows that come from a load are the baseline and do not count as pending inserts.
    EXPECT_FALSE(mem.updatesPending());

    // The copied handlers act on the copy.
    mem.first();
    EXPECT_EQ(mem.fieldByName("NOMBRE")->displayText(), "ANA");
    mem.edit();
    // The refusal comes from the copied onValidate and leaves the edit open, so the next setValue
    // and the post still belong to the same edit.
    EXPECT_THROW(mem.fieldByName("CUOTA")->setValue(-1), DataError);
    mem.fieldByName("NOMBRE")->setValue("Otra");
    EXPECT_EQ(changes, 1);
    mem.post();

    // Edits never reach the database, whatever the update protocol says.
    mem.applyUpdates();
    mem.commitUpdates();
    EXPECT_FALSE(mem.updatesPending());
    EXPECT_EQ(mem.fieldByName("NOMBRE")->asString(), "Otra");
    EXPECT_EQ(scalar("SELECT NOMBRE FROM SOCIO WHERE ID = 1"), QVariant("Ana"));
}

// ---------------------------------------------------------------- clones

TEST(MemoryDatasetTest, ClonesSeeEachOthersChangesWithCursorsOrderAndFilterOfTheirOwn)
{
    MemoryDataset a;
    fillSocios(a);
    MemoryDataset b;
    b.cloneFrom(a);
    EXPECT_TRUE(b.sharesRowsWith(a));
    EXPECT_EQ(ids(b), ids(a));

    b.setCurrentRow(3);
    EXPECT_EQ(a.currentRow(), 0);

    // Connected to b while the edits are made in a, so what is counted is the news that reaches
    // the other clone.
    QSignalSpy changed(&b, &Dataset::rowChanged);
    QSignalSpy bReset(&b, &Dataset::reset);
    a.setCurrentRow(1);
    setText(a, "NOMBRE", "cambiado");
    EXPECT_EQ(b.rowValue(1, b.fieldByName("NOMBRE")), QVariant("cambiado"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(b.currentRow(), 3);

    addRow(b, {7, "nuevo", 1});
    EXPECT_EQ(a.recordCount(), 7);
    EXPECT_TRUE(a.locate("ID", 7));

    // b stands on row 3. Deleting ID 3, which is row 2, shifts ID 4 up to row 2, so b has to move
    // its row number to stay on the same record.
    b.setCurrentRow(3); // ID 4
    a.locate("ID", 3);
    a.deleteRecord();
    EXPECT_EQ(ids(b), (Ids{1, 2, 4, 5, 6, 7}));
    EXPECT_EQ(b.fieldByName("ID")->asInteger(), 4); // its cursor stays on its row
    EXPECT_EQ(bReset.count(), 0);                   // told row by row

    // Order and filter are each one's own.
    b.setIndexFieldNames("NOMBRE");
    // Three rows have group 1: ID 5 \"Beta\", ID 2 \"cambiado\" and ID 7 \"nuevo\". The capital
    // sorts first, which gives 5, 2, 7.
    b.setFilter("GRUPO = 1");
    b.setFiltered(true);
    EXPECT_EQ(ids(b), (Ids{5, 2, 7}));
    EXPECT_EQ(ids(a), (Ids{1, 2, 4, 5, 6, 7}));

    // An edit posted in one moves the row in the other's order and out of its filter.
    a.locate("ID", 5);
    setText(a, "NOMBRE", "zeta");
    EXPECT_EQ(ids(b), (Ids{2, 7, 5}));
    setText(a, "GRUPO", 2);
    EXPECT_EQ(ids(b), (Ids{2, 7}));

    // One change log: cancelling in either undoes what both did.
    EXPECT_EQ(a.changeCount(), 4);
    // The four changes are counted by row, not by post: 2 modified, 7 inserted, 3 deleted and 5
    // modified, although 5 was posted twice.
    b.cancelUpdates();
    EXPECT_EQ(ids(a), (Ids{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(a.rowValue(1, a.fieldByName("NOMBRE")), QVariant("Alfa"));
    // The cancel restores the rows but leaves b's index and filter in force: \"Alfa\" and \"Beta\"
    // are the two names in group 1.
    EXPECT_EQ(ids(b), (Ids{2, 5}));
    EXPECT_FALSE(a.updatesPending());
}

TEST(MemoryDatasetTest, EitherCloneMayBeFreedFirst)
{
    for (const bool originalFirst : {true, false}) {
        SCOPED_TRACE(originalFirst ? "original freed first" : "clone freed first");
        auto original = std::make_unique<MemoryDataset>();
        fillSocios(*original);
        auto clone = std::make_unique<MemoryDataset>();
        clone->cloneFrom(*original);
        // Leaves a change in the shared log before one side goes, so that the survivor must keep
        // both the new value and the old one needed to cancel it.
        setText(*clone, "NOMBRE", "pendiente");

        std::unique_ptr<MemoryDataset> &gone = originalFirst ? original : clone;
        // Bound to the other object before the reset, so it stays valid once `gone` is freed.
        MemoryDataset &kept = originalFirst ? *clone : *original;
        gone.reset();

        EXPECT_EQ(ids(kept), (Ids{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(kept.rowValue(0, kept.fieldByName("NOMBRE")), QVariant("pendiente"));
        addRow(kept, {7, "otro", 1});
        kept.first();
        // Deletes ID 1, the row already modified through the clone. Cancelling must bring it back
        // with its first value, \"beta\", and not with the pending one.
        kept.deleteRecord();
        kept.cancelUpdates();
        EXPECT_EQ(ids(kept), (Ids{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(kept.rowValue(0, kept.fieldByName("NOMBRE")), QVariant("beta"));
    }
}

// ---------------------------------------------------------------- indexes

TEST(MemoryDatasetTest, IndexesOrderStablyWithNullsFirstAndDescendingFields)
{
    MemoryDataset ds;
    fillSocios(ds);
    ds.addIndex("nombre_ci", "NOMBRE", "", indexing::CaseInsensitive);
    // Only GRUPO runs downwards; NOMBRE still ascends within each group. Group 2 gives 3 (NULL), 6
    // \"alfa\", 1 \"beta\", then group 1 gives 2 and 5, and the NULL group comes last with 4.
    ds.addIndex("grupo_desc", "GRUPO;NOMBRE", "GRUPO");
    ds.addIndex("todo_desc", "NOMBRE", "", indexing::Descending);
    EXPECT_EQ(ds.indexNames(), (QStringList{"DEFAULT_ORDER", "CHANGEINDEX", "nombre_ci",
                                            "grupo_desc", "todo_desc"}));

    struct Case
    {
        const char *indexName;
        const char *indexFields;
        Ids expected;
    } cases[] = {
        // Text by character code: capitals first; equal keys keep insertion order.
        {"", "NOMBRE", {3, 2, 5, 4, 6, 1}},
        {"NOMBRE_CI", "", {3, 2, 4, 6, 1, 5}},
        // Descending is the exact reverse: its NULLs go last.
        {"grupo_desc", "", {3, 6, 1, 2, 5, 4}},
        {"todo_desc", "", {1, 4, 6, 5, 2, 3}},
        {"", "GRUPO;ID", {4, 2, 5, 1, 3, 6}},
        {"DEFAULT_ORDER", "", {1, 2, 3, 4, 5, 6}},
        {"", "", {1, 2, 3, 4, 5, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.indexName) + "/" + c.indexFields);
        if (*c.indexFields)
            ds.setIndexFieldNames(c.indexFields);
        else
            ds.setIndexName(c.indexName);
        EXPECT_EQ(ids(ds), c.expected);
    }

    // The change index: untouched rows, then the changed ones in the order they changed.
    ds.setIndexName("CHANGEINDEX");
    ds.locate("ID", 4);
    setText(ds, "GRUPO", 9);
    ds.locate("ID", 2);
    setText(ds, "GRUPO", 9);
    EXPECT_EQ(ids(ds), (Ids{1, 3, 5, 6, 4, 2}));

    // Puts a known index in force first, so that the checks after the refusals can tell that a
    // failed call changed neither the index nor the order.
    ds.setIndexName("todo_desc");
    EXPECT_THROW(ds.deleteIndex("DEFAULT_ORDER"), DataError);
    EXPECT_THROW(ds.deleteIndex("changeindex"), DataError);
    EXPECT_THROW(ds.addIndex("TODO_DESC", "ID"), DataError);
    EXPECT_THROW(ds.addIndex("mal", "NOEXISTE"), DataError);
    EXPECT_THROW(ds.addIndex("mal", "ID", "NOMBRE"), DataError); // descending but not in the index
    EXPECT_THROW(ds.setIndexName("nada"), DataError);
    EXPECT_THROW(ds.setIndexFieldNames("ID;NOEXISTE"), DataError);
    EXPECT_EQ(ds.indexName(), "todo_desc");
    EXPECT_EQ(ds.rowValue(0, ds.fieldByName("ID")), QVariant(1));
    // Deleting the index in use is allowed and falls back to insertion order; the edits of GRUPO
    // above do not affect that order.
    ds.deleteIndex("todo_desc");
    EXPECT_EQ(ds.indexName(), "");
    EXPECT_EQ(ids(ds), (Ids{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(ds.findIndex("todo_desc"));
    // An ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(ds.findIndex("grupo_desc"));
    EXPECT_EQ(ds.findIndex("grupo_desc")->descendingFields, "GRUPO");
}

TEST(MemoryDatasetTest, PostedRowsMoveToTheirPlaceTellingViewsRowByRow)
{
    MemoryDataset ds;
    fillSocios(ds);
    ds.setIndexFieldNames("NOMBRE");
    ASSERT_EQ(ids(ds), (Ids{3, 2, 5, 4, 6, 1}));
    // Connected once the index is set, so the spies count only what the posts below send out.
    QSignalSpy reset(&ds, &Dataset::reset);
    QSignalSpy removed(&ds, &Dataset::rowsRemoved);
    QSignalSpy inserted(&ds, &Dataset::rowsInserted);

    // ID 2 leaves row 1 and comes back at row 5. The second number is counted with the row already
    // taken out: five rows remain, 0 to 4, and it goes after them. The cursor follows the record.
    ds.locate("ID", 2);
    setText(ds, "NOMBRE", "zeta");
    EXPECT_EQ(ids(ds), (Ids{3, 5, 4, 6, 1, 2}));
    EXPECT_EQ(ds.currentRow(), 5);
    EXPECT_EQ(ds.fieldByName("ID")->asInteger(), 2);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(0).toInt(), 5);

    // Equal keys: a row inserted in the middle sorts by where it was inserted.
    ds.locate("ID", 6);
    // Insert puts the new row before the current one, ID 6. Both are \"alfa\", so 7 lands between
    // 4 and 6 although it is the newest row.
    ds.insert();
    ds.fieldByName("ID")->setValue(7);
    ds.fieldByName("NOMBRE")->setValue("alfa");
    ds.post();
    EXPECT_EQ(ids(ds), (Ids{3, 5, 4, 7, 6, 1, 2}));
    EXPECT_EQ(ds.fieldByName("ID")->asInteger(), 7);

    ds.append();
    ds.fieldByName("ID")->setValue(8);
    ds.fieldByName("NOMBRE")->setValue("Alfa");
    ds.post();
    // \"Alfa\" sorts by its capital, after the NULL and before \"Beta\", so the row appended last
    // shows up at row 1 and takes the cursor with it.
    EXPECT_EQ(ids(ds), (Ids{3, 8, 5, 4, 7, 6, 1, 2}));
    EXPECT_EQ(ds.currentRow(), 1);
    EXPECT_EQ(reset.count(), 0);

    // The order without index is where rows were inserted.
    ds.setIndexFieldNames("");
    EXPECT_EQ(ids(ds), (Ids{1, 2, 3, 4, 5, 7, 6, 8}));
}

// ---------------------------------------------------------------- master and detail

TEST(MemoryDatasetTest, DetailShowsTheMasterRowsOnlyAndFollowsIt)
{
    MemoryDataset master;
    fillSocios(master);
    MemoryDataset pagos;
    pagos.addField("ID", FieldType::Integer);
    pagos.addField("SOCIO", FieldType::Integer);
    pagos.addField("IMPORTE", FieldType::Double);
    pagos.createDataset();
    // Amounts are ten times the ID, so descending IMPORTE lists the payments of one member with
    // the highest ID first.
    for (const auto &[id, socio] :
         std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 1}, {4, 3}, {5, 2}, {6, 1}})
        addRow(pagos, {id, socio, 10.0 * id});
    pagos.mergeChangeLog();
    // Made read-only after the rows are filled in through setValue; the append further down still
    // has to receive the master's value here.
    pagos.fieldByName("SOCIO")->setReadOnly(true);
    pagos.addIndex("por_socio", "SOCIO;IMPORTE", "IMPORTE");
    pagos.setIndexName("por_socio");

    DataSource source;
    source.setDataset(&master);
    pagos.setMasterSource(&source);
    // This names the master's field. The detail's side of the link comes from the current index,
    // whose first field is SOCIO, so that index must start with the linking field.
    pagos.setMasterFields("ID");

    // Member 4 has no payments and is visited between two that do, so the detail has to empty
    // itself, with -1 as its current row, and fill again.
    const std::pair<int, Ids> cases[] = {{1, {6, 3, 1}}, {2, {5, 2}}, {4, {}}, {3, {4}}};
    for (const auto &[socio, expected] : cases) {
        SCOPED_TRACE(socio);
        master.locate("ID", socio);
        EXPECT_EQ(ids(pagos), expected);
        EXPECT_EQ(pagos.currentRow(), expected.empty() ? -1 : 0);
    }

    // A new payment belongs to the master's row, read-only link field and all.
    master.locate("ID", 2);
    pagos.append();
    EXPECT_EQ(pagos.fieldByName("SOCIO")->value(), QVariant(2));
    pagos.fieldByName("ID")->setValue(7);
    // 35 falls between the 50 of payment 5 and the 20 of payment 2, hence 5, 7, 2 once posted.
    pagos.fieldByName("IMPORTE")->setValue(35.0);
    pagos.post();
    EXPECT_EQ(ids(pagos), (Ids{5, 7, 2}));
    EXPECT_TRUE(pagos.fieldByName("SOCIO")->isReadOnly());

    // An edit of the master's link value is followed once posted.
    master.edit();
    // Changing the link value from 2 to 1 leaves the detail on member 2's payments while the edit
    // is open; the post switches it to those of member 1.
    master.fieldByName("ID")->setValue(1);
    EXPECT_EQ(ids(pagos), (Ids{5, 7, 2}));
    master.post();
    EXPECT_EQ(ids(pagos), (Ids{6, 3, 1}));

    // Without a master the link no longer limits the rows: the six first payments and the new one
    // all show.
    pagos.setMasterSource(nullptr);
    EXPECT_EQ(pagos.recordCount(), 7);
}

// ---------------------------------------------------------------- filter

class MemoryDatasetFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.addField("ID", FieldType::Integer);
        ds.addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 30);
        ds.addField("ALTA", FieldType::Date);
        ds.addField("CUOTA", FieldType::Double);
        ds.addField("ACTIVO", FieldType::Boolean);
        ds.addField("CODIGO", FieldType::Char, FieldKind::Data, 5);
        ds.addField("ULTIMA", FieldType::Timestamp);
        ds.createDataset();
        // Every column but ID has a NULL somewhere, so the cases can tell an unknown comparison
        // from a false one.
        const QVariant null;
        addRow(ds, {1, "Ana", QDate(2024, 1, 15), 30.5, true, "A1   ",
                    QDateTime(QDate(2024, 3, 1), QTime(9, 30))});
        addRow(ds, {2, "it's", QDate(2024, 2, 1), 45.0, false, null, null});
        addRow(ds, {3, null, QDate(2023, 12, 31), null, true, "B2",
                    QDateTime(QDate(2024, 3, 1), QTime(18, 0))});
        addRow(ds, {4, "ana maría", QDate(2024, 1, 15), null, false, "B2", null});
        addRow(ds, {5, "Berta", null, 12.0, null, "A1",
                    QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))});
        ds.mergeChangeLog();
        // Filtering is on before there is any filter text; an empty filter lets all rows through,
        // and each later setFilter takes effect at once.
        ds.setFiltered(true);
    }

    MemoryDataset ds;
};

TEST_F(MemoryDatasetFilterTest, ExpressionsPickTheirRows)
{
    // A row shows only if the filter is true, not merely unknown: CUOTA < 20 gives 5 alone, as 3
    // and 4 have no fee. A plain date compares as midnight, so ALTA >= '2024/01/15 00:00:01'
    // leaves out the rows of that same day.
    struct Case
    {
        const char *filter;
        Ids expected;
        // Applies to = as well as to LIKE: 'ANA' finds \"Ana\" only when it is set.
        bool caseInsensitive = false;
    } cases[] = {
        {"", {1, 2, 3, 4, 5}},
        {"ID = 1", {1}},
        {"id <> 1", {2, 3, 4, 5}},
        {"ID = -1", {}},
        {"CUOTA >= 30.5", {1, 2}},
        {"CUOTA < 20", {5}},
        {"CUOTA = 12", {5}},
        {"NOMBRE = 'it''s'", {2}},
        {"[NOMBRE] = 'Ana'", {1}},
        {"NOMBRE LIKE 'A%'", {1}},
        {"NOMBRE LIKE 'a%'", {1, 4}, true},
        {"NOMBRE = 'ANA'", {1}, true},
        {"NOMBRE LIKE '%a%'", {1, 4, 5}},
        {"NOMBRE LIKE '%n%a'", {1, 4}, true},
        {"NOMBRE LIKE 'it_s'", {}}, // only % is a wildcard
        {"NOMBRE NOT LIKE '%a%'", {2}},
        {"NOMBRE IS NULL", {3}},
        {"NOMBRE IS NOT NULL AND CUOTA IS NULL", {4}},
        {"ALTA = '2024/01/15'", {1, 4}},
        {"ALTA > '2024/01/15' OR ALTA < '2024-01-01'", {2, 3}},
        {"ALTA >= '2024/01/15 00:00:01'", {2}},
        {"ULTIMA >= '2024/03/01'", {1, 3}},
        {"ULTIMA < '2024/03/01 12:00:00'", {1, 5}},
        {"NOT (ID = 1 OR ID = 2)", {3, 4, 5}},
        {"NOT CUOTA > 20", {5}}, // NULL stays unknown under NOT
        {"(ID < 3 OR ID > 4) AND ACTIVO = TRUE", {1}},
        {"ACTIVO = false", {2, 4}},
        {"CODIGO = 'A1'", {1, 5}}, // CHAR padding does not count
        {"CODIGO LIKE '%1'", {1, 5}},
        {"  ID>=2 and(CUOTA<=45.0 or NOMBRE is null)  ", {2, 3, 5}},
        // AND before OR, and unknown (NULL) through every join.
        {"ID > 3 AND CUOTA > 20 OR ACTIVO = TRUE AND ID < 3", {1}},
        {"CUOTA > 20 OR ID = 3 AND NOMBRE IS NULL OR ACTIVO = FALSE", {1, 2, 3, 4}},
        {"NOT (CUOTA > 20 OR ID = 3)", {5}},
        {"NOT NOT CUOTA > 20", {1, 2}},
        {"NOT NOT NOT CUOTA > 20", {5}},
        {"(CUOTA > 20 OR ID = 4) AND NOT ACTIVO = TRUE", {2, 4}},
        {"ID = 9 AND ID = 1 AND ID = 1 OR ID = 5", {5}},
        {"ID = 5 OR ID = 1 OR ID = 2 AND CUOTA IS NULL", {1, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        // Set again for every case, with 0 to clear it, so that the option of one case does not
        // carry over to the next.
        ds.setFilterOptions(c.caseInsensitive ? filtering::CaseInsensitive : 0);
        ds.setFilter(c.filter);
        EXPECT_EQ(ids(ds), c.expected);
    }
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 5);
}

TEST_F(MemoryDatasetFilterTest, MalformedFiltersAreRefusedAndTheOldOneStays)
{
    // A valid filter has to be in force first; each refusal below must leave both its text and its
    // rows, 1 and 2, as they are.
    ds.setFilter("ID <= 2");
    const struct
    {
        const char *filter;
        const char *mentions;
    } cases[] = {
        {"ID =", "valor"},
        {"ID 1", "operador"},
        {"(ID = 1", "paréntesis"},
        {"ID = 1)", "sobra"},
        {"NOMBRE = 'abc", "comilla"},
        {"ID = 1 AND", "nombre de campo"},
        {"ID = 1 ID = 2", "sobra"},
        {"ID == 1", "valor"},
        {"NOMBRE = \"Ana\"", "valor"}, // double quotes make a name, not text
        {"FOO = 1", "FOO"},
        {"NOMBRE = 5", "comillas"},
        {"ID = 'x'", "número"},
        {"ID = 1.2.3", "número"},
        {"ALTA = '2024/02/30'", "fecha"},
        {"ALTA = 2024", "comillas"},
        {"ACTIVO = 1", "TRUE"},
        {"ID = NULL", "IS NULL"},
        {"ID LIKE '1%'", "LIKE"},
        {"ID = 1; DELETE FROM SOCIO", "«;»"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        try {
            ds.setFilter(c.filter);
            // Reached only if setFilter did not throw. It records the failure and goes on, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const DataError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mentions)))
                << e.message().toStdString();
        }
        EXPECT_EQ(ds.filter(), "ID <= 2");
        EXPECT_EQ(ids(ds), (Ids{1, 2}));
    }
}

QString repeated(const char *piece, int times)
{
    return QString::fromUtf8(piece).repeated(times);
}

// Nesting and length are the user's: a filter as deep or as long as these gives its rows, without
// exhausting the call stack.
TEST_F(MemoryDatasetFilterTest, DeepAndLongFiltersGiveTheirRows)
{
    constexpr int n = 100000;
    // The number of NOTs decides the result: 100000 cancel out, 99999 invert. Inverting CUOTA > 20
    // gives only 5, as the NULL fees of 3 and 4 stay unknown at any depth. In the nested case ID
    // <> 2 drops row 2 at the outermost level and ID = 9 is false at each one, so the innermost ID
    // >= 3 decides.
    const struct
    {
        const char *what;
        QString filter;
        Ids expected;
    } cases[] = {
        {"brackets", repeated("(", n) + "ID = 2" + repeated(")", n), {2}},
        {"an even run of NOTs", repeated("NOT ", n) + "ID = 2", {2}},
        {"an odd run of NOTs", repeated("NOT ", n - 1) + "ID = 2", {1, 3, 4, 5}},
        {"NOTs each in brackets",
         repeated("NOT (", n - 1) + "CUOTA > 20" + repeated(")", n - 1),
         {5}},
        {"ANDs", repeated("ID >= 2 AND ", n) + "ID <= 3", {2, 3}},
        {"ORs", repeated("ID = 9 OR ", n) + "ID = 4", {4}},
        {"ANDs and ORs", repeated("CUOTA > 20 AND ID = 9 OR ", n) + "ID = 4", {4}},
        {"nested ANDs and ORs",
         repeated("ID <> 2 AND (ID = 9 OR ", n) + "ID >= 3" + repeated(")", n),
         {3, 4, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ds.setFilter(c.filter);
        EXPECT_EQ(ids(ds), c.expected);
    }
}

TEST_F(MemoryDatasetFilterTest, DeepMalformedFiltersSayWhereTheyGoWrong)
{
    constexpr int n = 100000;
    // Positions count characters from 1. In the second case 100000 openings, 6 characters of
    // comparison and 100000 closings make 200006, so the extra bracket is at 200007. In the last,
    // 100000 pieces of 10 characters come before the final comparison, whose quote is its sixth
    // character: 1000006. Where one closing bracket is missing, the inner pairs match up and the
    // outermost, at position 1, is the one reported.
    const struct
    {
        QString filter;
        const char *mentions;
    } cases[] = {
        {repeated("(", n) + "ID = 2" + repeated(")", n - 1),
         "falta cerrar el paréntesis abierto (posición 1); se encontró el final"},
        {repeated("(", n) + "ID = 2" + repeated(")", n + 1), "sobra «)» (posición 200007)"},
        {repeated("NOT ", n), "se esperaba un nombre de campo y se encontró el final"},
        {repeated("ID = 1 OR ", n) + "ID = 'x'",
         "«x» no es un número válido para el campo «ID» (posición 1000006)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mentions);
        try {
            ds.setFilter(c.filter);
            ADD_FAILURE() << "accepted";
        } catch (const DataError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mentions)))
                << e.message().toStdString();
        }
    }
}

TEST_F(MemoryDatasetFilterTest, LocateLookupAndPostedRowsFollowTheFilter)
{
    ds.setFilter("CUOTA IS NOT NULL");
    // ID 3 exists but has no fee, so the filter hides it from locate; lookup treats ID 4 the same
    // way and returns a null value.
    EXPECT_FALSE(ds.locate("ID", 3));
    EXPECT_TRUE(ds.locate("NOMBRE", "berta", locate::CaseInsensitive));
    EXPECT_EQ(ds.fieldByName("ID")->asInteger(), 5);
    EXPECT_EQ(ds.lookup("ID", 4, "NOMBRE"), QVariant());
    EXPECT_EQ(ds.lookup("ID", 2, "NOMBRE"), QVariant("it's"));

    // A row posted out of the filter leaves the view; one posted into it comes in.
    ds.locate("ID", 2);
    setText(ds, "CUOTA", QVariant());
    EXPECT_EQ(ids(ds), (Ids{1, 5}));
    // The current row has left the view, so the cursor passes to the row that followed it, ID 5.
    EXPECT_EQ(ds.fieldByName("ID")->asInteger(), 5);
    // Its fee is NULL, so the row is stored but not shown; it appears once filtering is switched
    // off.
    addRow(ds, {6, "Nuevo", QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    EXPECT_EQ(ids(ds), (Ids{1, 5}));
    ds.setFiltered(false);
    EXPECT_EQ(ids(ds), (Ids{1, 2, 3, 4, 5, 6}));
}

// ---------------------------------------------------------------- change log

TEST(MemoryDatasetTest, ChangeLogKeepsChangesToCancelOnlyWhileLogging)
{
    // Merged logs like Logging but merges before cancelling, so it must show the same pending
    // changes at first and end with the same rows as NotLogging.
    enum Mode { Logging, NotLogging, Merged };
    for (const Mode mode : {Logging, NotLogging, Merged}) {
        SCOPED_TRACE(mode);
        MemoryDataset ds;
        fillSocios(ds);
        // Set after filling, whose rows are merged already, so only the changes below depend on
        // it.
        ds.setLogChanges(mode != NotLogging);

        ds.locate("ID", 1);
        setText(ds, "NOMBRE", "cambiado");
        EXPECT_EQ(ds.updateStatus(),
                  mode == NotLogging ? UpdateStatus::Unmodified : UpdateStatus::Modified);
        if (mode != NotLogging) {
            EXPECT_EQ(ds.fieldByName("NOMBRE")->oldValue(), QVariant("beta"));
        }
        // A second post to the same row adds no second change, and cancelling must go back to
        // \"beta\", not to \"cambiado\".
        setText(ds, "NOMBRE", "otra vez");
        addRow(ds, {7, "nuevo", 1});
        EXPECT_EQ(ds.updateStatus(),
                  mode == NotLogging ? UpdateStatus::Unmodified : UpdateStatus::Inserted);
        ds.locate("ID", 2);
        ds.deleteRecord();
        // One change for each row touched: 1 modified, 7 inserted, 2 deleted.
        EXPECT_EQ(ds.changeCount(), mode == NotLogging ? 0 : 3);
        EXPECT_EQ(ds.updatesPending(), mode != NotLogging);

        if (mode == Merged)
            ds.mergeChangeLog();
        // With nothing logged, or everything merged, there is nothing left to undo and the changes
        // stand.
        ds.cancelUpdates();
        const bool undone = mode == Logging;
        EXPECT_EQ(ids(ds), undone ? Ids({1, 2, 3, 4, 5, 6}) : Ids({1, 3, 4, 5, 6, 7}));
        EXPECT_EQ(ds.rowValue(0, ds.fieldByName("NOMBRE")), QVariant(undone ? "beta" : "otra vez"));
        EXPECT_FALSE(ds.updatesPending());
    }
}

} // namespace

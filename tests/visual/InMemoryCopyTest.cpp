/*
 * Tests entities that show their rows from an in-memory copy of their table instead of the live
 * query. Two class-wide switches rule the cases: CanUseInMemory decides whether there is a copy,
 * and CanCopyDataBase whether the instances of a class share one table or hold one each. Opening
 * an entity fills the copy and points Source at it, and a lookup's fields have to follow the
 * dataset being shown. Rows posted on a copy stay in memory, which the cases confirm by querying
 * the database. Entities are mostly built with make, which sets the connection and then the
 * lookups before the case opens them.
 */
#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemoryDataset.h"
#include "tests/entity/EntityFixture.h"
#include "visual/InMemoryDataEntity.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace tolvana;
using data::FieldKind;
using db::FieldType;

namespace {

// Persons: the lookup entity of the movements and the parent of the fees.
class TCpPersona : public TInMemoryDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TCpPersona)
public:
    explicit TCpPersona(QObject *owner = nullptr) : TInMemoryDataEntity(owner)
    {
        Query->setSql({"SELECT numero,nombre FROM CpPersona"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 40);
        ABMObject->setInsertSql({"INSERT INTO CpPersona VALUES (:numero,:nombre)"});
        ABMObject->setModifySql(
            {"UPDATE CpPersona SET nombre = :nombre WHERE numero = :old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM CpPersona WHERE numero = :old_numero"});
    }
    static QString Clase() { return "CpPersona"; }
    static bool Abstracta() { return false; }
};
TOLVANA_ENTITY_CLASS(TCpPersona)

// Movements: a person's number and its computed name. The lookup query, which follows Source,
// carries a column of its own and two computed fields.
class TCpMovimiento : public TInMemoryDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TCpMovimiento)
public:
    explicit TCpMovimiento(QObject *owner = nullptr) : TInMemoryDataEntity(owner)
    {
        Query->setSql({"SELECT numero,persona FROM CpMovimiento"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("PERSONA", FieldType::Integer);
        // The SELECT does not return this column. It is the lookup's description, computed from
        // the name of the person in PERSONA.
        Query->addField("NOMBREPERSONA", FieldType::VarChar, FieldKind::Calculated, 40);
        ABMObject->setInsertSql({"INSERT INTO CpMovimiento VALUES (:numero,:persona)"});
        ABMObject->setModifySql(
            {"UPDATE CpMovimiento SET persona = :persona WHERE numero = :old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM CpMovimiento WHERE numero = :old_numero"});
        // The parameter takes its value from the current movement through the master source set
        // below. The number is the persons' primary key, so at most one row comes back. It is
        // renamed to persona, the movement's own name for it.
        QLookup->setSql(
            {"SELECT numero AS persona,nombre AS nombreq FROM CpPersona WHERE numero = :persona"});
        QLookup->addField("PERSONA", FieldType::Integer);
        QLookup->addField("NOMBREQ", FieldType::VarChar, FieldKind::Data, 40);
        data::Field *calc =
            QLookup->addField("CALCQ", FieldType::VarChar, FieldKind::Calculated, 20);
        // Label, width, read-only state and text handler are given values of their own, so the
        // case that compares fields can tell a carried-over setting from a new field's default.
        calc->setDisplayLabel("Cálculo");
        calc->setDisplayWidth(7);
        calc->setReadOnly(true);
        calc->onGetText = [](data::Field &, QString &text, bool) { text = "calculado"; };
        // The dataset to look in is not set here. The case that uses this field supplies it,
        // because the persons' entity exists only there.
        data::Field *lk = QLookup->addField("NOMBRELK", FieldType::VarChar, FieldKind::Lookup, 40);
        lk->setKeyFields("PERSONA");
        lk->setLookupKeyFields("NUMERO");
        lk->setLookupResultField("NOMBRE");
        lk->setVisible(false);
        QLookup->setMasterSource(Source);
    }
    static QString Clase() { return "CpMovimiento"; }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 1; }
    void LookupData(int, data::Field *&Code, data::Field *&Description, QString &Clase,
                    QString &Key, QString &Name, int &DependsOn) override
    {
        // -1 says that this lookup depends on no other.
        DependsOn = -1;
        // The fields described here are the live query's. When the entity shows its copy, the
        // lookup has to be moved to the copy's fields of the same names.
        Code = Query->fieldByName("PERSONA");
        Description = Query->fieldByName("NOMBREPERSONA");
        // Inside this method Clase is the out parameter, which hides the static method of the same
        // name.
        Clase = "CpPersona";
        Key = "numero";
        Name = "nombre";
    }
};
TOLVANA_ENTITY_CLASS(TCpMovimiento)

// Fees of a person.
class TCpCuota : public TInMemoryDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TCpCuota)
public:
    explicit TCpCuota(QObject *owner = nullptr) : TInMemoryDataEntity(owner)
    {
        // The parameter :numero is the parent person's number, not the fee's own, although both
        // fields are called NUMERO. The parent is given with SetFilterParent.
        Query->setSql(
            {"SELECT c.numero,c.persona,c.importe FROM CpCuota c", "WHERE c.persona = :numero"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("PERSONA", FieldType::Integer);
        Query->addField("IMPORTE", FieldType::Integer);
        ABMObject->setInsertSql({"INSERT INTO CpCuota VALUES (:numero,:persona,:importe)"});
        ABMObject->setModifySql(
            {"UPDATE CpCuota SET importe = :importe WHERE numero = :old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM CpCuota WHERE numero = :old_numero"});
    }
    static QString Clase() { return "CpCuota"; }
    static bool Abstracta() { return false; }
};
TOLVANA_ENTITY_CLASS(TCpCuota)

// Fees with their person's name: the whole table cannot be read without the join.
class TCpCuotaNombre : public TInMemoryDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TCpCuotaNombre)
public:
    explicit TCpCuotaNombre(QObject *owner = nullptr) : TInMemoryDataEntity(owner)
    {
        Query->setSql({"SELECT c.numero,c.importe,p.nombre FROM CpCuota c JOIN CpPersona p ON "
                       "p.numero = c.persona",
                       "WHERE c.importe > 0"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("IMPORTE", FieldType::Integer);
        Query->addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 40);
        // Only a modification is described, and it writes importe alone, since nombre belongs to
        // the other table of the join.
        ABMObject->setModifySql(
            {"UPDATE CpCuota SET importe = :importe WHERE numero = :old_numero"});
    }
    static QString Clase() { return "CpCuotaNombre"; }
    static bool Abstracta() { return false; }
};
TOLVANA_ENTITY_CLASS(TCpCuotaNombre)

class InMemoryCopyTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE CpPersona (numero INTEGER NOT NULL PRIMARY KEY, nombre VARCHAR(40))");
        exec("CREATE TABLE CpMovimiento (numero INTEGER NOT NULL PRIMARY KEY, persona INTEGER)");
        exec("CREATE TABLE CpCuota (numero INTEGER NOT NULL PRIMARY KEY, persona INTEGER, importe "
             "INTEGER)");
        transaction().commitRetaining();
        // Persons 2 and 3 share a name, which makes a search by "Luis Gómez" ambiguous. Movement 2
        // belongs to person 4, the code from which the lookup cases start.
        for (const char *dml :
             {"INSERT INTO CpPersona VALUES (1,'Ana García')",
              "INSERT INTO CpPersona VALUES (2,'Luis Gómez')",
              "INSERT INTO CpPersona VALUES (3,'Luis Gómez')",
              "INSERT INTO CpPersona VALUES (4,'Eva Ruiz')",
              "INSERT INTO CpMovimiento VALUES (1,1)", "INSERT INTO CpMovimiento VALUES (2,4)",
              "INSERT INTO CpMovimiento VALUES (3,2)", "INSERT INTO CpCuota VALUES (1,1,100)",
              "INSERT INTO CpCuota VALUES (2,2,200)"})
            exec(dml);
        // The rows are committed so that another attachment, such as the one a worker opens, can
        // read them.
        transaction().commitRetaining();
        // Each switch returns its former value when set. Both are static, so TearDown has to put
        // them back or later tests would run with these settings. Cases start with copies allowed
        // and not shared.
        previousUse = TInMemoryDataEntity::CanUseInMemory(true);
        previousCopy = TInMemoryDataEntity::CanCopyDataBase(false);
        // The broker finds classes by name, and both the movements' lookup and the worker's
        // instance ask for "CpPersona", so the classes are added before any entity is made.
        for (const TDataEntityClass *c : {&TCpPersona::classRef(), &TCpMovimiento::classRef(),
                                          &TCpCuota::classRef(), &TCpCuotaNombre::classRef()})
            broker->addClass(*c);
        connectBroker();
    }
    void TearDown() override
    {
        TInMemoryDataEntity::CanCopyDataBase(previousCopy);
        TInMemoryDataEntity::CanUseInMemory(previousUse);
        EntityFixture::TearDown();
    }
    // An instance of the test's own (not pooled), with its lookups described as the broker does.
    template <typename T> std::unique_ptr<T> make()
    {
        // The cast is sound because T's own class reference creates the object. It gets no owner,
        // so the returned pointer alone decides when the entity is destroyed.
        std::unique_ptr<T> e(static_cast<T *>(T::classRef().Create(nullptr)));
        e->SetDataBase(&database(), &transaction());
        e->SetLookupData();
        return e;
    }
    static QList<int> numbers(data::Dataset *ds)
    {
        // The walk leaves the cursor at the end, so a case that needs a certain row has to locate
        // it afterwards. The numbers are sorted because the queries have no ORDER BY.
        QList<int> out;
        for (ds->first(); !ds->eof(); ds->next())
            out << ds->fieldByName("NUMERO")->asInteger();
        std::sort(out.begin(), out.end());
        return out;
    }
    static void append(data::Dataset *ds, int numero, const char *field, const QVariant &value)
    {
        ds->append();
        ds->fieldByName("NUMERO")->setValue(numero);
        ds->fieldByName(field)->setValue(value);
        ds->post();
    }
    // Writes the value; false when it was refused without a message.
    static bool type(data::Field *field, const QVariant &value)
    {
        // Abort is the refusal that comes without a message. Other exceptions pass through, so a
        // real error is not taken for a refused value.
        try {
            field->setValue(value);
        } catch (const data::Abort &) {
            return false;
        }
        return true;
    }
    bool previousUse = false;
    bool previousCopy = false;
};

TEST_F(InMemoryCopyTest, CopyAllSharesOneTableAndRefreshesFromIt)
{
    // With one shared table, row 9 posted through the first entity shows in the second at once,
    // and a refresh takes the rows from that table again, so 9 stays and row 5 from the database
    // is not seen. With a table each, the second never sees 9, and a refresh reads the database,
    // which brings 5 and drops 9.
    const struct
    {
        bool copyAll;
        QList<int> seenByOther; // after the first copy posted row 9
        QList<int> afterChange; // after row 5 reached the database and the entity changed
    } cases[] = {
        {true, {1, 2, 3, 4, 9}, {1, 2, 3, 4, 9}},
        {false, {1, 2, 3, 4}, {1, 2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.copyAll ? "copy all" : "each its own");
        TInMemoryDataEntity::CanCopyDataBase(c.copyAll);
        auto first = make<TCpPersona>();
        auto second = make<TCpPersona>();
        first->Open();
        second->Open();
        ASSERT_NE(first->myData(), nullptr);
        ASSERT_NE(second->myData(), nullptr);
        EXPECT_EQ(numbers(second->myData()), (QList<int>{1, 2, 3, 4}));

        append(first->myData(), 9, "NOMBRE", "Memoria");
        EXPECT_EQ(numbers(second->myData()), c.seenByOther);

        exec("INSERT INTO CpPersona VALUES (5,'Nueva')");
        transaction().commitRetaining();
        // The second entity is refreshed first, so the one that did not post row 9 is checked
        // before the other has refreshed.
        for (TCpPersona *e : {second.get(), first.get()}) {
            e->EntityChanged();
            EXPECT_TRUE(e->myData()->isActive());
            EXPECT_EQ(e->Source->dataset(), e->myData());
            EXPECT_EQ(numbers(e->myData()), c.afterChange);
        }
        // Row 9 was posted on the copy alone, so the database must not have it.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM CpPersona WHERE numero = 9").toInt(), 0);
        // Both entities go before the next round changes CanCopyDataBase, so neither lives through
        // a change of the switch.
        second.reset();
        first.reset();
        exec("DELETE FROM CpPersona WHERE numero = 5");
        transaction().commitRetaining();
    }
}

TEST_F(InMemoryCopyTest, ACopyHoldsTheWholeTableHoweverLittleTheQueriesRead)
{
    // Persons 1 to 4 exist already, so the table ends up with the numbers 1 to 130.
    for (int i = 5; i <= 130; ++i)
        exec(QString("INSERT INTO CpPersona VALUES (%1, 'Persona %1')").arg(i));
    transaction().commitRetaining();
    QList<int> all;
    for (int i = 1; i <= 130; ++i)
        all << i;
    for (const bool copyAll : {true, false}) {
        SCOPED_TRACE(copyAll ? "copy all" : "each its own");
        TInMemoryDataEntity::CanCopyDataBase(copyAll);
        auto persona = make<TCpPersona>();
        // With batches of 5, a copy made from the rows fetched so far would stop far short of 130.
        // Filling it has to read on to the end.
        persona->Query->setFetchBatch(5);
        persona->Open();
        ASSERT_NE(persona->myData(), nullptr);
        EXPECT_EQ(numbers(persona->myData()), all);
        // A refresh has to give the whole table again, whether it comes from the shared table or
        // from the database.
        persona->EntityChanged();
        EXPECT_EQ(numbers(persona->myData()), all);
    }
}

TEST_F(InMemoryCopyTest, ACopyThatCannotBeReadLeavesTheEntityOnItsLiveQuery)
{
    for (const bool copyAll : {true, false}) {
        SCOPED_TRACE(copyAll ? "copy all" : "each its own");
        TInMemoryDataEntity::CanCopyDataBase(copyAll);
        auto cuota = make<TCpCuotaNombre>();
        // Opening must not fail when the copy cannot be filled. The entity stays active and Source
        // shows Query, with the join's two rows.
        cuota->Open();
        EXPECT_TRUE(cuota->Active());
        data::Dataset *shown = cuota->Source->dataset();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown, cuota->Query);
        ASSERT_TRUE(shown->isActive());
        EXPECT_EQ(numbers(shown), (QList<int>{1, 2}));
        TFieldMatchList m;
        // Fee 2 belongs to "Luis Gómez", so finding it with "luis" shows that the search works on
        // the live rows, ignores case and accepts part of a name.
        m.Add(shown->fieldByName("NOMBRE"), "luis");
        EXPECT_TRUE(cuota->DoLocate(m));
    }
}

// A worker's instance reads its own query on its own attachment: the class's shared data and its
// reader are the GUI thread's, and a window keeps reading its copy meanwhile.
TEST_F(InMemoryCopyTest, AWorkersInstanceReadsItsOwnQueryNeverTheSharedData)
{
    for (const bool copyAll : {true, false}) {
        SCOPED_TRACE(copyAll ? "copy all" : "each its own");
        TInMemoryDataEntity::CanCopyDataBase(copyAll);
        TDataEntity *window = broker->getEntity("CpPersona", etMain);
        ASSERT_NE(window, nullptr);
        window->Open();
        data::Dataset *windowRows = window->Source->dataset();
        ASSERT_NE(windowRows, window->Query); // the window shows its copy
        // Starts with the wrong answer, so a worker that never gets as far as setting it fails the
        // check.
        bool onCopy = true;
        QList<int> seen;
        runWorker(
            [&] {
                // The attachment and its transaction belong to the worker alone. They are declared
                // before the entity, so they are destroyed after it and it never outlives the
                // connection it reads from.
                db::Database attachment(databasePath(), test::embeddedParameters());
                attachment.open();
                db::Transaction tr(attachment);
                std::unique_ptr<TDataEntity> e =
                    broker->newUnpooledEntity("CpPersona", &attachment, &tr);
                if (!e)
                    throw std::runtime_error("no instance for the worker");
                e->Open();
                // A dataset other than the entity's own Query would mean that the worker reads a
                // copy.
                onCopy = e->Source->dataset() != e->Query;
                seen = numbers(e->Source->dataset());
            },
            [&] { numbers(windowRows); });
        EXPECT_FALSE(onCopy);
        EXPECT_EQ(seen, (QList<int>{1, 2, 3, 4}));
        EXPECT_EQ(numbers(windowRows), (QList<int>{1, 2, 3, 4}));
    }
}

TEST_F(InMemoryCopyTest, SetLookupDataKeepsTheCopyAndRebindsItsLookups)
{
    for (const bool copyAll : {true, false}) {
        SCOPED_TRACE(copyAll ? "copy all" : "each its own");
        TInMemoryDataEntity::CanCopyDataBase(copyAll);
        auto mov = make<TCpMovimiento>();
        mov->Open();
        data::MemoryDataset *copy = mov->myData();
        ASSERT_NE(copy, nullptr);
        // Row 7 exists only in memory and so serves as a mark: if the copy were filled again from
        // the database, it would be missing below.
        append(copy, 7, "PERSONA", 1);

        mov->SetLookupData();
        if (copyAll) {
            EXPECT_TRUE(copy->isActive()); // cloned again from the shared table
        }
        // The entity need not still be active after its lookups are set again. Opening it then has
        // to bring the same rows back, row 7 included.
        if (!mov->Active())
            mov->Open();
        // It has to be the same object as before, since whatever was bound to the copy still
        // points at it.
        ASSERT_EQ(mov->myData(), copy);
        EXPECT_TRUE(copy->isActive());
        EXPECT_EQ(mov->Source->dataset(), copy);
        EXPECT_EQ(numbers(copy), (QList<int>{1, 2, 3, 7}));
        TEntityLookup *lookup = mov->getLData(0);
        // Field 0 of a lookup is the code and field 1 its description. Both must belong to the
        // copy and no longer to the live query that LookupData names.
        EXPECT_EQ(lookup->getField(lmMain, 0), copy->fieldByName("PERSONA"));
        EXPECT_EQ(lookup->getField(lmMain, 1), copy->fieldByName("NOMBREPERSONA"));
        // The copy's code is still checked, and its description still computed.
        ASSERT_TRUE(copy->locate("NUMERO", 7));
        copy->edit();
        // No person has the number 99, so the code is refused. Number 4 exists and leads to "Eva
        // Ruiz" below.
        EXPECT_FALSE(type(copy->fieldByName("PERSONA"), 99));
        EXPECT_TRUE(type(copy->fieldByName("PERSONA"), 4));
        copy->post();
        TLookupCalculation calc(mov.get());
        EXPECT_EQ(copy->fieldByName("NOMBREPERSONA")->displayText(), "Eva Ruiz");
    }
}

TEST_F(InMemoryCopyTest, UnknownCodesStayRefused)
{
    // Each case begins with code 4. An unknown code is refused and leaves 4 in place, while a name
    // sets the code only if exactly one person has it. A name with no person or with two is
    // refused and also empties the code. An empty code is accepted.
    const struct
    {
        const char *field;
        QVariant value;
        bool accepted;
        int code; // 0: none
    } cases[] = {
        {"PERSONA", 1, true, 1},
        {"PERSONA", 99, false, 4},
        {"NOMBREPERSONA", "Eva Ruiz", true, 4},
        {"NOMBREPERSONA", "Nadie", false, 0},
        {"NOMBREPERSONA", "Luis Gómez", false, 0}, // two persons have it
        {"PERSONA", QVariant(), true, 0},
    };
    for (const bool inMemory : {true, false}) {
        TInMemoryDataEntity::CanUseInMemory(inMemory);
        auto mov = make<TCpMovimiento>();
        mov->Open();
        data::Dataset *ds = mov->Source->dataset();
        // Makes sure that the two rounds really run on different datasets, the copy in the first
        // and the live query in the second.
        ASSERT_EQ(ds == mov->myData(), inMemory);
        ASSERT_TRUE(ds->locate("NUMERO", 2));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(inMemory ? "in memory " : "live ") + c.field + " " +
                         c.value.toString().toStdString());
            ds->edit();
            ASSERT_TRUE(type(ds->fieldByName("PERSONA"), 4));
            EXPECT_EQ(type(ds->fieldByName(c.field), c.value), c.accepted);
            EXPECT_EQ(ds->fieldByName("PERSONA")->asInteger(), c.code);
            // Cancelling puts the row back, so no case builds on the value left by the one before.
            ds->cancel();
        }
    }
}

TEST_F(InMemoryCopyTest, LookupResultsPostOnABrowsingCopy)
{
    // A result that arrives while a copy is browsed is written in an edit of its own, which is
    // posted at once. If the code is refused the exception still goes out, but the edit is closed
    // and 4 remains. An edit that was already open stays open for its owner. A live query gets no
    // edit begun for it, so writing to it while browsing throws.
    const struct
    {
        const char *name;
        bool inMemory;
        bool editing;
        QVariant value;
        bool throws;
        int code; // 0: none
        bool editingAfter;
    } cases[] = {
        {"browsing, known", true, false, 2, false, 2, false},
        {"browsing, unknown: refused, posted all the same", true, false, 99, true, 4, false},
        {"browsing, empty", true, false, QVariant(), false, 0, false},
        {"editing", true, true, 2, false, 2, true},
        {"live query, editing", false, true, 2, false, 2, true},
        {"live query, browsing: no edit begun", false, false, 2, true, 4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TInMemoryDataEntity::CanUseInMemory(c.inMemory);
        auto mov = make<TCpMovimiento>();
        mov->Open();
        data::Dataset *ds = mov->Source->dataset();
        ASSERT_TRUE(ds->locate("NUMERO", 2));
        if (c.editing)
            ds->edit();
        // The cast also checks that the entity makes this kind of lookup when it runs on its live
        // query.
        auto *lookup = dynamic_cast<TInMemoryLookup *>(mov->getLData(0));
        ASSERT_NE(lookup, nullptr);
        bool threw = false;
        try {
            lookup->SetLookupResult(c.value, ds->fieldByName("PERSONA"));
        } catch (const std::exception &) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws);
        EXPECT_EQ(ds->isEditing(), c.editingAfter);
        EXPECT_EQ(ds->fieldByName("PERSONA")->asInteger(), c.code);
        if (ds->isEditing())
            ds->cancel();
        // The table still says 4 in each case: a post on the copy does not reach it, and an edit
        // of the live query has been cancelled by now.
        EXPECT_EQ(scalar("SELECT persona FROM CpMovimiento WHERE numero = 2").toInt(), 4);
    }
}

TEST_F(InMemoryCopyTest, LookupFieldsFollowTheDatasetTheyAreGiven)
{
    auto mov = make<TCpMovimiento>();
    mov->Open();
    data::MemoryDataset *copy = mov->myData();
    ASSERT_NE(copy, nullptr);
    auto *lookup = dynamic_cast<TInMemoryLookup *>(mov->getLData(0));
    ASSERT_NE(lookup, nullptr);
    // Null means the live query. Giving the same copy twice must change nothing, so resetFields
    // can be repeated without harm.
    const struct
    {
        data::Dataset *given;
        data::Dataset *expected;
    } steps[] = {
        {mov->Query, mov->Query},
        {nullptr, mov->Query},
        {copy, copy},
        {copy, copy},
    };
    for (const auto &s : steps) {
        lookup->resetFields(s.given);
        EXPECT_EQ(lookup->getField(lmMain, 0), s.expected->fieldByName("PERSONA"));
        EXPECT_EQ(lookup->getField(lmMain, 1), s.expected->fieldByName("NOMBREPERSONA"));
    }
    // Off again: the lookups are back on the live query and still check it.
    mov->SetUseInMemory(false);
    EXPECT_EQ(lookup->getField(lmMain, 0), mov->Query->fieldByName("PERSONA"));
    EXPECT_EQ(lookup->getField(lmMain, 1), mov->Query->fieldByName("NOMBREPERSONA"));
    // The entity is opened again before the edit, and from here on its rows are those of Query.
    mov->Open();
    mov->Query->edit();
    EXPECT_FALSE(type(mov->Query->fieldByName("PERSONA"), 99));
    EXPECT_TRUE(type(mov->Query->fieldByName("PERSONA"), 1));
    mov->Query->cancel();
}

TEST_F(InMemoryCopyTest, AChildIsUsableOnlyWhileItsParentShowsARowAndIsNotEditing)
{
    enum Parent { Browsing, Editing, Inserting, Empty, None };
    // The child may be used with no parent at all, or with a parent that shows a row and is not
    // changing it. A parent that is being edited, is inserting or has no rows rules it out, for
    // copies and live queries alike.
    const struct
    {
        Parent parent;
        bool usable;
    } cases[] = {
        {Browsing, true}, {Editing, false}, {Inserting, false}, {Empty, false}, {None, true}};
    for (const bool inMemory : {true, false}) {
        TInMemoryDataEntity::CanUseInMemory(inMemory);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(inMemory ? "in memory " : "live ") +
                         std::to_string(int(c.parent)));
            auto persona = make<TCpPersona>();
            auto cuota = make<TCpCuota>();
            // The parent is set before either entity opens, because the fees' query needs the
            // person's number as its parameter.
            if (c.parent != None)
                cuota->SetFilterParent(persona.get());
            persona->Open();
            cuota->Open();
            ASSERT_EQ(cuota->myData() != nullptr, inMemory);
            data::Dataset *parent = persona->Source->dataset();
            ASSERT_TRUE(parent->locate("NUMERO", 2));
            if (c.parent == Editing)
                parent->edit();
            if (c.parent == Inserting)
                parent->append();
            if (c.parent == Empty) {
                // None of the four persons has a number above 100, so the filter leaves the parent
                // open with no row.
                TFieldMatchList m;
                m.Add(parent->fieldByName("NUMERO"), ">", 100);
                persona->DoFilter(m, false);
                ASSERT_TRUE(persona->Source->dataset()->isEmpty());
            }
            EXPECT_EQ(cuota->VerifyRelatedStatus(cuota->AAgregar, false), c.usable);
            if (parent->isEditing())
                parent->cancel();
            // The fees go before the persons they have as their filter parent.
            cuota.reset();
        }
    }
}

TEST_F(InMemoryCopyTest, TheLookupQuerysComputedFieldsJoinTheCopy)
{
    // The lookup query's computed fields are taken into the copy only while that query has a
    // master source. Without one, the copy keeps just the entity's own fields.
    const struct
    {
        bool master;
        bool copyAll;
    } cases[] = {{true, false}, {true, true}, {false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.master) + std::to_string(c.copyAll));
        TInMemoryDataEntity::CanCopyDataBase(c.copyAll);
        auto personas = make<TCpPersona>();
        personas->Open();
        auto mov = make<TCpMovimiento>();
        // Unlinked before the entity opens, because the copy gets its fields when it is made.
        if (!c.master)
            mov->QLookup->setMasterSource(nullptr);
        // NOMBRELK reads its names from the persons' query. That entity is declared first, so it
        // is destroyed after the movements that refer to it.
        mov->QLookup->fieldByName("NOMBRELK")->setLookupDataset(personas->Query);
        mov->Open();
        data::MemoryDataset *copy = mov->myData();
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(copy->isActive());
        EXPECT_EQ(numbers(copy), (QList<int>{1, 2, 3}));

        // CALCQ and NOMBRELK depend on the master source, but NOMBREQ is absent either way: it is
        // a data column of the lookup query, not a computed field.
        const struct
        {
            const char *name;
            bool present;
            FieldKind kind;
        } fields[] = {
            {"NUMERO", true, FieldKind::Data},
            {"PERSONA", true, FieldKind::Data},
            {"NOMBREPERSONA", true, FieldKind::Calculated},
            {"NOMBREQ", false, FieldKind::Data},
            {"CALCQ", c.master, FieldKind::Calculated},
            {"NOMBRELK", c.master, FieldKind::Lookup},
        };
        for (const auto &f : fields) {
            SCOPED_TRACE(f.name);
            data::Field *mine = copy->findField(f.name);
            ASSERT_EQ(mine != nullptr, f.present);
            if (!mine)
                continue;
            EXPECT_EQ(mine->kind(), f.kind);
            // The entity's own field is the model where there is one, and the lookup query's
            // otherwise. PERSONA is in both and is compared with the entity's.
            const data::Field *from = mov->Query->findField(f.name);
            if (!from)
                from = mov->QLookup->fieldByName(f.name);
            EXPECT_EQ(mine->dataType(), from->dataType());
            EXPECT_EQ(mine->size(), from->size());
            EXPECT_EQ(mine->displayLabel(), from->displayLabel());
            EXPECT_EQ(mine->displayWidth(), from->displayWidth());
            EXPECT_EQ(mine->isVisible(), from->isVisible());
            EXPECT_EQ(mine->isReadOnly(), from->isReadOnly());
            EXPECT_EQ(mine->keyFields(), from->keyFields());
            EXPECT_EQ(mine->lookupDataset(), from->lookupDataset());
            EXPECT_EQ(mine->lookupKeyFields(), from->lookupKeyFields());
            EXPECT_EQ(mine->lookupResultField(), from->lookupResultField());
            // This compares only whether a handler is set. That the copied one works is checked
            // further down through the text of CALCQ.
            EXPECT_EQ(bool(mine->onGetText), bool(from->onGetText));
        }
        if (!c.master)
            continue;
        // The copied fields work on the copy's rows.
        ASSERT_TRUE(copy->locate("NUMERO", 2));
        // Movement 2 has person 4, so the lookup field has to give that person's name from the
        // copy's row.
        EXPECT_EQ(copy->fieldByName("NOMBRELK")->value().toString(), "Eva Ruiz");
        EXPECT_EQ(copy->fieldByName("CALCQ")->displayText(), "calculado");
        // The new row is current after the append and has person 1, so the same field must now
        // give "Ana García".
        append(copy, 8, "PERSONA", 1);
        EXPECT_EQ(copy->fieldByName("NOMBRELK")->value().toString(), "Ana García");
        // Row 8 went into the copy only, so the table still has its three movements.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM CpMovimiento").toInt(), 3);
    }
}

} // namespace

#include "InMemoryCopyTest.moc"

/*
 * Runs two small entities, members and their payments, over a test database and checks that edits,
 * searches, filters, sort indexes and provisional keys work on a copy of the rows held in memory
 * while the tables stay as they were. Each entity declares its query, key and change statements in
 * its constructor; the fixture creates matching tables and registers both classes, so that the
 * broker can hand out instances by name. The in-memory switch is static state: it is turned on
 * before an entity is made and put back after each fixture test. The tests at the end need no
 * database and cover the reading of SQL text, the owner check and two text conversions.
 */
#include "visual/InMemoryDataEntity.h"

#include "platform/data/DataError.h"
#include "platform/data/MemoryDataset.h"
#include "tests/entity/EntityFixture.h"

#include <QDate>

using namespace tolvana;
using db::FieldType;

namespace {

class TEntidadSocioMem : public TInMemoryDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadSocioMem)
public:
    explicit TEntidadSocioMem(QObject *owner = nullptr) : TInMemoryDataEntity(owner)
    {
        Query->setSql({"SELECT numero,apellido,alta FROM Socio"});
        Query->setKeyFields("NUMERO");
        // The declared fields follow the SELECT list in order and type, and the 30 of APELLIDO is
        // the width of the VARCHAR(30) column made in SetUp; a column changed in one place has to
        // change in the others.
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("APELLIDO", FieldType::VarChar, data::FieldKind::Data, 30);
        Query->addField("ALTA", FieldType::Date);
        ABMObject->setInsertSql({"INSERT INTO Socio VALUES (:numero,:apellido,:alta)"});
        // The row is found by :old_numero, a parameter apart from the :numero of the insert, and
        // apellido is the one column written.
        ABMObject->setModifySql(
            {"UPDATE Socio SET apellido = :apellido WHERE numero = :old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM Socio WHERE numero = :old_numero"});
    }
    static QString Clase() { return "SocioMem"; }
    static bool Abstracta() { return false; }
    int SortGroupsCount() override { return 1; }
    // With a single sort group the index carries no choice, so it is left unnamed.
    void AddSortGroupFields(int, QList<data::Field *> &List) override
    {
        List << Query->fieldByName("NUMERO");
    }
};
TOLVANA_ENTITY_CLASS(TEntidadSocioMem)

// Payments of a member: a generator key, linked to the member by its number.
class TEntidadPagoMem : public TInMemoryDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadPagoMem)
public:
    explicit TEntidadPagoMem(QObject *owner = nullptr) : TInMemoryDataEntity(owner)
    {
        // The parameter :numero is compared with p.socio, so it takes the member's number,
        // although the payment's own key field is called NUMERO as well.
        Query->setSql(
            {"SELECT p.numero,p.socio,p.importe,p.fecha FROM Pago p", "WHERE p.socio = :numero"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("SOCIO", FieldType::Integer);
        Query->addField("IMPORTE", FieldType::Integer);
        Query->addField("FECHA", FieldType::Date);
        ABMObject->setInsertSql({"INSERT INTO Pago VALUES (:numero,:socio,:importe,:fecha)"});
        ABMObject->setModifySql({"UPDATE Pago SET importe = :importe WHERE numero = :old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM Pago WHERE numero = :old_numero"});
    }
    static QString Clase() { return "PagoMem"; }
    static bool Abstracta() { return false; }
    // Has to agree with the branches of AddSortGroupFields, which serve groups 0, 1 and 2.
    int SortGroupsCount() override { return 3; }
    // The order in which fields are appended is the order of the sort: group 2 compares IMPORTE
    // first and FECHA among equal amounts. The last branch takes whatever index is neither 0 nor
    // 1, so a fourth group needs a branch of its own before it.
    void AddSortGroupFields(int Index, QList<data::Field *> &List) override
    {
        if (Index == 0)
            List << Query->fieldByName("NUMERO");
        else if (Index == 1)
            List << Query->fieldByName("FECHA");
        else
            List << Query->fieldByName("IMPORTE") << Query->fieldByName("FECHA");
    }
    // Ties the key NUMERO to the generator GEN_PAGO. An index other than 0 leaves Data exactly as
    // the caller passed it; the object made for index 0 is not kept here, so it belongs to the
    // caller's side.
    void SequencedData(int Index, TSequencedData *&Data) override
    {
        if (Index == 0)
            Data = new TSequencedData("NUMERO", "GEN_PAGO");
    }
};
TOLVANA_ENTITY_CLASS(TEntidadPagoMem)

class InMemoryDataEntityTest : public test::EntityFixture
{
protected:
    // The base fixture goes first because exec() and transaction() work on the database it
    // prepares.
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE Socio (numero INTEGER NOT NULL PRIMARY KEY, apellido VARCHAR(30), alta "
             "DATE)");
        exec("CREATE TABLE Pago (numero INTEGER NOT NULL PRIMARY KEY, socio INTEGER, importe "
             "INTEGER, fecha DATE)");
        exec("CREATE GENERATOR GEN_PAGO");
        // Tables and generator are committed before the first INSERT, since Firebird makes new
        // tables usable for data once the transaction that created them is committed.
        transaction().commitRetaining();
        exec("INSERT INTO Socio VALUES (1,'García','2024-01-10')");
        exec("INSERT INTO Socio VALUES (2,'Gómez','2024-02-10')");
        // The doubled quote stores O'Brien, a name that tests quoting in filters and searches, and
        // the null date gives the IS NULL filter a row to find.
        exec("INSERT INTO Socio VALUES (3,'O''Brien',NULL)");
        // Payments 10 and 41 belong to member 1, 20 to member 2 and none to member 3. Between the
        // first two, the higher key has the smaller amount, 300 against 500, so sorting by amount
        // visibly reverses the order by key.
        exec("INSERT INTO Pago VALUES (10,1,500,'2024-03-01')");
        exec("INSERT INTO Pago VALUES (41,1,300,'2024-01-01')");
        exec("INSERT INTO Pago VALUES (20,2,700,'2024-02-01')");
        // The generator stands at the highest stored key, 41; a later reading of 41 therefore
        // shows that nobody drew a number from it.
        exec("SET GENERATOR GEN_PAGO TO 41");
        transaction().commitRetaining();
        // The setter answers the value it replaces, which TearDown needs to undo the change.
        previous = TInMemoryDataEntity::CanUseInMemory(true);
        broker->addClass(TEntidadSocioMem::classRef());
        broker->addClass(TEntidadPagoMem::classRef());
        connectBroker();
    }
    // The switch outlives the fixture object. Left on, it would break InMemorySwitches, which
    // expects to find it off, whenever that test runs later.
    void TearDown() override
    {
        TInMemoryDataEntity::CanUseInMemory(previous);
        EntityFixture::TearDown();
    }
    // The cast is unchecked, so T must be the class whose Clase() returns the given name. A
    // missing entity is reported with EXPECT_NE because the ASSERT macros return without a value
    // and do not compile in a function that returns one.
    template <typename T> T *make(const char *clase)
    {
        auto *e = static_cast<T *>(broker->getEntity(clase, etMain));
        EXPECT_NE(e, nullptr);
        return e;
    }
    // Lists the keys in the dataset's current order and under its current filter or parent link.
    // The walk leaves the cursor at the end, so a test has to locate a row again before it edits
    // one.
    QList<int> numbers(data::Dataset *ds)
    {
        QList<int> out;
        for (ds->first(); !ds->eof(); ds->next())
            out << ds->fieldByName("NUMERO")->asInteger();
        return out;
    }
    bool previous = false;
};

// Each second call does two jobs: its answer proves that the first one took effect, and its
// argument leaves the switch off for the tests that follow.
TEST(InMemorySwitches, OffByDefaultAndAnswerThePreviousValue)
{
    EXPECT_FALSE(TInMemoryDataEntity::CanUseInMemory(true));
    EXPECT_TRUE(TInMemoryDataEntity::CanUseInMemory(false));
    EXPECT_FALSE(TInMemoryDataEntity::CanCopyDataBase(true));
    EXPECT_TRUE(TInMemoryDataEntity::CanCopyDataBase(false));
    EXPECT_EQ(TInMemoryDataEntity::Clase(), "EntidadEnMemoria");
}

// The switch goes off before the entity is created and opened. There is then no copy, Source shows
// Query itself, and post() reaches the table, where the new surname is read back.
TEST_F(InMemoryDataEntityTest, WithTheSwitchOffTheEntityIsTheRelatedOne)
{
    TInMemoryDataEntity::CanUseInMemory(false);
    auto *e = static_cast<TEntidadSocioMem *>(TEntidadSocioMem::classRef().Create(nullptr));
    // Created without an owner, the entity has to be freed by the test.
    std::unique_ptr<TEntidadSocioMem> owned(e);
    e->SetDataBase(&database(), &transaction());
    e->Open();
    EXPECT_FALSE(e->UseInMemoryData());
    EXPECT_EQ(e->myData(), nullptr);
    EXPECT_EQ(e->Source->dataset(), e->Query);
    ASSERT_TRUE(e->Query->locate("NUMERO", 2));
    e->Query->edit();
    e->Query->fieldByName("APELLIDO")->setValue("Gomes");
    e->Query->post();
    EXPECT_EQ(scalar("SELECT apellido FROM Socio WHERE numero = 2").toString(), "Gomes");
}

// Edits row 2, appends row 9 and deletes row 1 in the copy, then compares the copy with the table.
TEST_F(InMemoryDataEntityTest, ChangesStayInMemory)
{
    auto *e = make<TEntidadSocioMem>("SocioMem");
    e->Open();
    ASSERT_NE(e->myData(), nullptr);
    data::Dataset *copy = e->Source->dataset();
    EXPECT_EQ(copy, e->myData());
    EXPECT_EQ(numbers(copy), (QList<int>{1, 2, 3}));

    ASSERT_TRUE(copy->locate("NUMERO", 2));
    copy->edit();
    copy->fieldByName("APELLIDO")->setValue("Gomes");
    copy->post();
    copy->append();
    copy->fieldByName("NUMERO")->setValue(9);
    copy->fieldByName("APELLIDO")->setValue("Nuevo");
    copy->post();
    ASSERT_TRUE(copy->locate("NUMERO", 1));
    copy->deleteRecord();
    // Cancelling another edit leaves the earlier changes in memory.
    copy->edit();
    copy->fieldByName("APELLIDO")->setValue("X");
    copy->cancel();
    // Keys 1, 2, 3 plus the appended 9 less the deleted 1 give 2, 3, 9.
    EXPECT_EQ(numbers(copy), (QList<int>{2, 3, 9}));
    ASSERT_TRUE(copy->locate("NUMERO", 2));
    EXPECT_EQ(copy->fieldByName("APELLIDO")->asString(), "Gomes");

    // The table still has the old surname and its three rows, so neither the edit, the insert nor
    // the delete was sent to it.
    EXPECT_EQ(scalar("SELECT apellido FROM Socio WHERE numero = 2").toString(), "Gómez");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Socio").toInt(), 3);
    EXPECT_FALSE(e->lastChangeFailed());

    // Off again: back on the live query at once.
    e->SetUseInMemory(false);
    EXPECT_EQ(e->myData(), nullptr);
    EXPECT_EQ(e->Source->dataset(), e->Query);
}

TEST_F(InMemoryDataEntityTest, LocateAndLookupRunOnTheCopy)
{
    auto *e = make<TEntidadSocioMem>("SocioMem");
    e->Open();
    data::Dataset *copy = e->myData();
    // Row 7 exists in the copy alone; finding it shows that the search did not go to the database.
    copy->append();
    copy->fieldByName("NUMERO")->setValue(7);
    copy->fieldByName("APELLIDO")->setValue("Memoria");
    copy->post();

    struct Case
    {
        const char *field;
        QVariant value;
        bool found;
        // Compared for the cases that find a row; the 0 of the failing case is not read.
        int number;
    } cases[] = {
        {"APELLIDO", "o'b", true, 3}, // either case, partial
        {"APELLIDO", "MEM", true, 7}, // a row only the copy has
        {"APELLIDO", "Zz", false, 0},
        {"NUMERO", 2, true, 2},
    };
    for (const Case &c : cases) {
        TFieldMatchList m;
        m.Add(copy->fieldByName(c.field), c.value);
        EXPECT_EQ(e->DoLocate(m), c.found) << c.field << c.value.toString().toStdString();
        if (c.found) {
            EXPECT_EQ(copy->fieldByName("NUMERO")->asInteger(), c.number);
        }
    }

    // The first list holds the condition, the second names the fields wanted and starts with empty
    // values, which DoLookup fills in: key 7 brings back "Memoria".
    TFieldMatchList key, result;
    key.Add(copy->fieldByName("NUMERO"), 7);
    result.Add(copy->fieldByName("APELLIDO"), QVariant());
    ASSERT_TRUE(e->DoLookup(key, result));
    EXPECT_EQ(result.getValue(0).toString(), "Memoria");
    TFieldMatchList missing, none;
    missing.Add(copy->fieldByName("NUMERO"), 99);
    none.Add(copy->fieldByName("APELLIDO"), QVariant());
    EXPECT_FALSE(e->DoLookup(missing, none));
}

// The cases share one dataset and depend on their order: the second adds to the filter left by the
// first, so NUMERO > 1 gives rows 2 and 3 and excluding O'Brien leaves 2. The others replace the
// text. A quote inside a value is doubled, and a null value turns = into IS NULL and <> into IS
// NOT NULL.
TEST_F(InMemoryDataEntityTest, LocalFilterText)
{
    auto *e = make<TEntidadSocioMem>("SocioMem");
    e->Open();
    data::MemoryDataset *copy = e->myData();
    struct Case
    {
        const char *field;
        const char *op;
        QVariant value;
        bool add;
        QString text;
        QList<int> rows;
    } cases[] = {
        {"NUMERO", ">", 1, false, "NUMERO > 1", {2, 3}},
        {"APELLIDO", "<>", "O'Brien", true, "(NUMERO > 1) AND (APELLIDO <> 'O''Brien')", {2}},
        {"ALTA", "=", QDate(2024, 1, 10), false, "ALTA = '2024/01/10'", {1}},
        {"ALTA", "=", QVariant(), false, "ALTA IS NULL", {3}},
        {"ALTA", "<>", QVariant(), false, "ALTA IS NOT NULL", {1, 2}},
        {"APELLIDO", "LIKE", "G%", false, "APELLIDO LIKE 'G%'", {1, 2}},
    };
    for (const Case &c : cases) {
        TFieldMatchList m;
        m.Add(copy->fieldByName(c.field), c.op, c.value);
        e->DoFilter(m, c.add);
        EXPECT_EQ(copy->filter(), c.text);
        EXPECT_EQ(numbers(copy), c.rows) << c.text.toStdString();
    }
    // Adding nothing keeps the filter as it is.
    TFieldMatchList empty;
    e->DoFilter(empty, true);
    EXPECT_EQ(copy->filter(), "APELLIDO LIKE 'G%'");
    // Clearing stops the filtering but not the text: all three rows are back while filter() still
    // answers the last condition.
    e->ClearFilter();
    EXPECT_EQ(numbers(copy), (QList<int>{1, 2, 3}));
    EXPECT_EQ(copy->filter(), "APELLIDO LIKE 'G%'"); // kept for a later filter that adds to it
}

TEST_F(InMemoryDataEntityTest, ChildFollowsItsParentAndSortsByTheLinkFirst)
{
    auto *socio = make<TEntidadSocioMem>("SocioMem");
    auto *pago = make<TEntidadPagoMem>("PagoMem");
    // The link is made before either entity opens; from then on the rows of the child change with
    // the parent's current row.
    pago->SetFilterParent(socio);
    socio->Open();
    pago->Open();
    data::MemoryDataset *copy = pago->myData();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(pago->parentSort(), "SOCIO");
    ASSERT_TRUE(socio->myData()->locate("NUMERO", 1));
    EXPECT_EQ(numbers(copy), (QList<int>{10, 41}));

    pago->setSortGroup(2);
    // The test fixes the start of the name and takes the rest from the dataset, to recognise the
    // same index later.
    const QString name = copy->indexName();
    EXPECT_TRUE(name.startsWith("ixSG_2_")) << name.toStdString();
    ASSERT_TRUE(copy->findIndex(name));
    // The link field SOCIO stands before the fields of the group, so the payments of one member
    // lie together and are sorted by amount within it.
    EXPECT_EQ(copy->findIndex(name)->fields, "SOCIO;IMPORTE;FECHA");
    EXPECT_EQ(numbers(copy), (QList<int>{41, 10})); // by amount
    // Counted before group 0 is chosen, so neither the change to group 0 nor the return to group 2
    // may add an index.
    const int indexes = copy->indexNames().size();
    pago->setSortGroup(0);
    pago->setSortGroup(2);
    EXPECT_EQ(copy->indexName(), name); // the same index again
    EXPECT_EQ(copy->indexNames().size(), indexes);

    ASSERT_TRUE(socio->myData()->locate("NUMERO", 2));
    EXPECT_EQ(numbers(copy), (QList<int>{20}));
    ASSERT_TRUE(socio->myData()->locate("NUMERO", 3));
    EXPECT_TRUE(copy->isEmpty());
}

// A new row gets the highest key plus one: 41 gives 42 and then 43, and an empty table gives 1 and
// 2 although the generator still stands at 41. The second case deletes the payments for good, so
// it has to stay last.
TEST_F(InMemoryDataEntityTest, ProvisionalKeysFollowTheTableMaximum)
{
    struct Case
    {
        bool emptyTable;
        QList<int> keys;
    } cases[] = {{false, {42, 43}}, {true, {1, 2}}};
    for (const Case &c : cases) {
        if (c.emptyTable) {
            exec("DELETE FROM Pago");
            transaction().commitRetaining();
        }
        // A new entity for each case loads its copy after the deletion; one kept from the first
        // case would still hold the old rows.
        auto *pago = static_cast<TEntidadPagoMem *>(TEntidadPagoMem::classRef().Create(nullptr));
        std::unique_ptr<TEntidadPagoMem> owned(pago);
        pago->SetDataBase(&database(), &transaction());
        pago->Open();
        data::Dataset *copy = pago->myData();
        ASSERT_NE(copy, nullptr);
        QList<int> keys;
        for (int i = 0; i < 2; ++i) {
            copy->append();
            // Read before post(), because the key is already filled in by append().
            keys << copy->fieldByName("NUMERO")->asInteger();
            copy->fieldByName("IMPORTE")->setValue(1);
            copy->post();
        }
        EXPECT_EQ(keys, c.keys);
        // Neither the rows nor the generator reached the database.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Pago").toInt(), c.emptyTable ? 0 : 3);
        // GEN_ID with a step of 0 reads the generator without moving it.
        EXPECT_EQ(scalar("SELECT GEN_ID(GEN_PAGO, 0) FROM RDB$DATABASE").toInt(), 41);
    }
}

// The name is the first table after FROM, in capitals. The whole-table statement drops the WHERE
// and keeps ORDER BY, and an alias given with AS stays without the word: "Pago as q" becomes "PAGO
// Q". A FROM or WHERE inside a subquery, a literal or a comment does not count.
TEST(InMemoryData, TableNameAndWholeTableStatement)
{
    struct Case
    {
        QString sql, table, select;
    } cases[] = {
        {"select p.* from Persona p where p.numero = :numero", "PERSONA",
         "SELECT P.* FROM PERSONA P"},
        {"select * from Persona\r\nwhere activa = 1", "PERSONA", "SELECT * FROM PERSONA"},
        {"select * from Persona\norder by apellido", "PERSONA",
         "SELECT * FROM PERSONA ORDER BY APELLIDO"},
        {"select a.x, b.y from Uno a, Dos b where a.k = b.k", "UNO", "SELECT A.X, B.Y FROM UNO A"},
        {"select numero from Pago as q where q.socio = 1", "PAGO", "SELECT NUMERO FROM PAGO Q"},
        {"select numero from Pago", "PAGO", "SELECT NUMERO FROM PAGO"},
        // The statement's own FROM and WHERE, whatever stands around them.
        {"select p.*, (select max(m.fecha) from Movimiento m where m.persona = p.numero) as "
         "ultimo\n"
         "from Persona p where p.activa = 1",
         "PERSONA",
         "SELECT P.*, (SELECT MAX(M.FECHA) FROM MOVIMIENTO M WHERE M.PERSONA = P.NUMERO) AS ULTIMO "
         "FROM PERSONA P"},
        {"select *\tfrom\tPersona\twhere activa = 1", "PERSONA", "SELECT *\tFROM PERSONA"},
        {"select 'a from b' as t /* where */ from Pago q where q.socio = 1", "PAGO",
         "SELECT 'A FROM B' AS T /* WHERE */ FROM PAGO Q"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TInMemoryData::getTableName(c.sql), c.table) << c.sql.toStdString();
        EXPECT_EQ(TInMemoryData::getTableSelect(c.sql), c.select) << c.sql.toStdString();
    }
}

// The constructor itself refuses an owner that is not an entity, by throwing data::Abort.
TEST(InMemoryData, OnlyAnEntityOwnsOne)
{
    QObject notAnEntity;
    EXPECT_THROW(TInMemoryData data(&notAnEntity), data::Abort);
}

TEST(InMemoryUtilities, VarArrayAndRichData)
{
    QString text;
    // 0x16F does not fit in a byte; without its high part it is 0x6F, the letter o.
    VarArrayToString(QVariantList{72, 0x16F, 0xE9}, text); // low bytes: 'H', 'o', 'é'
    EXPECT_EQ(text, "Hoé");
    // The escape \'f3 is one byte in hexadecimal, ó in Windows-1252. The font table and the
    // closing \par must leave no text behind.
    RichDataToString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Inscripci\\'f3n\\par}", text);
    EXPECT_EQ(text, "Inscripción");
    // A C++ hex escape runs on while hex digits follow; the n ends it here, whereas a letter from
    // a to f would be taken into the number.
    RichDataToString("Inscripci\xf3n plana", text); // not rich text: Windows-1252 bytes
    EXPECT_EQ(text, "Inscripción plana");
}

} // namespace

#include "InMemoryDataEntityTest.moc"

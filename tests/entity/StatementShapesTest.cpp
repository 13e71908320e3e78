// Statements written in every shape a class may write them (keywords at line starts and ends,
// lower case, tabs, comments, quoted keywords, subqueries), sorted, filtered, counted and
// unfiltered by the entity, each step checked against what the database answers for the same
// meaning written plainly.
#include "tests/entity/EntityFixture.h"

using namespace tolvana;
using db::FieldType;

namespace {

// Declares its fields but no statement: checkShape sets another text on a new instance for each
// shape. The shapes must return these four columns; the subquery shape adds a fifth, n, that has
// no field here.
class TEntidadCliente : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadCliente)
public:
    explicit TEntidadCliente(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 30);
        Query->addField("ACTIVA", FieldType::Integer);
        Query->addField("ZONA", FieldType::Integer);
    }
    static QString Clase() { return "Cliente"; }
    static bool Abstracta() { return false; }
    int SortGroupsCount() override { return 2; }
    void AddSortGroupFields(int Index, QList<data::Field *> &List) override
    {
        // Group 0 sorts by NUMERO and group 1 by NOMBRE. checkShape writes the same two orders by
        // hand, so a change here has to be made there too.
        List << Query->fieldByName(Index == 0 ? "NUMERO" : "NOMBRE");
    }
};

TOLVANA_ENTITY_CLASS(TEntidadCliente)

class StatementShapesTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE CLIENTE (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(30), "
             "ACTIVA INTEGER, "
             "ZONA INTEGER)");
        exec("CREATE TABLE ZONA (Z INTEGER)");
        // Firebird lets rows go into a new table only once its creation is committed.
        transaction().commitRetaining();
        // The names all differ, so sorting by name has one answer: 3, 5, 1, 2, 4, 6. With ties,
        // the entity and the plain statement could order the rows differently and both be right.
        for (const char *row : {"1, 'Ana', 1, 1", "2, 'Beto', 1, 2", "3, 'Alba', 0, 2",
                                "4, 'Carla', 0, 1", "5, 'Aldo', 1, 3", "6, 'Dora', 0, 3"})
            exec(QString("INSERT INTO CLIENTE VALUES (%1)").arg(row));
        for (int z : {1, 2, 3})
            exec(QString("INSERT INTO ZONA VALUES (%1)").arg(z));
        transaction().commitRetaining();
    }
    static QList<int> shown(TDataEntity *e)
    {
        QList<int> out;
        // Walks the entity's own dataset and keeps its order, so comparing two lists checks the
        // sort as well as the rows. The cursor is left at the end.
        for (e->Query->first(); !e->Query->eof(); e->Query->next())
            out << e->Query->fieldByName("NUMERO")->asInteger();
        return out;
    }
    // The rows the database gives for the same meaning, written plainly.
    QList<int> expected(const QString &base, const QString &filter, const QString &order)
    {
        db::Statement st(database(), transaction());
        // The brackets keep an OR in the base apart from the filter. Without them, activa = 1 OR
        // zona = 2 AND nombre LIKE 'A%' AND activa = 1 would let Beto through, because AND binds
        // tighter; with them only Ana and Aldo remain.
        st.prepare(QString("SELECT NUMERO FROM CLIENTE WHERE (%1) AND (%2) ORDER BY %3")
                       .arg(base, filter, order));
        st.execute();
        QList<int> out;
        while (st.fetch())
            out << st.value(0).toInt();
        return out;
    }
    // Sorted, filtered twice, counted, unfiltered and sorted back, each step against the database.
    void checkShape(const QString &sql, const QString &meaning)
    {
        const QString all = "1 = 1";
        const QString active = "activa = 1";
        const QString activeA = "nombre LIKE 'A%' AND activa = 1";
        std::unique_ptr<TDataEntity> e(TEntidadCliente::classRef().Create(nullptr));
        e->SetDataBase(&database(), &transaction());
        e->Query->setSqlText(sql);
        ASSERT_NO_THROW(e->Open()) << e->Query->sqlText().toStdString();
        // Sort group 0 is in force from Open: a shape with its own ORDER BY nombre must still come
        // out by number.
        EXPECT_EQ(shown(e.get()), expected(meaning, all, "numero"));
        ASSERT_NO_THROW(e->setSortGroup(1)) << e->Query->sqlText().toStdString();
        EXPECT_EQ(shown(e.get()), expected(meaning, all, "nombre"));
        const QString sorted = e->Query->sqlText();

        TFieldMatchList first;
        first.Add(e->Query->fieldByName("ACTIVA"), 1);
        ASSERT_NO_THROW(e->Filter(first, false)) << e->Query->sqlText().toStdString();
        EXPECT_EQ(shown(e.get()), expected(meaning, active, "nombre"))
            << e->Query->sqlText().toStdString();
        TFieldMatchList second;
        second.Add(e->Query->fieldByName("NOMBRE"), "A%");
        // With true the new condition joins the one already set, and the % in the value is
        // expected to give a LIKE: rows 5, 1, 2 shrink to 5, 1.
        ASSERT_NO_THROW(e->Filter(second, true)) << e->Query->sqlText().toStdString();
        EXPECT_EQ(shown(e.get()), expected(meaning, activeA, "nombre"))
            << e->Query->sqlText().toStdString();
        // No count can be -1, so a throw fails the comparison too. The expected number is the
        // whole table's 6 rows, though the filters leave 2: neither the statement's WHERE nor the
        // filters narrow Count.
        int counted = -1;
        EXPECT_NO_THROW(counted = e->Count());
        EXPECT_EQ(counted, scalar("SELECT COUNT(*) FROM CLIENTE").toInt());

        e->ClearFilter();
        // The text itself is compared, so clearing must bring back the sorted statement character
        // for character.
        EXPECT_EQ(e->Query->sqlText(), sorted);
        EXPECT_EQ(shown(e.get()), expected(meaning, all, "nombre"));
        ASSERT_NO_THROW(e->setSortGroup(0));
        EXPECT_EQ(shown(e.get()), expected(meaning, all, "numero"));
    }
};

struct Shape
{
    const char *what;
    QString sql;
    QString meaning; // the same rows, written plainly
};

TEST_F(StatementShapesTest, EveryShapeSortsFiltersAndCountsAsItsMeaningSays)
{
    const QString all = "1 = 1";
    // Gives rows 1, 2, 3 and 5. Row 3 has activa = 0 and comes in through zona alone, so it must
    // show unfiltered and vanish under the activa = 1 filter.
    const QString orBase = "activa = 1 OR zona = 2";
    // A WHERE in a comment must not count, and text added on the same line after a -- comment
    // would be swallowed by it. The quoted ' ORDER BY x' is data. Keywords inside the subqueries
    // belong to them, not to the outer statement; as Zona holds 1, 2 and 3, the IN comes down to
    // zona >= 2.
    const Shape cases[] = {
        {"one line",
         "SELECT numero, nombre, activa, zona FROM Cliente WHERE activa = 1 OR zona = 2", orBase},
        {"OR at a line start",
         "SELECT numero, nombre, activa, zona FROM Cliente WHERE activa = 1\nOR zona = 2", orBase},
        {"OR at a line end",
         "SELECT numero, nombre, activa, zona FROM Cliente WHERE activa = 1 OR\nzona = 2", orBase},
        {"OR between brackets",
         "SELECT numero, nombre, activa, zona FROM Cliente WHERE (activa = 1)OR(zona = 2)", orBase},
        {"lower case",
         "select numero, nombre, activa, zona from cliente where activa = 1 or zona = 2 order by "
         "nombre desc",
         orBase},
        {"tabs",
         "SELECT numero, nombre, activa, zona\tFROM\tCliente\tWHERE\tactiva = 1\tOR\tzona = 2",
         orBase},
        {"comments with WHERE inside",
         "SELECT numero, nombre, activa, zona FROM Cliente /* WHERE zona = 3 */\nWHERE activa = 1 "
         "OR zona = 2 -- "
         "WHERE o no",
         orBase},
        {"a comment ends the statement",
         "SELECT numero, nombre, activa, zona FROM Cliente -- WHERE zona = 3 OR 1 = 1", all},
        {"quoted ORDER BY",
         "SELECT numero, nombre, activa, zona FROM Cliente WHERE nombre <> ' ORDER BY x' AND "
         "(activa = 1 OR zona = 2)",
         orBase},
        {"subqueries",
         "SELECT numero, nombre, activa, zona, (SELECT COUNT(*) FROM Zona WHERE z = zona OR z = 0) "
         "AS n FROM "
         "Cliente WHERE activa = 1 OR zona IN (SELECT z FROM Zona WHERE z >= 2 ORDER BY z)",
         "activa = 1 OR zona >= 2"},
        {"keywords at line starts",
         "SELECT numero, nombre, activa, zona\nFROM Cliente\nWHERE activa = 1 OR zona = 2\nORDER "
         "BY nombre",
         orBase},
        {"no WHERE, ORDER at a line start",
         "SELECT numero, nombre, activa, zona\nFROM Cliente\nORDER BY nombre", all},
        {"no WHERE, lower case order",
         "SELECT numero, nombre, activa, zona FROM Cliente order\tby nombre", all},
    };
    for (const Shape &c : cases) {
        SCOPED_TRACE(c.what);
        checkShape(c.sql, c.meaning);
    }
}

} // namespace

#include "StatementShapesTest.moc"

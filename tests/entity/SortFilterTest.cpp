/*
 * Runs a data entity over a small table and checks the SQL text it builds for sorting and
 * filtering, together with the rows, cursor, actions, messages and stored preferences that result.
 * A test entity supplies the statements, fields and three sort groups, and a map-backed store
 * holds preferences in memory. Before each test the fixture creates and fills the table, registers
 * the entity class, connects the broker and takes the entity from it. Sorting and filtering both
 * rewrite the one statement in the entity's Query, so many tests compare its text as well as the
 * rows it returns.
 */
#include "platform/data/DataError.h"
#include "tests/entity/EntityFixture.h"

using namespace tolvana;
using db::FieldType;

namespace {

// A persons-like entity with declared fields and three sort groups.
class TEntidadSocio : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadSocio)
public:
    explicit TEntidadSocio(QObject *owner = nullptr) : TDataEntity(owner)
    {
        // There is no ORDER BY here, so the sort adds its own as a second line, which tests read
        // with sqlLine(1).
        Query->setSql({"SELECT numero,dni,apellido,nombre,alta,activa FROM Socio"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer)->setDisplayLabel("Número");
        Query->addField("DNI", FieldType::VarChar, data::FieldKind::Data, 10);
        Query->addField("APELLIDO", FieldType::VarChar, data::FieldKind::Data, 30)
            ->setDisplayLabel("Apellido");
        Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 30)
            ->setDisplayLabel("Nombre");
        Query->addField("ALTA", FieldType::Date)->setDisplayLabel("Alta");
        Query->addField("ACTIVA", FieldType::Integer);
        // The component names double as preference keys: the direction of APELLIDO is stored under
        // EntidadSocio/QueryAPELLIDO. Changing the prefix breaks SortPreferencesLiveInTheStore.
        for (data::Field *f : Query->fields())
            f->setComponentName("Query" + f->fieldName());
        ABMObject->setInsertSql(
            {"INSERT INTO Socio VALUES (:numero,:dni,:apellido,:nombre,:alta,:activa)"});
        // Only apellido is written, so a posted edit to another column would not reach the table.
        // Tests that post a change and read it back must use APELLIDO.
        ABMObject->setModifySql(
            {"UPDATE Socio SET apellido = :apellido WHERE numero = :old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM Socio WHERE numero = :old_numero"});
    }
    // The broker finds the entity by this name, so it must match the getEntity call in SetUp.
    static QString Clase() { return "Socio"; }
    static bool Abstracta() { return false; }
    int SortGroupsCount() override { return 3; }
    // The order in which fields are appended is their order in the ORDER BY. APELLIDO is in groups
    // 1 and 2 on purpose, to test the choice between them, and DNI is in none, so it serves as the
    // field that cannot be sorted.
    void AddSortGroupFields(int Index, QList<data::Field *> &List) override
    {
        if (Index == 0)
            List << Query->fieldByName("NUMERO");
        else if (Index == 1)
            List << Query->fieldByName("APELLIDO") << Query->fieldByName("NOMBRE");
        else
            List << Query->fieldByName("ALTA") << Query->fieldByName("APELLIDO");
    }
    // While this is on, Locate drops conditions on fields outside the current sort group; tests
    // turn it off to search by DNI.
    void setForceInSort(bool on) { FForceInSort = on; }
};

TOLVANA_ENTITY_CLASS(TEntidadSocio)

class MapStore : public IPrefStore
{
public:
    bool Save(const QString &s, const QString &k, const QString &v) override
    {
        // Refusing before the write leaves the map empty, which is how a test can tell that
        // nothing was stored.
        if (refuse)
            return false;
        values[s + "/" + k] = v;
        return true;
    }
    bool Load(const QString &s, const QString &k, QString &v) override
    {
        // A missing key leaves the caller's value untouched and reports false, so the entity can
        // tell "not stored" from a stored empty text.
        if (!values.contains(s + "/" + k))
            return false;
        v = values[s + "/" + k];
        return true;
    }
    QMap<QString, QString> values;
    bool refuse = false;
};

class SortFilterTest : public test::EntityFixture
{
protected:
    // The order matters: the base fixture first, then the committed table and rows, then the class
    // registration, and only then the connection and the request for the entity.
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE Socio (numero INTEGER NOT NULL PRIMARY KEY, dni VARCHAR(10), apellido "
             "VARCHAR(30), "
             "nombre VARCHAR(30), alta DATE, activa INTEGER)");
        // The table is committed before rows go into it, as some databases do not let the
        // transaction that creates a table use it yet.
        transaction().commitRetaining();
        // Expected results throughout depend on these rows: ACTIVA is 1 for 1, 2 and 4 and 0 for
        // 3, and only 1 and 2 have surnames starting with G. The doubled quote in the third row
        // stores O'Brien.
        const char *rows[] = {
            "1,'10','García','Ana','2024-01-10',1", "2,'20','Gómez','Luis','2024-02-10',1",
            "3,'30','O''Brien','Sean','2024-03-10',0", "4,'40','Álvarez','Eva','2024-04-10',1"};
        for (const char *r : rows)
            exec(QString("INSERT INTO Socio VALUES (%1)").arg(r));
        transaction().commitRetaining();
        broker->addClass(TEntidadSocio::classRef());
        connectBroker();
        // The cast is unchecked, so "Socio" must stay registered to this class. The test does not
        // delete the entity it gets.
        e = static_cast<TEntidadSocio *>(broker->getEntity("Socio", etMain));
        ASSERT_NE(e, nullptr);
    }
    data::Field *f(const char *name) { return e->Query->fieldByName(name); }
    // Walks the whole result and leaves the cursor at the end, so a check on the current record
    // has to come before this call.
    QList<int> numbers()
    {
        QList<int> out;
        for (e->Query->first(); !e->Query->eof(); e->Query->next())
            out << f("NUMERO")->asInteger();
        return out;
    }
    TEntidadSocio *e = nullptr;
};

TEST_F(SortFilterTest, GroupsRewriteTheOrderByLine)
{
    EXPECT_EQ(e->SortGroupCount(), 3);
    EXPECT_EQ(e->SortGroup(), 0);
    EXPECT_EQ(e->Query->sql(),
              (QStringList{"SELECT numero,dni,apellido,nombre,alta,activa FROM Socio",
                           " ORDER BY NUMERO"}));
    // A field's tag holds its direction, -1 for descending and 1 for ascending. It is set before
    // setSortGroup because that call writes the ORDER BY line from the tags.
    f("APELLIDO")->setTag(-1);
    e->setSortGroup(1);
    EXPECT_EQ(e->Query->sqlLine(1), " ORDER BY APELLIDO DESC,NOMBRE");
    EXPECT_EQ(f("NOMBRE")->tag(), 1);
    e->SortGroupActionExecute(*e->GetSortAction(1)); // the current group again: reversed
    // Reversing flips each field separately rather than making them all equal: APELLIDO goes from
    // DESC to ascending while NOMBRE goes the other way. A second run therefore restores the first
    // line exactly.
    EXPECT_EQ(e->Query->sqlLine(1), " ORDER BY APELLIDO,NOMBRE DESC");
    e->SortGroupActionExecute(*e->GetSortAction(1));
    EXPECT_EQ(e->Query->sqlLine(1), " ORDER BY APELLIDO DESC,NOMBRE");
    EXPECT_EQ(e->GetSortAction(1)->caption(), "Apellido, Nombre");
    EXPECT_EQ(e->GetSortAction(1)->hint(), "Ordenar por Apellido, Nombre");
    // Action names count from 1 while indexes count from 0, so index 2 is SG3. An index past the
    // last group gives null.
    EXPECT_EQ(e->GetSortAction(2)->objectName(), "SG3");
    EXPECT_EQ(e->GetSortAction(5), nullptr);

    e->Open();
    // Á is encoded above the plain letters, so it leads a descending byte order; a linguistic
    // collation would put Álvarez last.
    EXPECT_EQ(numbers(), (QList<int>{4, 3, 2, 1})); // by byte: Álvarez, O'Brien, Gómez, García
    e->Query->locate("NUMERO", 2);
    ASSERT_TRUE(e->ChangeFieldSort(f("APELLIDO")));
    e->UpdateSort();
    EXPECT_EQ(f("NUMERO")->asInteger(), 2); // the same record after the reopen
    EXPECT_FALSE(e->ChangeFieldSort(f("DNI")));
    // A field in two groups: the later group becomes current.
    e->setSortGroup(0);
    EXPECT_TRUE(e->SortWithField(f("APELLIDO")));
    EXPECT_EQ(e->SortGroup(), 2);
    EXPECT_FALSE(e->SortWithField(f("DNI")));
}

// The sort replaces the text from an existing ORDER BY to the end of the line, instead of adding a
// second line. "ORDER BY nombre" becomes "ORDER BY NUMERO", as group 0 is current.
TEST_F(SortFilterTest, AnOrderByOnTheLineIsRewrittenFromThereOn)
{
    e->Query->setSql({"SELECT numero,nombre FROM Socio ORDER BY nombre"});
    e->UpdateSort();
    EXPECT_EQ(e->Query->sql(), QStringList{"SELECT numero,nombre FROM Socio ORDER BY NUMERO"});
}

// Each case is a round trip: the filter is written into the statement, then taken out, and the
// original lines must come back exactly, brackets and spacing included. The filter texts end in a
// blank, as MakeFilter writes them. So "numero = 5 " followed by " AND " gives the two blanks in
// the first expected result.
TEST_F(SortFilterTest, FiltersGoInAndComeOutOfTheStatement)
{
    struct Case
    {
        QStringList sql;
        QString filter;
        QStringList filtered;
    } cases[] = {
        {{"SELECT numero,nombre FROM Prestacion WHERE activa = 1"},
         "numero = 5 ",
         {"SELECT numero,nombre FROM Prestacion WHERE numero = 5  AND activa = 1"}},
        {{"SELECT numero,dni,apellido,nombre FROM Persona", " ORDER BY APELLIDO DESC,NOMBRE"},
         "APELLIDO LIKE 'GAR%' ",
         {"SELECT numero,dni,apellido,nombre FROM Persona",
          "  WHERE APELLIDO LIKE 'GAR%'  ORDER BY APELLIDO DESC,NOMBRE"}},
        {{"SELECT a FROM t"}, "a = 1 ", {"SELECT a FROM t WHERE a = 1 "}},
        // A base condition with a top-level OR is bracketed so it cannot let rows through.
        {{"SELECT a FROM t WHERE a = 1 OR b = 2 ORDER BY a"},
         "c = 3 ",
         {"SELECT a FROM t WHERE c = 3  AND (a = 1 OR b = 2) ORDER BY a"}},
        // The same text in the base condition stays where it is.
        {{"SELECT a FROM t WHERE activa = 1 "},
         "activa = 1 ",
         {"SELECT a FROM t WHERE activa = 1  AND activa = 1 "}},
        // A WHERE inside a subquery or a literal is not the statement's.
        {{"SELECT a, (SELECT MAX(x) FROM u WHERE u.k = t.k) FROM t"},
         "a = 1 ",
         {"SELECT a, (SELECT MAX(x) FROM u WHERE u.k = t.k) FROM t WHERE a = 1 "}},
        // Nothing goes into a trailing comment, and a keyword glued to a bracket is still one.
        {{"SELECT a FROM t -- todo"}, "a = 1 ", {"SELECT a FROM t WHERE a = 1  -- todo"}},
        {{"SELECT a FROM t WHERE a = 1 OR b = 2 -- x", "ORDER BY a"},
         "c = 3 ",
         {"SELECT a FROM t WHERE c = 3  AND (a = 1 OR b = 2) -- x", "ORDER BY a"}},
        {{"SELECT a FROM t WHERE(a = 1)OR(b = 2)"},
         "c = 3 ",
         {"SELECT a FROM t WHERE c = 3  AND ((a = 1)OR(b = 2))"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        // A separate query is never opened, so only text is tested and the tables named in the
        // cases need not exist.
        data::Query q;
        q.setSql(c.sql);
        e->ApplyFilter(c.filter, &q, QString());
        EXPECT_EQ(q.sql(), c.filtered);
        e->ClearFilter(c.filter, &q);
        EXPECT_EQ(q.sql(), c.sql);
    }
}

// The field's type decides how a value is written: text is quoted with inner quotes doubled, dates
// become 'yyyy/mm/dd' and numbers stay bare. A null value turns = and LIKE into IS NULL, but >=
// into IS NOT NULL. Text dates are read day first, so 01/03/2024 is 1 March. In a date number the
// fraction is the time of day and is dropped: 45366.4375 is 10:30 on 15 March 2024 and gives
// '2024/03/15'.
TEST_F(SortFilterTest, MakeFilterWritesSafeLiterals)
{
    struct Case
    {
        const char *field;
        QString op;
        QVariant value;
        QString text;
    } cases[] = {
        {"APELLIDO", "LIKE", "GAR%", "APELLIDO LIKE 'GAR%' "},
        {"APELLIDO", "=", "O'Brien", "APELLIDO = 'O''Brien' "},
        {"APELLIDO", "=", "x' OR 1=1 --", "APELLIDO = 'x'' OR 1=1 --' "},
        {"APELLIDO", "=", QVariant(), "APELLIDO IS NULL "},
        {"APELLIDO", "LIKE", QVariant(), "APELLIDO IS NULL "},
        {"APELLIDO", ">=", QVariant(), "APELLIDO IS NOT NULL "},
        {"ALTA", "=", QDate(2024, 3, 1), "ALTA = '2024/03/01' "},
        {"ALTA", ">=", "01/03/2024", "ALTA >= '2024/03/01' "},
        // The system's date numbers, as the search pickers give them.
        {"ALTA", ">=", qint64(45366), "ALTA >= '2024/03/15' "},
        {"ALTA", "<", 45366.4375, "ALTA < '2024/03/15' "},
        {"NUMERO", "=", 7, "NUMERO = 7 "},
        {"NUMERO", "<", "12", "NUMERO < 12 "},
        {"NUMERO", "!=", 3, "NUMERO != 3 "},
        {"activa", "=", 1, "ACTIVA = 1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TFieldMatchList m;
        // Field lookup ignores case, and the condition uses the field's own name: "activa" comes
        // out as ACTIVA.
        m.Add(f(c.field), c.op, c.value);
        QList<QPair<QString, QVariant>> values;
        QString text;
        e->MakeFilter(m, values, text);
        EXPECT_EQ(text, c.text);
        // The values list holds defaults for new rows. An entry is expected for = and >= with a
        // value, but not for LIKE, <, != or a null.
        EXPECT_EQ(values.size(), c.op.contains('=') && c.op != "!=" && c.value.isValid() ? 1 : 0);
    }
    TFieldMatchList two;
    two.Add(f("APELLIDO"), "LIKE", "GAR%");
    two.Add(f("ACTIVA"), "=", 1);
    QList<QPair<QString, QVariant>> values;
    QString text;
    e->MakeFilter(two, values, text);
    // Conditions are joined by "AND " after the blank that ends each one. LIKE gives no default,
    // so ACTIVA is the one entry in the list.
    EXPECT_EQ(text, "APELLIDO LIKE 'GAR%' AND ACTIVA = 1 ");
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0].first, "ACTIVA");

    // These must throw instead of being written out. A numeric field takes only a number and a
    // date field only a date, and the operator must be a known one, since it goes into the
    // statement without quotes.
    struct Bad
    {
        const char *field;
        QString op;
        QVariant value;
    } bad[] = {
        {"NUMERO", "=", "1 OR 1=1"},          {"NUMERO", "=", "doce"}, {"ALTA", "=", "ayer"},
        {"APELLIDO", "= 'x' OR 1=1 --", "y"}, {"APELLIDO", ";", "y"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.op.toStdString());
        TFieldMatchList m;
        m.Add(f(b.field), b.op, b.value);
        EXPECT_THROW(e->MakeFilter(m, values, text), data::DataError);
    }
}

TEST_F(SortFilterTest, HostileValuesNeverChangeWhatAStatementDoes)
{
    e->Open();
    const QString before = e->Query->sqlText();
    for (const QString &hostile : {QString("' OR 1=1 --"), QString("x'; DROP TABLE Socio; --"),
                                   QString("García' /*"), QString("%' OR apellido LIKE '%")}) {
        SCOPED_TRACE(hostile.toStdString());
        TFieldMatchList m;
        m.Add(f("APELLIDO"), hostile);
        // No operator is given, so Filter chooses one. The whole value must end up inside one
        // literal: the statement still runs and matches no surname, whereas a quote that closed
        // the literal early would return rows or fail.
        e->Filter(m, false);
        EXPECT_TRUE(e->Active());
        EXPECT_EQ(e->Query->recordCount(), 0);
        e->ClearFilter();
        EXPECT_EQ(e->Query->sqlText(), before);
    }
    TFieldMatchList bad;
    bad.Add(f("NUMERO"), "1; DELETE FROM Socio");
    EXPECT_THROW(e->Filter(bad, false), data::DataError);
    // The value is rejected before the working statement is touched, so the text is unchanged, the
    // query is still open and all four rows remain.
    EXPECT_EQ(e->Query->sqlText(), before);
    EXPECT_TRUE(e->Active());
    EXPECT_EQ(e->Count(), 4);
}

TEST_F(SortFilterTest, FilterPicksOperatorsAndKeepsInsertDefaults)
{
    e->Open();
    TFieldMatchList m;
    m.Add(f("APELLIDO"), "G%");
    m.Add(f("ACTIVA"), 1);
    e->Filter(m, false);
    // Filter writes the operator it chose back into the caller's list: LIKE for text with a
    // wildcard, % here and ? below, and = for a plain value.
    EXPECT_EQ(m.Strings(0), "LIKE");
    EXPECT_EQ(m.Strings(1), "=");
    EXPECT_EQ(m.getFieldName(0), "APELLIDO");
    EXPECT_EQ(numbers(), (QList<int>{1, 2}));
    EXPECT_EQ(e->Count(), 4); // the count ignores the filter
    TFieldMatchList q;
    q.Add(f("DNI"), "A?");
    // Passing true narrows the current filter instead of replacing it; the new conditions come
    // first and each part gets its own brackets.
    e->Filter(q, true);
    EXPECT_EQ(q.Strings(0), "LIKE");
    EXPECT_EQ(e->CurrentFilter(), "(DNI LIKE 'A?' ) AND (APELLIDO LIKE 'G%' AND ACTIVA = 1 )");
    EXPECT_TRUE(e->currentFilters().isEmpty()); // only the new conditions give defaults
    e->ClearFilter();
    TFieldMatchList eq;
    eq.Add(f("ACTIVA"), 1);
    e->Filter(eq, false);
    // The new row starts with ACTIVA = 1 taken from the filter, so it would still belong to the
    // filtered rows once saved.
    e->Query->append();
    EXPECT_EQ(f("ACTIVA")->asInteger(), 1);
    e->Query->cancel();
    e->ClearFilter();
    EXPECT_EQ(e->Query->sql().join('\n'),
              "SELECT numero,dni,apellido,nombre,alta,activa FROM Socio\n ORDER BY NUMERO");
    EXPECT_EQ(e->Query->recordCount(), 4);
}

TEST_F(SortFilterTest, OnlyValuesAFilterAdmitsFillNewRows)
{
    e->Open();
    // A null in fills means the new row must stay empty. With the value 1, both = and >= admit 1
    // itself, so it can be filled in. The operators !=, <> and < exclude it, and filling it would
    // create a row its own filter hides.
    struct Case
    {
        QString op;
        QVariant fills;
    } cases[] = {{"=", 1}, {">=", 1}, {"!=", QVariant()}, {"<>", QVariant()}, {"<", QVariant()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op.toStdString());
        TFieldMatchList m;
        m.Add(f("ACTIVA"), c.op, 1);
        e->Filter(m, false);
        e->Query->append();
        EXPECT_EQ(f("ACTIVA")->isNull(), c.fills.isNull());
        if (!c.fills.isNull()) {
            EXPECT_EQ(f("ACTIVA")->asInteger(), c.fills.toInt());
        }
        e->Query->cancel();
        e->ClearFilter();
    }
}

TEST_F(SortFilterTest, AFilterTheDatabaseRefusesLeavesThePreviousOneInPlace)
{
    exec("CREATE TABLE Apodo (socio INTEGER, apellido VARCHAR(30))");
    transaction().commitRetaining();
    e->SortGroupCount(); // the statements below keep their own order
    const QString plain =
        "SELECT numero,dni,apellido,nombre,alta,activa FROM Socio ORDER BY numero";
    // Both tables have an apellido column, so an unqualified condition on it is ambiguous. Apodo
    // is empty, and the LEFT JOIN still returns all four members.
    const QString joined = "SELECT numero,dni,s.apellido,nombre,alta,activa FROM Socio s "
                           "LEFT JOIN Apodo a ON a.socio = s.numero ORDER BY numero";
    struct Case
    {
        const char *what;
        QString sql;
        const char *field;
        QVariant value;
    } cases[] = {
        {"a text Windows-1252 cannot carry", plain, "APELLIDO", QString::fromUtf8("\u65e5\u672c")},
        {"a date the database cannot convert", plain, "ALTA", QDate(99999, 1, 1)},
        {"a column two tables have", joined, "APELLIDO", "García"},
    };
    // One case's failures do not stop the others.
    auto check = [&](const Case &c) {
        e->ClearFilter();
        e->Query->setSqlText(c.sql);
        e->Open();
        TFieldMatchList active;
        active.Add(f("ACTIVA"), 1);
        e->Filter(active, false);
        // The cursor is moved off the first row so that a restore which merely reopens the query
        // would be noticed.
        ASSERT_TRUE(e->Query->locate("NUMERO", 2));
        const QString working = e->Query->sqlText();
        const QString current = e->CurrentFilter();

        TFieldMatchList bad;
        bad.Add(f(c.field), "=", c.value);
        // The bad condition is added to ACTIVA = 1, so a failure has to bring back the earlier
        // filter, the statement and the record together.
        EXPECT_ANY_THROW(e->Filter(bad, true));
        EXPECT_EQ(e->Query->sqlText(), working);
        EXPECT_EQ(e->CurrentFilter(), current);
        ASSERT_TRUE(e->Active());
        EXPECT_EQ(f("NUMERO")->asInteger(), 2) << "the record shown before";
        EXPECT_EQ(numbers(), (QList<int>{1, 2, 4}));

        // Later filters start from the statement that works.
        TFieldMatchList inactive;
        inactive.Add(f("ACTIVA"), 0);
        e->Filter(inactive, false);
        // The new filter replaces ACTIVA = 1. Row 3 alone shows that neither the old condition nor
        // the failed one is left in the statement.
        EXPECT_EQ(numbers(), QList<int>{3});
        e->ClearFilter();
        EXPECT_EQ(e->Query->sqlText(), c.sql);
        EXPECT_EQ(numbers(), (QList<int>{1, 2, 3, 4}));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        check(c);
    }
}

TEST_F(SortFilterTest, CountFiltersAndPostsFollowTheConnectionWhenItIsOpenedAgain)
{
    e->Open();
    // Counting before the close means that anything Count keeps between calls belongs to the old
    // connection when it is called again.
    ASSERT_EQ(e->Count(), 4);
    database().close();
    database().open();
    exec("INSERT INTO Socio VALUES (5, '50', 'Zapata', 'Iris', '2024-05-10', 1)");
    transaction().commitRetaining();
    EXPECT_EQ(e->Count(), 5);

    TFieldMatchList m;
    m.Add(f("APELLIDO"), "Z%");
    e->Filter(m, false);
    EXPECT_EQ(numbers(), QList<int>{5});
    e->Query->edit();
    f("APELLIDO")->setValue("Zapata Ruiz");
    e->Query->post();
    EXPECT_FALSE(e->lastChangeFailed()) << e->lastChangeError().toStdString();
    // The value is read straight from the table, because the query's own row would show the new
    // surname even if the update had not been written.
    EXPECT_EQ(scalar("SELECT apellido FROM Socio WHERE numero = 5").toString(), "Zapata Ruiz");
}

TEST_F(SortFilterTest, LocateKeepsToTheSortGroupWhileForced)
{
    e->setSortGroup(1);
    e->Open();
    TFieldMatchList m;
    // Locate matches the start of a text and ignores case, also for accented letters: "gar" finds
    // García, and "ÁLV" below finds Álvarez.
    m.Add(f("APELLIDO"), "gar");
    EXPECT_TRUE(e->Locate(m));
    EXPECT_EQ(f("APELLIDO")->asString(), "García");
    TFieldMatchList outside;
    outside.Add(f("DNI"), "20");
    // With DNI dropped no condition is left, and an empty list finds nothing, as the last check of
    // this test also shows.
    EXPECT_FALSE(e->Locate(outside));
    EXPECT_EQ(outside.Count(), 0); // dropped from the caller's list
    e->setForceInSort(false);
    TFieldMatchList kept;
    kept.Add(f("DNI"), "20");
    EXPECT_TRUE(e->Locate(kept));
    EXPECT_EQ(f("NUMERO")->asInteger(), 2);
    TFieldMatchList accents;
    accents.Add(f("APELLIDO"), "ÁLV");
    EXPECT_TRUE(e->Locate(accents));
    EXPECT_EQ(f("NUMERO")->asInteger(), 4);

    TFieldMatchList key, results;
    key.Add(f("NUMERO"), 3);
    results.Add(f("APELLIDO"), QVariant());
    results.Add(f("NOMBRE"), QVariant());
    // Lookup fills the results list by position, APELLIDO at 0 and NOMBRE at 1, from the row that
    // matches the key.
    EXPECT_TRUE(e->Lookup(key, results));
    EXPECT_EQ(results.getValue(0), QVariant("O'Brien"));
    EXPECT_EQ(results.getValue(1), QVariant("Sean"));
    EXPECT_EQ(f("NUMERO")->asInteger(), 4); // the cursor stays
    TFieldMatchList none;
    none.Add(f("NUMERO"), 99);
    EXPECT_FALSE(e->Lookup(none, results));
    TFieldMatchList empty;
    EXPECT_FALSE(e->Locate(empty));
}

TEST_F(SortFilterTest, ActionEnablingRules)
{
    e->Open();
    auto enabled = [&](ui::Action *a) { return e->ActionUpdate(a); };
    EXPECT_TRUE(enabled(e->AAgregar));
    EXPECT_TRUE(enabled(e->AModificar));
    EXPECT_FALSE(enabled(e->AAceptar));
    EXPECT_FALSE(enabled(e->ACancelar));
    // A marker word in place of the statement turns the action off, and the empty line after
    // NOUPDATE does not change that.
    e->ABMObject->setModifySql({"NOUPDATE", ""});
    e->ABMObject->setDeleteSql({"NODELETE"});
    EXPECT_FALSE(enabled(e->AModificar));
    EXPECT_FALSE(enabled(e->ABorrar));
    e->Query->append();
    f("NUMERO")->setValue(9);
    // With this on, post writes the row at once through the insert statement. The row is then an
    // ordinary stored one, so NOUPDATE applies to it.
    e->setCommitUpdates(true);
    e->Query->post(); // written by the insert statement, so no longer a cached insert
    EXPECT_FALSE(enabled(e->AModificar));
    e->ABMObject->setInsertSql({"NOINSERT"});
    EXPECT_FALSE(enabled(e->AAgregar)); // "NOINSERT" alone: not read-only
    e->SetReadOnly(true);
    EXPECT_TRUE(enabled(e->AAgregar)); // a read-only entity adds to its cache
    e->Query->append();
    f("NUMERO")->setValue(10);
    e->Query->post();
    EXPECT_TRUE(enabled(e->AModificar)); // a cached insert not yet written
    EXPECT_TRUE(enabled(e->ABorrar));
    e->Query->edit();
    EXPECT_TRUE(enabled(e->ACancelar));
    EXPECT_TRUE(enabled(e->AAceptar));
    // Accepting needs an edit in progress, a value in each required field and no invalid entries.
    // Row 10 was given only a NUMERO, so making APELLIDO required is enough to disable it.
    f("APELLIDO")->setRequired(true);
    EXPECT_FALSE(enabled(e->AAceptar)); // a required field is null
    f("APELLIDO")->setValue("X");
    e->AddInvalid(f("DNI"), "mal");
    EXPECT_FALSE(enabled(e->AAceptar));
    e->RemoveInvalid(f("DNI"));
    EXPECT_TRUE(enabled(e->AAceptar));
    e->Query->cancel();
    EXPECT_EQ(e->InvalidCount(), 0);
}

TEST_F(SortFilterTest, Validators)
{
    e->Open();
    e->Query->edit();
    // Zero is rejected along with negatives. Repeated failures on one field replace its entry, so
    // the count is still 1 after "abc".
    for (const char *text : {"0", "-3"}) {
        f("DNI")->setText(text);
        EXPECT_FALSE(e->ValidMayorCero(f("DNI"), false)) << text;
    }
    f("DNI")->setText("abc");
    EXPECT_FALSE(e->ValidMayorCero(f("DNI"), false));
    EXPECT_EQ(e->InvalidCount(), 1);
    // DNI has no display label, so the message uses the field name; ALTA's messages use its label,
    // Alta.
    EXPECT_EQ(e->GetInvalidMessage(0), "DNI debe ser mayor que 0");
    f("DNI")->setText("7");
    EXPECT_TRUE(e->ValidMayorCero(f("DNI"), false));
    EXPECT_EQ(e->InvalidCount(), 0);

    f("ALTA")->setValue(QDate(2024, 5, 1));
    const QDateTime may1 = QDate(2024, 5, 1).startOfDay();
    // The third argument is the lower bound and the fourth the upper; an invalid QDateTime means
    // no bound. Both are exclusive: 1 May fails against a bound of 1 May on either side, and 2 May
    // passes as later than it.
    EXPECT_FALSE(e->ValidFecha(f("ALTA"), false, QDateTime(), may1));
    EXPECT_EQ(e->GetInvalidMessage(0), "Alta debe ser menor que 01/05/2024");
    EXPECT_FALSE(e->ValidFecha(f("ALTA"), false, QDate(2024, 6, 1).startOfDay(),
                               QDate(2024, 4, 1).startOfDay()));
    EXPECT_EQ(e->GetInvalidMessage(0),
              "Alta debe ser menor que 01/04/2024"); // the upper bound only
    EXPECT_FALSE(e->ValidFecha(f("ALTA"), false, may1, QDateTime()));
    EXPECT_EQ(e->GetInvalidMessage(0), "Alta debe ser mayor a 01/05/2024");
    EXPECT_EQ(e->InvalidCount(), 1); // one entry per field
    f("ALTA")->clear();
    // An empty date fails even without bounds, and with a message of its own.
    EXPECT_FALSE(e->ValidFecha(f("ALTA"), false, QDateTime(), QDateTime()));
    EXPECT_EQ(e->GetInvalidMessage(0), "Alta debe ser una fecha válida");
    f("ALTA")->setValue(QDate(2024, 5, 2));
    EXPECT_TRUE(e->ValidFecha(f("ALTA"), false, may1, QDateTime()));
    EXPECT_EQ(e->InvalidCount(), 0);
    EXPECT_EQ(e->GetInvalidField(3), nullptr);
}

TEST_F(SortFilterTest, SortPreferencesLiveInTheStore)
{
    e->SortGroupCount();
    MapStore first, second;
    second.values["EntidadSocio/CurrentSort"] = "1";
    second.values["EntidadSocio/QueryAPELLIDO"] = "-1";
    // This is not a direction, so NOMBRE stays ascending in the ORDER BY line checked below.
    second.values["EntidadSocio/QueryNOMBRE"] = "x";
    e->SetPrefSave(&first); // nothing stored: the sort stays
    EXPECT_EQ(e->SortGroup(), 0);
    e->SetPrefSave(&second); // saves into the old store first
    EXPECT_EQ(first.values.value("EntidadSocio/CurrentSort"), "0");
    EXPECT_EQ(first.values.value("EntidadSocio/QueryNUMERO"), "1");
    EXPECT_EQ(e->SortGroup(), 1);
    EXPECT_EQ(f("APELLIDO")->tag(), -1);
    EXPECT_EQ(e->Query->sqlLine(1), " ORDER BY APELLIDO DESC,NOMBRE");
    for (const char *stored : {"9", "-2", "abc"}) {
        MapStore odd;
        odd.values["EntidadSocio/CurrentSort"] = stored;
        e->SetPrefSave(&odd);
        // A number outside the three groups, or text that is no number, leaves no group current
        // instead of falling back to group 0.
        EXPECT_EQ(e->SortGroup(), -1) << stored;
        // The entity keeps a pointer to the store and saves into it when it is replaced, so it
        // must be detached before odd goes out of scope.
        e->SetPrefSave(nullptr);
    }
    MapStore refusing;
    refusing.refuse = true;
    e->setSortGroup(2);
    e->SetPrefSave(&refusing);
    // Detaching triggers a save that the store refuses; the entity has to carry on without an
    // exception.
    e->SetPrefSave(nullptr);
    EXPECT_TRUE(refusing.values.isEmpty());
}

// The print action follows the handler: setting one makes it visible and runnable, and clearing it
// hides the action again. Without a handler, execute reports false.
TEST_F(SortFilterTest, PrintingOnlyWithAHandler)
{
    e->Open();
    EXPECT_FALSE(e->AImprimir->isVisible());
    EXPECT_FALSE(e->AImprimir->execute());
    QStringList calls;
    e->setOnPrint([&](TDataEntity *) { calls << "print"; });
    EXPECT_TRUE(e->AImprimir->isVisible());
    EXPECT_TRUE(e->AImprimir->execute());
    EXPECT_EQ(calls, QStringList{"print"});
    e->setOnPrint(nullptr);
    EXPECT_FALSE(e->AImprimir->isVisible());
}

} // namespace

#include "SortFilterTest.moc"

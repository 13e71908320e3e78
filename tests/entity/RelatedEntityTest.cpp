/*
 * Tests entities that depend on one another, using services and their enrolments in a real
 * database. A child can be tied to a parent in two ways: SetFilterParent makes it show the rows of
 * the parent's current record, and AddUpdateParent makes its scripts run before and after the
 * parent's own statement. The fixture rebuilds tables, rows and generators, make() binds an entity
 * to the database, and openPair() opens a service with its enrolments following it. The pure text
 * functions for field pairs, script splitting and filter checking are tested first, without a
 * database. Later tests cover keys, cascades, refusals, deferred refreshes and the free filter.
 */
#include "entity/RelatedDataEntity.h"
#include "entity/SqlText.h"
#include "platform/data/DataError.h"
#include "platform/data/UpdateSql.h"
#include "tests/entity/EntityFixture.h"

using namespace tolvana;
using db::FieldType;

namespace {

// Kept outside the class so that a test can put another generator name in place before the entity
// asks for it. TearDown() restores it for the next test.
QString g_inscritoGenerator = "GEN_INSCRITO";

// Services, with a generator key.
class TServicio : public TRelatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TServicio)
public:
    explicit TServicio(QObject *owner = nullptr) : TRelatedDataEntity(owner)
    {
        Query->setSqlText("SELECT NUMERO, NOMBRE FROM SERVICIO ORDER BY NUMERO");
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::BigInt)->setRequired(true);
        Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 30);
        ABMObject->setInsertSql(
            {"INSERT INTO SERVICIO (NUMERO, NOMBRE) VALUES (:numero, :nombre)"});
        // :old_numero is the key the row had before the edit. NUMERO itself is not among the
        // columns written, so an edit never changes a service's key.
        ABMObject->setModifySql(
            {"UPDATE SERVICIO SET NOMBRE = :nombre WHERE NUMERO = :old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM SERVICIO WHERE NUMERO = :old_numero"});
    }
    static QString Clase() { return "Servicio"; }
    static bool Abstracta() { return false; }
    // Describes the generator keys by index. For an index other than 0 it leaves Data as it was,
    // which is how a caller learns that there are no more. The object is not kept here, so it
    // belongs to the caller.
    void SequencedData(int Index, TSequencedData *&Data) override
    {
        if (Index == 0)
            Data = new TSequencedData("NUMERO", "GEN_SERVICIO");
    }
};

// The same table under another class name.
class TOtroPadre : public TServicio
{
    Q_OBJECT
    TOLVANA_ENTITY(TOtroPadre)
public:
    using TServicio::TServicio;
    // Only the class name differs; statements, fields and generator are inherited. That isolates
    // the check by name in AParentOfAnotherClassIsRefusedByName.
    static QString Clase() { return "OtroPadre"; }
};

// Enrolments of a service: a generator key and a free filter on nombre and edad.
class TInscrito : public TRelatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TInscrito)
public:
    explicit TInscrito(QObject *owner = nullptr) : TRelatedDataEntity(owner)
    {
        // The :numero parameter carries the name of the parent's key field, and the column
        // compared with it is servicio. From this the entity derives the pair NUMERO to SERVICIO,
        // which drives both the rows shown and the value given to new rows.
        Query->setSqlText(
            "SELECT ID, SERVICIO, NOMBRE, EDAD FROM INSCRITO WHERE servicio = :numero ORDER BY ID");
        Query->setKeyFields("ID");
        Query->addField("ID", FieldType::BigInt)->setRequired(true);
        // Read only for whoever edits the row, because its value is taken from the parent when a
        // row is added.
        Query->addField("SERVICIO", FieldType::BigInt)->setReadOnly(true);
        Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 30);
        Query->addField("EDAD", FieldType::Integer);
        ABMObject->setInsertSql({"INSERT INTO INSCRITO (ID, SERVICIO, NOMBRE, EDAD)",
                                 "VALUES (:id, :servicio, :nombre, :edad)"});
        ABMObject->setModifySql(
            {"UPDATE INSCRITO SET NOMBRE = :nombre, EDAD = :edad WHERE ID = :old_id"});
        ABMObject->setDeleteSql({"DELETE FROM INSCRITO WHERE ID = :old_id"});
    }
    static QString Clase() { return "Inscrito"; }
    static bool Abstracta() { return false; }
    void SequencedData(int Index, TSequencedData *&Data) override
    {
        if (Index == 0)
            Data = new TSequencedData("ID", g_inscritoGenerator);
    }
    // CLAVE exists in the table but is left out here, so that the filter tests have a real column
    // that must be refused. Lower case is enough, since canComplex() returns the names in upper
    // case.
    void getComplexFilterFields(QString &Text) override { Text = "nombre;edad"; }
};

TOLVANA_ENTITY_CLASS(TServicio)
TOLVANA_ENTITY_CLASS(TOtroPadre)
TOLVANA_ENTITY_CLASS(TInscrito)

const QString kRefused = "No se puede realizar la modificación, el elemento está asociado a otros "
                         "que debe borrar primero";

class RelatedEntityTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE SERVICIO (NUMERO BIGINT NOT NULL PRIMARY KEY, NOMBRE VARCHAR(30))");
        // There is no foreign key to SERVICIO. When deleting a service with enrolments is refused,
        // the refusal therefore comes from the entities and not from the database.
        exec("CREATE TABLE INSCRITO (ID BIGINT NOT NULL PRIMARY KEY, SERVICIO BIGINT NOT NULL, "
             "NOMBRE VARCHAR(30), "
             "EDAD INTEGER, CLAVE VARCHAR(10))");
        // A log for the parent scripts: each script under test writes a row here, and the tests
        // read it to see whether, when and with which key it ran.
        exec("CREATE TABLE BITACORA (N BIGINT, TEXTO VARCHAR(20))");
        exec("CREATE GENERATOR GEN_SERVICIO");
        exec("CREATE GENERATOR GEN_INSCRITO");
        transaction().commitRetaining();
        fill();
    }
    void TearDown() override
    {
        g_inscritoGenerator = "GEN_INSCRITO";
        EntityFixture::TearDown();
    }
    // Services 1 and 2 have enrolments, 3 has none.
    void fill()
    {
        exec("DELETE FROM INSCRITO");
        exec("DELETE FROM SERVICIO");
        exec("DELETE FROM BITACORA");
        exec("INSERT INTO SERVICIO VALUES (1, 'Yoga')");
        exec("INSERT INTO SERVICIO VALUES (2, 'Pilates')");
        exec("INSERT INTO SERVICIO VALUES (3, 'Spinning')");
        exec("INSERT INTO INSCRITO VALUES (1, 1, 'Ana', 30, 'a')");
        exec("INSERT INTO INSCRITO VALUES (2, 1, 'Luis', 40, 'b')");
        // The doubled quote stores O'Brien, a name that shows whether values containing a quote
        // get through locating and filtering.
        exec("INSERT INTO INSCRITO VALUES (3, 1, 'O''Brien', 25, 'c')");
        exec("INSERT INTO INSCRITO VALUES (4, 2, 'Eva', 50, 'd')");
        // Firebird generators do not go back with a rollback, so they have to be set again
        // explicitly. The values lie well above the fixed rows: the next service key is 101 and
        // the next enrolment key 1001.
        exec("SET GENERATOR GEN_SERVICIO TO 100");
        exec("SET GENERATOR GEN_INSCRITO TO 1000");
        transaction().commitRetaining();
    }
    // The cast holds because T's own class reference creates the object. The database and
    // transaction are set before the entity is returned, so callers can open it straight away.
    template <typename T> std::unique_ptr<T> make()
    {
        std::unique_ptr<T> e(static_cast<T *>(T::classRef().Create(nullptr)));
        e->SetDataBase(&database(), &transaction());
        return e;
    }
    // A service and its enrolments following it, both open on service `numero`.
    void openPair(int numero = 1)
    {
        s = make<TServicio>();
        i = make<TInscrito>();
        // The parent is set before the child is opened, because the child's statement needs a
        // value for :numero.
        i->SetFilterParent(s.get());
        s->Open();
        i->Open();
        // The move comes after both are open, so the child has to follow the parent to the
        // requested service. A failed ASSERT here leaves this helper only, not the test that
        // called it.
        ASSERT_TRUE(s->Query->locate("NUMERO", numero));
    }
    // Walks all rows in their order and returns to the starting row through the bookmark, so a
    // test can list the rows without losing the position it is about to check.
    static QList<qint64> ids(TRelatedDataEntity *e, const char *field = "ID")
    {
        QList<qint64> out;
        const data::Bookmark mark = e->Query->bookmark();
        for (e->Query->first(); !e->Query->eof(); e->Query->next())
            out << e->Query->fieldByName(field)->asInteger();
        e->Query->gotoBookmark(mark);
        return out;
    }
    static qint64 at(TRelatedDataEntity *e, const char *field = "ID")
    {
        return e->Query->fieldByName(field)->asInteger();
    }
    // Takes everything after FROM, so a condition can be included, as in count("BITACORA WHERE N =
    // 103").
    qint64 count(const QString &sql) { return scalar("SELECT COUNT(*) FROM " + sql).toLongLong(); }

    // Members are destroyed in reverse order of declaration, so a child left over at the end goes
    // before its parent.
    std::unique_ptr<TServicio> s;
    std::unique_ptr<TInscrito> i;
};

// ---------------------------------------------------------------- pure pieces

TEST(RelatedPieces, FieldPairsFromTheChildStatement)
{
    // pairs is a flat list that alternates master field and child column: {"numero", "A",
    // "numero_persona", "B"} would be two pairs. The master name keeps the spelling of masters,
    // while the column comes out in upper case and without its table prefix.
    struct Case
    {
        const char *sql;
        QStringList parameters;
        QStringList masters;
        QStringList pairs;
    };
    const QStringList numero = {"NUMERO"};
    const QStringList masters = {"numero", "nombre"};
    // The column is the one standing before the parameter's operator in the WHERE part. Where none
    // stands there the pair is still made, with an empty column: so for ":numero = persona", for a
    // condition in JOIN ... ON, and for :hasta, which follows AND rather than a column. An empty
    // name thus means "no child column known", not "no relation".
    const Case cases[] = {
        {"SELECT * FROM HorarioPrestacion WHERE prestacion=:numero",
         numero,
         masters,
         {"numero", "PRESTACION"}},
        {"SELECT * FROM H WHERE prestacion = :numero ORDER BY dia",
         numero,
         masters,
         {"numero", "PRESTACION"}},
        {"SELECT * FROM H WHERE dia = 1 AND persona IN (:numero, 7)",
         numero,
         masters,
         {"numero", "PERSONA"}},
        {"SELECT * FROM H WHERE persona IN (:numero)", numero, masters, {"numero", "PERSONA"}},
        {"SELECT * FROM H WHERE nombre NOT LIKE :numero", numero, masters, {"numero", "NOMBRE"}},
        {"SELECT h.* FROM H h WHERE h.prestacion = :numero",
         numero,
         masters,
         {"numero", "PRESTACION"}},
        {"SELECT * FROM H\nWHERE persona = :numero", numero, masters, {"numero", "PERSONA"}},
        {"SELECT * FROM H WHERE :numero = persona", numero, masters, {"numero", ""}},
        {"SELECT * FROM H JOIN P ON p.a = :numero", numero, masters, {"numero", ""}},
        // A parameter that begins another one's name is not taken for it.
        {"SELECT * FROM H WHERE a = :numero_persona AND b = :numero",
         {"NUMERO_PERSONA", "NUMERO"},
         {"numero", "numero_persona"},
         {"numero_persona", "A", "numero", "B"}},
        // Parameters no master field answers make no pair.
        {"SELECT * FROM H WHERE fecha BETWEEN :desde AND :hasta AND p = :numero",
         {"DESDE", "HASTA", "NUMERO"},
         masters,
         {"numero", "P"}},
        {"SELECT * FROM H WHERE fecha BETWEEN :desde AND :hasta",
         {"DESDE", "HASTA"},
         {"desde", "hasta"},
         {"desde", "FECHA", "hasta", ""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sqltext::fieldPairs(c.sql, c.parameters, c.masters), c.pairs) << c.sql;
}

// Only a line that is exactly ";" separates statements; " ; " with blanks stays part of the text.
// One entry containing line breaks is split in the same way as separate entries. Empty pieces are
// dropped, so "A", ";", ";", "B", ";" gives two statements and a script of blank lines gives none.
TEST(RelatedPieces, ParentScriptsSplitAtSemicolonLines)
{
    struct Case
    {
        QStringList lines;
        QStringList statements;
    };
    const Case cases[] = {
        {{"DELETE FROM A WHERE x = :numero", ";", "DELETE FROM B"},
         {"DELETE FROM A WHERE x = :numero", "DELETE FROM B"}},
        {{"DELETE FROM A", "WHERE x = :numero"}, {"DELETE FROM A\nWHERE x = :numero"}},
        // A first line ";" says "do not split"; it is no part of the statement.
        {{";", "DELETE FROM A", ";", "DELETE FROM B"}, {"DELETE FROM A\n;\nDELETE FROM B"}},
        {{";"}, {}},
        {{"DELETE FROM A", " ; ", "DELETE FROM B"}, {"DELETE FROM A\n ; \nDELETE FROM B"}},
        {{"DELETE FROM A\n;\nDELETE FROM B"}, {"DELETE FROM A", "DELETE FROM B"}},
        {{"A", ";", ";", "B", ";"}, {"A", "B"}},
        {{}, {}},
        {{"", "  "}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sqltext::splitScript(c.lines), c.statements) << c.lines.join('|').toStdString();
}

TEST(RelatedPieces, FreeFilterWords)
{
    const QStringList allowed = {"NOMBRE", "EDAD"};
    // Names match whatever their case, and text inside quotes is not examined as words, so "not"
    // and double quotes may appear there. The empty text passes because it is the way to remove a
    // filter.
    const char *accepted[] = {
        "NOMBRE LIKE 'O''B%' AND (EDAD > 20)",
        "nombre = 'Ana'",
        "EDAD >= 30 OR EDAD <= 25",
        "NOT (EDAD = 30)",
        "NOMBRE IS NOT NULL",
        "EDAD > 2.5 AND EDAD <> .5",
        "((EDAD > 1))",
        "NOMBRE = 'it''s (not) \"quoted\"'",
        "",
    };
    // A name must match whole, so both NOM and NOMBREX fail. Words and operators need blanks
    // between them, which is why "EDAD>30" is refused while "EDAD > 30" would pass. Brackets must
    // balance in order and not just in number, as ")EDAD > 1(" shows. Literals with a prefix are
    // refused because the prefix changes how the database reads the text after it.
    const char *refused[] = {
        "APELLIDO = 'X'",
        "NOM = 'X'",
        "NOMBREX = 'X'",
        "\"CLAVE\" = 'x'",
        "NOMBRE = \"x\"",
        "NOMBRE = 'A'; DELETE FROM INSCRITO",
        "NOMBRE = 'A' --",
        "EDAD > 1 /* x */",
        "(EDAD > 1",
        "EDAD > 1)",
        ")EDAD > 1(",
        "NOMBRE = 'abc",
        "NOMBRE = _ISO8859_1'x'",
        "NOMBRE = Q'{x' OR 1 = 1 OR '}'",
        "NOMBRE = X'41'",
        "EDAD>30",
        "EDAD IN (1, 2)",
        "EDAD > 1e3",
        "EDAD > 0x10",
        "EDAD > 1.2.3",
        "NOMBRE || 'a' = 'ab'",
        "EDAD > (SELECT 1 FROM RDB$DATABASE)",
        "EDAD > 1 UNION SELECT CLAVE FROM INSCRITO",
    };
    for (const char *text : accepted)
        EXPECT_TRUE(sqltext::complexFilterAccepted(text, allowed)) << text;
    for (const char *text : refused)
        EXPECT_FALSE(sqltext::complexFilterAccepted(text, allowed)) << text;
}

// ---------------------------------------------------------------- relations and new rows

TEST_F(RelatedEntityTest, AChildFollowsItsParentAndNewRowsTakeItsKey)
{
    openPair(1);
    // One pair, taken from "servicio = :numero" in the child's statement. Asking for a pair past
    // the last gives an empty name, and field names are compared without regard to case.
    EXPECT_EQ(i->fieldPairCount(), 1);
    EXPECT_EQ(i->getMasterFieldName(0), "NUMERO");
    EXPECT_EQ(i->getChildFieldName(0), "SERVICIO");
    EXPECT_EQ(i->getChildFieldName(1), "");
    EXPECT_TRUE(i->isMasterField("numero"));
    // etMain counts the children that filter by this entity; etChild, used in later tests, counts
    // those bound through AddUpdateParent.
    EXPECT_EQ(s->GetChildCount(etMain), 1);
    EXPECT_EQ(ids(i.get()), (QList<qint64>{1, 2, 3}));
    ASSERT_TRUE(s->Query->locate("NUMERO", 2));
    EXPECT_EQ(ids(i.get()), QList<qint64>{4});
    ASSERT_TRUE(s->Query->locate("NUMERO", 3));
    EXPECT_TRUE(ids(i.get()).isEmpty());

    ASSERT_TRUE(s->Query->locate("NUMERO", 2));
    i->Query->append();
    // The parent stands on service 2, so the new row receives 2 although the field is read only.
    EXPECT_EQ(at(i.get(), "SERVICIO"), 2);
    EXPECT_EQ(at(i.get()), 1001); // provisional
    i->Query->fieldByName("NOMBRE")->setValue("Nuevo");
    i->Query->post();
    ASSERT_FALSE(i->lastChangeFailed()) << i->lastChangeError().toStdString();
    EXPECT_EQ(scalar("SELECT SERVICIO FROM INSCRITO WHERE NOMBRE = 'Nuevo'").toLongLong(), 2);

    // An entity already open shows the parent's rows once it gets one.
    auto loose = make<TInscrito>();
    // Without a parent nobody supplies :numero, so it is set by hand before opening.
    loose->Query->setParameter("NUMERO", 1);
    loose->Open();
    EXPECT_EQ(ids(loose.get()), (QList<qint64>{1, 2, 3}));
    loose->SetFilterParent(s.get());
    // The parent is still on service 2, whose rows are now Eva's (4) and the one just posted
    // (1001). The hand-set 1 no longer counts.
    EXPECT_EQ(ids(loose.get()), (QList<qint64>{4, 1001}));
    // Moving to another parent leaves the first one without it.
    auto other = make<TServicio>();
    other->Open();
    loose->SetFilterParent(other.get());
    EXPECT_EQ(s->GetChildCount(etMain), 1);
    EXPECT_EQ(other->GetChildCount(etMain), 1);
    // The other parent was just opened and stands on its first service, number 1, so the child
    // shows the enrolments of that one.
    EXPECT_EQ(ids(loose.get()), (QList<qint64>{1, 2, 3}));
}

TEST_F(RelatedEntityTest, LocateAndLookupStayWithinTheParentsRows)
{
    openPair(1);
    // Builds a fresh match list for each call, so no condition from an earlier search is carried
    // over.
    auto locate = [this](const QVariant &name) {
        TFieldMatchList m;
        m.Add(i->Query->fieldByName("NOMBRE"), name);
        return i->DoLocate(m);
    };
    EXPECT_FALSE(locate("Eva")); // only service 2 has her
    EXPECT_TRUE(locate("Luis"));
    EXPECT_EQ(at(i.get()), 2);
    // The match ignores case and accepts part of the name: "o'b" finds O'Brien, whose key is 3.
    EXPECT_TRUE(locate("o'b")); // partial, on the caller's own condition
    EXPECT_EQ(at(i.get()), 3);

    // The first list holds the conditions and the second names the fields wanted, with empty
    // values that the lookup fills in. Eva belongs to service 2, so nothing is found while the
    // parent is on service 1.
    TFieldMatchList m, r;
    m.Add(i->Query->fieldByName("NOMBRE"), "Eva");
    r.Add(i->Query->fieldByName("EDAD"), QVariant());
    EXPECT_FALSE(i->DoLookup(m, r));
    ASSERT_TRUE(s->Query->locate("NUMERO", 2));
    TFieldMatchList m2, r2;
    m2.Add(i->Query->fieldByName("NOMBRE"), "Eva");
    r2.Add(i->Query->fieldByName("EDAD"), QVariant());
    EXPECT_TRUE(i->DoLookup(m2, r2));
    EXPECT_EQ(r2.getValue(0).toInt(), 50);
}

TEST_F(RelatedEntityTest, GeneratorKeysAreProvisionalOnInsertAndFinalWhenWritten)
{
    // openPair() is not used because the child must be bound for updates only. It is never opened:
    // its scripts run with the parent's statement all the same.
    s = make<TServicio>();
    i = make<TInscrito>();
    i->AddUpdateParent(s.get());
    // The child's statements see the key the parent really writes.
    i->ABMPreParent->setInsertSql({"INSERT INTO BITACORA (N, TEXTO) VALUES (:numero, 'pre')"});
    // Copies the key from SERVICIO instead of using the parameter directly, so it logs a row only
    // if the parent's row is already there under its final key. The two lines have no ";" line
    // between them and form one statement.
    i->ABMPosParent->setInsertSql(
        {"INSERT INTO BITACORA (N, TEXTO) SELECT NUMERO, 'pos' FROM SERVICIO",
         "WHERE NUMERO = :numero"});
    s->Open();

    db::Database other(databasePath(), test::embeddedParameters());
    other.open();
    {
        // This block ends before other.close(), so the second transaction is gone by the time its
        // connection is closed.
        db::Transaction otherTransaction(other);
        // The same class on a second attachment, as a second desk.
        std::unique_ptr<TServicio> s2(
            static_cast<TServicio *>(TServicio::classRef().Create(nullptr)));
        s2->SetDataBase(&other, &otherTransaction);
        s2->Open();

        s->Query->append();
        s2->Query->append();
        // Both copies show 101, because showing a provisional key reads the generator without
        // advancing it.
        EXPECT_EQ(at(s.get(), "NUMERO"), 101);
        EXPECT_EQ(at(s2.get(), "NUMERO"), 101);
        // Someone else draws a key meanwhile.
        EXPECT_EQ(db::Statement::generatorValue(other, otherTransaction, "GEN_SERVICIO"), 101);
        s2->Query->fieldByName("NOMBRE")->setValue("Otro");
        s2->Query->post();
        ASSERT_FALSE(s2->lastChangeFailed()) << s2->lastChangeError().toStdString();
        s->Query->fieldByName("NOMBRE")->setValue("Nuevo");
        s->Query->post();
        ASSERT_FALSE(s->lastChangeFailed()) << s->lastChangeError().toStdString();
        // Final keys follow the order of posting. 101 was drawn in between, so the second desk,
        // which posts first, gets 102 and the first gets 103. Each entity then shows the key
        // really written instead of the 101 it displayed before.
        EXPECT_EQ(at(s2.get(), "NUMERO"), 102);
        EXPECT_EQ(at(s.get(), "NUMERO"), 103);
        s2.reset();
    }
    other.close();
    EXPECT_EQ(scalar("SELECT NUMERO FROM SERVICIO WHERE NOMBRE = 'Nuevo'").toLongLong(), 103);
    EXPECT_EQ(scalar("SELECT NUMERO FROM SERVICIO WHERE NOMBRE = 'Otro'").toLongLong(), 102);
    EXPECT_EQ(count("BITACORA WHERE N = 103 AND TEXTO = 'pre'"), 1);
    EXPECT_EQ(count("BITACORA WHERE N = 103 AND TEXTO = 'pos'"), 1);
    EXPECT_EQ(count("BITACORA"), 2); // the other desk's entity has no children

    // Keys past 32 bits.
    exec("SET GENERATOR GEN_SERVICIO TO 5000000000");
    transaction().commitRetaining();
    s->Query->append();
    // 5000000001 is beyond what 32 bits can hold, so a narrower type anywhere on the way would
    // show up as a different key.
    EXPECT_EQ(at(s.get(), "NUMERO"), 5000000001LL);
    s->Query->post();
    EXPECT_EQ(count("SERVICIO WHERE NUMERO = 5000000001"), 1);
}

TEST_F(RelatedEntityTest, BadGeneratorsUndoTheInsertAndLoseNothing)
{
    // The second name, pasted into a GEN_ID call, would complete a statement of its own and
    // advance GEN_INSCRITO by 1. A generator name therefore has to be checked as a name and not
    // just inserted into the text.
    for (const char *name : {"GEN_NO_EXISTE", "GEN_INSCRITO, 1) FROM RDB$DATABASE --"}) {
        SCOPED_TRACE(name);
        g_inscritoGenerator = name;
        openPair(1);
        EXPECT_THROW(i->Query->append(), std::exception);
        // The new row is withdrawn when its key cannot be read: the dataset is back in Browse with
        // its old rows, not left in a half-made insert.
        EXPECT_EQ(i->Query->state(), data::DatasetState::Browse);
        EXPECT_EQ(ids(i.get()), (QList<qint64>{1, 2, 3}));
        // GEN_ID with a step of 0 reads the generator without moving it, so 1000 proves that
        // nothing was drawn.
        EXPECT_EQ(scalar("SELECT GEN_ID(GEN_INSCRITO, 0) FROM RDB$DATABASE").toLongLong(), 1000);
    }
}

// ---------------------------------------------------------------- parent statements

TEST_F(RelatedEntityTest, ParentScriptsRunAroundTheParentsOwnStatement)
{
    // The child has both ties here, as filter child through openPair() and as update child through
    // AddUpdateParent. The scripts belong to the second.
    openPair(1);
    i->AddUpdateParent(s.get());
    EXPECT_EQ(s->GetChildCount(etChild), 1);
    EXPECT_EQ(i->GetParentDataSet(), s->Query);
    // Two pieces, the first deleting two rows and the second one; then a piece that sees whether
    // the service is still there.
    i->ABMPreParent->setDeleteSql(
        {"DELETE FROM INSCRITO WHERE SERVICIO = :old_numero AND EDAD < 35", ";",
         "DELETE FROM INSCRITO WHERE SERVICIO = :old_numero", ";",
         "INSERT INTO BITACORA (N, TEXTO) SELECT COUNT(*), 'pre' FROM SERVICIO",
         "WHERE NUMERO = :numero"});
    i->ABMPosParent->setDeleteSql(
        {"INSERT INTO BITACORA (N, TEXTO) SELECT COUNT(*), 'pos' FROM SERVICIO "
         "WHERE NUMERO = :old_numero"});
    // Three steps run in one change. The pre script deletes Ana (30) and O'Brien (25), then Luis
    // (40), and logs; the service's own statement follows; the pos script logs last.
    s->Query->deleteRecord();
    ASSERT_FALSE(s->lastChangeFailed()) << s->lastChangeError().toStdString();
    EXPECT_EQ(count("SERVICIO WHERE NUMERO = 1"), 0);
    EXPECT_EQ(count("INSCRITO WHERE SERVICIO = 1"), 0);
    // Each log row holds a count of the service's rows: 1 before the parent's statement and 0
    // after it, which fixes the order in which the scripts run.
    EXPECT_EQ(scalar("SELECT N FROM BITACORA WHERE TEXTO = 'pre'").toLongLong(), 1);
    EXPECT_EQ(scalar("SELECT N FROM BITACORA WHERE TEXTO = 'pos'").toLongLong(), 0);

    // A script that begins with ";" runs whole: a block with lines ";" of its own.
    i->ABMPreParent->setDeleteSql({";", "EXECUTE BLOCK AS BEGIN", "  DELETE FROM BITACORA", ";",
                                   "  INSERT INTO BITACORA (N, TEXTO) VALUES (1, 'bloque')", ";",
                                   "END"});
    // Emptied so that the earlier pos script does not add a log row and spoil the count of 1
    // below.
    i->ABMPosParent->setDeleteSql({});
    ASSERT_TRUE(s->Query->locate("NUMERO", 2));
    s->Query->deleteRecord();
    ASSERT_FALSE(s->lastChangeFailed()) << s->lastChangeError().toStdString();
    EXPECT_EQ(count("SERVICIO WHERE NUMERO = 2"), 0);
    EXPECT_EQ(count("BITACORA WHERE TEXTO = 'bloque'"), 1);
    // The block first cleared the earlier log rows and then added its own, so exactly one row
    // proves that it ran whole and ran once.
    EXPECT_EQ(count("BITACORA"), 1);

    // A service without enrolments: the pieces change no row and the delete goes through.
    ASSERT_TRUE(s->Query->locate("NUMERO", 3));
    s->Query->deleteRecord();
    ASSERT_FALSE(s->lastChangeFailed()) << s->lastChangeError().toStdString();
    EXPECT_EQ(count("SERVICIO WHERE NUMERO = 3"), 0);
}

TEST_F(RelatedEntityTest, AFailingParentScriptRollsTheWholeChangeBack)
{
    // In each script the first piece succeeds and deletes three enrolments before the second
    // fails: on a missing table, on a parameter that no field answers, and on text that is no
    // number. Something has therefore already been done that must be undone.
    const QStringList scripts[] = {
        {"DELETE FROM INSCRITO WHERE SERVICIO = :old_numero", ";", "DELETE FROM NO_EXISTE"},
        {"DELETE FROM INSCRITO WHERE SERVICIO = :old_numero", ";",
         "DELETE FROM INSCRITO WHERE ID = :nada"},
        {"DELETE FROM INSCRITO WHERE SERVICIO = :old_numero", ";",
         "DELETE FROM SERVICIO WHERE NUMERO = 'x'"},
    };
    for (const QStringList &script : scripts) {
        SCOPED_TRACE(script.last().toStdString());
        questions.clear();
        // There is no fill() between rounds. Each round starts from the rows that the previous
        // rollback gave back, so a loss would show again in the next one.
        openPair(1);
        i->AddUpdateParent(s.get());
        i->ABMPosParent->setDeleteSql(script);
        // A failure while applying does not come out as an exception here. It is shown once and
        // remembered in lastChangeFailed() and lastChangeError().
        s->Query->deleteRecord();
        EXPECT_TRUE(s->lastChangeFailed());
        EXPECT_EQ(questions.filter("No se pudo realizar el cambio"),
                  QStringList{"No se pudo realizar el cambio\n" + s->lastChangeError()})
            << questions.join('|').toStdString();
        EXPECT_FALSE(s->lastChangeError().isEmpty());
        EXPECT_EQ(count("SERVICIO WHERE NUMERO = 1"), 1);
        // All three enrolments are back, although the first piece had deleted them before the
        // failure.
        EXPECT_EQ(count("INSCRITO WHERE SERVICIO = 1"), 3);
        EXPECT_EQ(ids(s.get(), "NUMERO"), (QList<qint64>{1, 2, 3}));
        i.reset();
        s.reset();
    }
}

TEST_F(RelatedEntityTest, ARefusalUnlessTheChildTakesCareOfItsRows)
{
    enum Script { None, PreDelete, PosDelete, ModifyOnly };
    struct Case
    {
        int numero;
        Script script;
        bool refused;
    };
    // Either a pre or a pos delete script counts as taking care of the rows. A modify script does
    // not, since it says nothing about deletion. Services 2 and 3 guard against checking the row
    // the cursor moves to after the delete instead of the deleted one.
    const Case cases[] = {
        {1, None, true},
        // Its row has enrolments; the row the cursor lands on (3) has none.
        {2, None, true},
        // No enrolments; the row the cursor lands on (2) has some.
        {3, None, false},
        {1, PreDelete, false},
        {1, PosDelete, false},
        {1, ModifyOnly, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.numero << " " << c.script);
        fill();
        questions.clear();
        openPair(c.numero);
        // A second enrolments instance only updated by the service, as the broker binds one.
        auto child = make<TInscrito>();
        child->AddUpdateParent(s.get());
        const QStringList cascade = {"DELETE FROM INSCRITO WHERE SERVICIO = :old_numero"};
        if (c.script == PreDelete)
            child->ABMPreParent->setDeleteSql(cascade);
        else if (c.script == PosDelete)
            child->ABMPosParent->setDeleteSql(cascade);
        else if (c.script == ModifyOnly)
            child->ABMPreParent->setModifySql(
                {"UPDATE INSCRITO SET EDAD = EDAD WHERE SERVICIO = :old_numero"});
        // Counted before the delete, to serve as the expected value wherever the enrolments must
        // remain.
        const qint64 rows = count(QString("INSCRITO WHERE SERVICIO = %1").arg(c.numero));

        s->Query->deleteRecord();
        EXPECT_EQ(s->lastChangeFailed(), c.refused);
        EXPECT_EQ(questions.contains(kRefused), c.refused) << questions.join('|').toStdString();
        EXPECT_EQ(count(QString("SERVICIO WHERE NUMERO = %1").arg(c.numero)), c.refused ? 1 : 0);
        // locate() finds the service exactly when the delete was refused, so the row has to return
        // to the entity's own cache too and not just stay in the table.
        EXPECT_EQ(s->Query->locate("NUMERO", c.numero), c.refused);
        // The enrolments go only through a cascade. With no script they stay as they were: for
        // service 3, which is deleted, that means 0 before and after.
        EXPECT_EQ(count(QString("INSCRITO WHERE SERVICIO = %1").arg(c.numero)),
                  c.refused || c.script == None ? rows : 0);
        child.reset();
        i.reset();
        s.reset();
    }
}

TEST_F(RelatedEntityTest, AParentOfAnotherClassIsRefusedByName)
{
    s = make<TServicio>();
    auto otro = make<TOtroPadre>();
    i = make<TInscrito>();
    i->AddUpdateParent(s.get());
    // The exception is caught by hand because its text is checked as well: it names the class of
    // the first parent as expected and the refused one as received.
    try {
        i->AddUpdateParent(otro.get());
        FAIL() << "accepted";
    } catch (const EEntityException &e) {
        EXPECT_EQ(e.message(),
                  "Entidad padre no válida. Se esperaba \"Servicio\" y se recibió \"OtroPadre\"");
    }
    // The refusal leaves both sides unchanged: the child keeps its one parent, and the refused
    // entity has no child registered.
    EXPECT_EQ(i->updateParentCount(), 1);
    EXPECT_EQ(i->ParentEntity(), s.get());
    EXPECT_EQ(otro->GetChildCount(etChild), 0);
    // One of the same class is one more update parent.
    auto s2 = make<TServicio>();
    i->AddUpdateParent(s2.get());
    EXPECT_EQ(i->updateParentCount(), 2);
    EXPECT_EQ(s2->GetChildCount(etChild), 1);
}

TEST_F(RelatedEntityTest, AParentIsNotDeletedUnderAChildBeingEdited)
{
    openPair(1);
    ASSERT_TRUE(i->Query->locate("ID", 2));
    i->Query->edit();
    i->Query->fieldByName("NOMBRE")->setValue("Luisa");
    // The delete stops with an exception before anything changes. Letting it through would take
    // away the parent of a row still being typed.
    EXPECT_THROW(s->Query->deleteRecord(), data::DataError);
    EXPECT_EQ(ids(s.get(), "NUMERO"), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(i->Query->state(), data::DatasetState::Edit);
    // The child's edit was not disturbed by the refusal, so it can still be posted and reaches the
    // table.
    i->Query->post();
    ASSERT_FALSE(i->lastChangeFailed());
    EXPECT_EQ(scalar("SELECT NOMBRE FROM INSCRITO WHERE ID = 2").toString(), "Luisa");
}

TEST_F(RelatedEntityTest, TeardownInAnyOrder)
{
    // All six orders of freeing one parent and two children, so that either side of a relation is
    // freed first in some round.
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto &order : orders) {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        std::unique_ptr<TRelatedDataEntity> e[3];
        e[0] = make<TServicio>();
        e[1] = make<TInscrito>();
        e[2] = make<TInscrito>();
        auto *parent = static_cast<TServicio *>(e[0].get());
        // 1 is the parent's filter and update child, 2 an update child only.
        e[1]->AddUpdateParent(parent);
        e[1]->SetFilterParent(parent);
        e[2]->AddUpdateParent(parent);
        parent->Open();
        e[1]->Open();
        e[2]->Open();
        ASSERT_EQ(parent->GetChildCount(etChild), 2);
        ASSERT_EQ(parent->GetChildCount(etMain), 1);
        for (int k : order) {
            e[k].reset();
            // Whoever is still alive must have forgotten the freed ones. In the order 1, 0, 2 the
            // parent first drops to one update child and no filter child; once it is freed too,
            // the remaining child reports no parents and a null ParentEntity().
            if (e[0]) {
                EXPECT_EQ(e[0]->GetChildCount(etChild), int(bool(e[1])) + int(bool(e[2])));
                EXPECT_EQ(e[0]->GetChildCount(etMain), int(bool(e[1])));
            }
            for (int c = 1; c < 3; ++c)
                if (e[c]) {
                    EXPECT_EQ(e[c]->updateParentCount(), int(bool(e[0])));
                    EXPECT_EQ(e[c]->ParentEntity(), e[0].get());
                }
        }
    }
    // And through the broker, freed with it.
    broker->addClass(TServicio::classRef());
    broker->addClass(TInscrito::classRef());
    connectBroker();
    auto *parent = static_cast<TRelatedDataEntity *>(broker->getEntity("Servicio", etMain));
    auto *child =
        static_cast<TRelatedDataEntity *>(broker->getEntity("Inscrito", etChild, parent, nullptr));
    ASSERT_TRUE(parent && child);
    child->AddUpdateParent(parent);
    child->SetFilterParent(parent);
    parent->Open();
    child->Open();
    // The entities belong to the broker here and go with it, parent and child alike. The global
    // broker is then cleared so that later lookups do not go through the freed object.
    broker.reset();
    SetEntityBroker(nullptr);
}

// ---------------------------------------------------------------- usability and refresh

TEST_F(RelatedEntityTest, AnEntityIsUnusableWhileItsParentOrAChildIsEdited)
{
    openPair(1);
    // Each action is updated before it is read, because its enabled state is worked out in
    // update() and would otherwise be out of date. The casts give the list one common type.
    auto enabled = [](TDataEntity *e) {
        QList<bool> out;
        for (ui::Action *a :
             {static_cast<ui::Action *>(e->AAgregar), static_cast<ui::Action *>(e->AModificar),
              static_cast<ui::Action *>(e->ABorrar)}) {
            a->update();
            out << a->isEnabled();
        }
        return out;
    };
    const QList<bool> all = {true, true, true}, none = {false, false, false};
    EXPECT_EQ(enabled(i.get()), all);

    s->Query->edit();
    // With false the call merely answers; with true it also holds or lets go of the dataset's
    // controls according to the answer.
    EXPECT_FALSE(i->VerifyRelatedStatus(nullptr, false));
    EXPECT_EQ(enabled(i.get()), none);
    // The controls are held once however often it is asked, and let go once.
    EXPECT_FALSE(i->VerifyRelatedStatus(nullptr, true));
    EXPECT_FALSE(i->VerifyRelatedStatus(nullptr, true));
    EXPECT_TRUE(i->Query->controlsDisabled());
    s->Query->fieldByName("NOMBRE")->setValue("Yoga II");
    s->Query->post();
    // One call is enough to let go after two that held, so the hold is not counted per call.
    // Otherwise the controls would stay disabled here.
    EXPECT_TRUE(i->VerifyRelatedStatus(nullptr, true));
    EXPECT_FALSE(i->Query->controlsDisabled());
    EXPECT_EQ(enabled(i.get()), all);

    i->Query->edit();
    // The dependency works in both directions: a child being edited blocks its parent in the same
    // way.
    EXPECT_FALSE(s->VerifyRelatedStatus(nullptr, false));
    EXPECT_EQ(enabled(s.get()), none);
    i->Query->cancel();
    EXPECT_EQ(enabled(s.get()), all);

    // A parent without rows.
    TFieldMatchList m;
    m.Add(s->Query->fieldByName("NUMERO"), 999);
    // No service has the number 999, so the filter leaves the parent empty without deleting
    // anything.
    s->Filter(m, false);
    ASSERT_TRUE(s->Query->isEmpty());
    EXPECT_FALSE(i->VerifyRelatedStatus(nullptr, false));
    EXPECT_FALSE(i->VerifyRelatedStatus(nullptr, true));
    // A parent without rows makes the child unusable, but its controls are not held, unlike during
    // a parent's edit.
    EXPECT_FALSE(i->Query->controlsDisabled());
}

TEST_F(RelatedEntityTest, ARefreshWaitsUntilTheParentIsPosted)
{
    openPair(1);
    // Written directly to the table, so the open child does not know about row 5 until it is
    // refreshed.
    exec("INSERT INTO INSCRITO VALUES (5, 1, 'Zoe', 20, 'e')");
    transaction().commitRetaining();
    s->Query->edit();
    // Asked for during the parent's edit, the refresh is merely noted: the list below still lacks
    // row 5 although it is committed.
    i->Refresh();
    EXPECT_TRUE(i->refreshPending());
    EXPECT_EQ(ids(i.get()), (QList<qint64>{1, 2, 3}));
    s->Query->post();
    i->AAgregar->update(); // the idle update pass
    EXPECT_FALSE(i->refreshPending());
    EXPECT_EQ(ids(i.get()), (QList<qint64>{1, 2, 3, 5}));
}

TEST_F(RelatedEntityTest, RefreshKeepsThePositionAndTheChildrensToo)
{
    for (bool preserve : {true, false}) {
        SCOPED_TRACE(preserve);
        fill();
        openPair(2);
        exec("INSERT INTO INSCRITO VALUES (6, 2, 'Teo', 33, 'f')");
        // Sorts before every other service, so after the refresh service 2 moves from row index 1
        // to index 2. This tells a position kept by key from one kept by row number.
        exec("INSERT INTO SERVICIO VALUES (0, 'Antes')");
        transaction().commitRetaining();
        // Brings in enrolment 6, so that the child can stand on a row other than its first when
        // the parent is refreshed.
        i->RefreshDataSet();
        i->Query->last();
        ASSERT_EQ(at(i.get()), 6);
        s->PreserveChildPos = preserve;
        s->Refresh();
        EXPECT_FALSE(s->refreshPending());
        // With PreserveChildPos the child returns to enrolment 6. Without it, the child ends up on
        // the first row of service 2, which is 4.
        EXPECT_EQ(at(i.get()), preserve ? 6 : 4);
        EXPECT_EQ(at(s.get(), "NUMERO"), 2);
        EXPECT_EQ(s->Query->currentRow(), 2); // a row came in before it
    }
}

TEST_F(RelatedEntityTest, AChangeElsewhereReachesTheFilterChildren)
{
    // Only the service class is registered. The enrolments are built with make(), so the broker
    // neither creates nor frees them.
    broker->addClass(TServicio::classRef());
    connectBroker();
    auto *s1 = static_cast<TRelatedDataEntity *>(broker->getEntity("Servicio", etMain));
    auto *s2 = static_cast<TRelatedDataEntity *>(broker->getEntity("Servicio", etMain));
    ASSERT_TRUE(s1 && s2 && s1 != s2);
    i = make<TInscrito>();
    i->SetFilterParent(s1);
    s1->Open();
    i->Open();
    s2->Open();
    // While the first copy is being edited it is not reloaded itself, but its children are.
    s1->Query->edit();
    exec("INSERT INTO INSCRITO VALUES (7, 1, 'Ivo', 22, 'g')");
    transaction().commitRetaining();
    ASSERT_TRUE(s2->Query->locate("NUMERO", 2));
    s2->Query->edit();
    s2->Query->fieldByName("NOMBRE")->setValue("Pilates II");
    s2->Query->post();
    EXPECT_EQ(s1->Query->state(), data::DatasetState::Edit);
    // Row 7 was written straight to the table and shows up here, so the child was reloaded even
    // though its parent was in the middle of an edit.
    EXPECT_EQ(ids(i.get()), (QList<qint64>{1, 2, 3, 7}));
    s1->Query->cancel();
    // The child is freed here, while the broker that owns its parent still exists.
    i.reset();
}

TEST_F(RelatedEntityTest, AChangeElsewhereWaitsForTheChildsEditOrInsertToEnd)
{
    struct Case
    {
        const char *what;
        bool insert;
        bool post;
        QList<qint64> after;
    } cases[] = {
        {"edit, posted", false, true, {1, 2, 3, 7}},
        {"edit, cancelled", false, false, {1, 2, 3, 7}},
        {"insert, posted", true, true, {1, 2, 3, 7, 1001}},
        {"insert, cancelled", true, false, {1, 2, 3, 7}},
    };
    broker->addClass(TServicio::classRef());
    connectBroker();
    auto *s1 = static_cast<TRelatedDataEntity *>(broker->getEntity("Servicio", etMain));
    auto *s2 = static_cast<TRelatedDataEntity *>(broker->getEntity("Servicio", etMain));
    ASSERT_TRUE(s1 && s2 && s1 != s2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Also sets the generators back, which is why the inserted row can be expected under key
        // 1001 in every round.
        fill();
        i = make<TInscrito>();
        i->SetFilterParent(s1);
        s1->Open();
        i->Open();
        s2->Open();
        ASSERT_TRUE(i->Query->locate("ID", 2));
        if (c.insert)
            i->Query->append();
        else
            i->Query->edit();
        i->Query->fieldByName("NOMBRE")->setValue("Tecleado");
        // Edit or Insert, depending on the case; remembered to show that the other copy's post
        // does not end it.
        const data::DatasetState typing = i->Query->state();

        // Another copy of the parent's class writes while the child is being typed into.
        exec("INSERT INTO INSCRITO VALUES (7, 1, 'Ivo', 22, 'g')");
        transaction().commitRetaining();
        ASSERT_TRUE(s2->Query->locate("NUMERO", 2));
        s2->Query->edit();
        s2->Query->fieldByName("NOMBRE")->setValue("Pilates II");
        s2->Query->post();

        EXPECT_EQ(i->Query->state(), typing);
        EXPECT_EQ(i->Query->fieldByName("NOMBRE")->asString(), "Tecleado");
        // The reload is put off rather than dropped. Doing it at once would throw away the typed
        // "Tecleado".
        EXPECT_TRUE(i->refreshPending());
        if (c.post)
            i->Query->post();
        else
            i->Query->cancel();
        EXPECT_FALSE(i->lastChangeFailed()) << i->lastChangeError().toStdString();
        EXPECT_FALSE(i->refreshPending());
        // Row 7 appears in every case, so the waiting reload runs whether the edit ends by post or
        // by cancel.
        EXPECT_EQ(ids(i.get()), c.after);
        const QString written = c.insert ? "SELECT NOMBRE FROM INSCRITO WHERE ID = 1001"
                                         : "SELECT NOMBRE FROM INSCRITO WHERE ID = 2";
        // The text must be in the table exactly when it was posted. After a cancelled insert there
        // is no row 1001, so the value read is empty and differs from it.
        EXPECT_EQ(scalar(written).toString() == "Tecleado", c.post);
        // Unties the child from s1 before fill() rewrites the tables for the next round.
        i.reset();
    }
}

TEST_F(RelatedEntityTest, AnEditedCopyIsReloadedOnceItsEditEnds)
{
    broker->addClass(TServicio::classRef());
    connectBroker();
    auto *s1 = static_cast<TRelatedDataEntity *>(broker->getEntity("Servicio", etMain));
    auto *s2 = static_cast<TRelatedDataEntity *>(broker->getEntity("Servicio", etMain));
    ASSERT_TRUE(s1 && s2 && s1 != s2);
    for (bool post : {true, false}) {
        SCOPED_TRACE(post ? "posted" : "cancelled");
        fill();
        s1->Open();
        s2->Open();
        s1->Query->edit();
        s1->Query->fieldByName("NOMBRE")->setValue("Yoga II");
        ASSERT_TRUE(s2->Query->locate("NUMERO", 2));
        s2->Query->edit();
        s2->Query->fieldByName("NOMBRE")->setValue("Pilates II");
        // This post reaches s1 as a change made elsewhere while s1 is still editing service 1, so
        // its reload has to wait.
        s2->Query->post();
        EXPECT_EQ(s1->Query->fieldByName("NOMBRE")->asString(), "Yoga II");
        if (post)
            s1->Query->post();
        else
            s1->Query->cancel();
        ASSERT_TRUE(s1->Query->locate("NUMERO", 2));
        // Seen through s1, this name can only come from a reload, since s1 itself never wrote to
        // service 2.
        EXPECT_EQ(s1->Query->fieldByName("NOMBRE")->asString(), "Pilates II");
        // The late reload must not cost the edit its result: a posted "Yoga II" is stored, and a
        // cancelled one leaves "Yoga".
        EXPECT_EQ(scalar("SELECT NOMBRE FROM SERVICIO WHERE NUMERO = 1").toString(),
                  post ? "Yoga II" : "Yoga");
    }
}

// ---------------------------------------------------------------- the free filter

TEST_F(RelatedEntityTest, FreeFilterStaysInsideTheParentsRows)
{
    openPair(1);
    // Kept for comparison, because removing the filter must give back exactly this statement, line
    // by line.
    const QStringList original = i->Query->sql();
    EXPECT_EQ(i->canComplex(), "NOMBRE;EDAD;");
    EXPECT_FALSE(s->ComplexFilter("1 = 1")); // allows no fields
    EXPECT_TRUE(s->canComplex().isEmpty());

    EXPECT_TRUE(i->ComplexFilter("nombre LIKE 'O''B%' AND (EDAD > 20)"));
    EXPECT_EQ(ids(i.get()), QList<qint64>{3});
    // Had the text been added after the parent's condition without brackets, its OR would have let
    // in Eva from service 2.
    EXPECT_TRUE(i->ComplexFilter("NOMBRE = 'Eva' OR EDAD > 1"));
    EXPECT_EQ(ids(i.get()), (QList<qint64>{1, 2, 3})); // never service 2's Eva
    const QStringList applied = i->Query->sql();

    // A refused text leaves both the statement and the remembered filter as they were. "EDAD > 1)
    // OR (1 = 1" has as many opening as closing brackets, but the first one closes a bracket that
    // the text never opened.
    for (const char *text :
         {"APELLIDO = 'X'", "\"CLAVE\" = 'a'", "EDAD > 1) OR (1 = 1", "NOMBRE = 'x"}) {
        EXPECT_FALSE(i->ComplexFilter(text)) << text;
        EXPECT_EQ(i->Query->sql(), applied) << text;
        EXPECT_EQ(i->currentComplexFilter(), "NOMBRE = 'Eva' OR EDAD > 1");
    }
    // Words that pass but a statement the database refuses: the previous one stays.
    i->Query->locate("ID", 2);
    // As words this is a field, an operator and a quoted text, so the check lets it through; the
    // database then fails to turn 'abc' into a number. This case throws, while refused words
    // return false.
    EXPECT_THROW(i->ComplexFilter("EDAD = 'abc'"), std::exception);
    EXPECT_EQ(i->Query->sql(), applied);
    // After the failure the dataset is open again on the previous statement and stands on the same
    // row, 2.
    EXPECT_TRUE(i->Query->isActive());
    EXPECT_EQ(at(i.get()), 2);
    EXPECT_EQ(i->currentComplexFilter(), "NOMBRE = 'Eva' OR EDAD > 1");

    EXPECT_TRUE(i->ComplexFilter(""));
    EXPECT_EQ(i->Query->sql(), original);
    EXPECT_EQ(ids(i.get()), (QList<qint64>{1, 2, 3}));

    // It takes the simple filter's place, values for new rows included.
    TFieldMatchList m;
    m.Add(i->Query->fieldByName("NOMBRE"), "Ana");
    i->Filter(m, false);
    EXPECT_EQ(ids(i.get()), QList<qint64>{1});
    EXPECT_TRUE(i->ComplexFilter("EDAD > 26"));
    // Ages 30 and 40 pass and 25 does not. If the simple filter on "Ana" were still in force, row
    // 1 alone would be left.
    EXPECT_EQ(ids(i.get()), (QList<qint64>{1, 2}));
    EXPECT_TRUE(i->CurrentFilter().isEmpty());
    EXPECT_TRUE(i->currentFilters().isEmpty());
}

} // namespace

#include "RelatedEntityTest.moc"

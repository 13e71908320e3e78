/*
 * Checks validated entities on a real database: which parents they accept, how a child's
 * statements run around its parent's own, how tables are looked up in the catalogue, when a child
 * is refreshed, and how statements are read from a binary block. The entities below set their
 * queries and change statements in code. The fixture supplies PADRE with three rows and BITACORA,
 * where THijo's statements leave row counts that log() reads back. Tests that take entities from
 * the broker add the classes before connecting it.
 */
#include "visual/ValidatedDataEntity.h"

#include "platform/data/DataError.h"
#include "platform/sys/LogHook.h"
#include "tests/entity/EntityFixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QtEndian>

using namespace tolvana;
using data::UpdateKind;
using db::FieldType;

namespace {

// Parents: no valid parents of their own; the table of the class's definition.
class TPadre : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TPadre)
public:
    explicit TPadre(QObject *owner = nullptr) : TValidatedDataEntity(owner)
    {
        Query->setSqlText("SELECT NUMERO, NOMBRE FROM PADRE ORDER BY NUMERO");
        Query->setKeyFields("NUMERO");
        // A post with NUMERO empty is refused, which the test of failed actions relies on.
        Query->addField("NUMERO", FieldType::BigInt)->setRequired(true);
        Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 30);
    }
    static QString Clase() { return "Padre"; }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List)
    {
        // Assigns the list and does not append, so whatever the caller had in it is replaced.
        List = {"CREATE TABLE  Padre  (", "NUMERO BIGINT NOT NULL PRIMARY KEY,",
                "NOMBRE VARCHAR(30));"};
    }
    void Validate() override
    {
        // The base runs first, so the statements set below are the ones that remain whatever it
        // does to ABMObject.
        TValidatedDataEntity::Validate();
        ++validations;
        ABMObject->setInsertSql({"INSERT INTO PADRE (NUMERO, NOMBRE) VALUES (:numero, :nombre)"});
        ABMObject->setModifySql({"UPDATE PADRE SET NOMBRE = :nombre WHERE NUMERO = :old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM PADRE WHERE NUMERO = :old_numero"});
    }
    // Counts every call of Validate, including those that repeat an earlier validation.
    int validations = 0;
};

// Children of "Padre" (and of "Otro"), writing to a log table around each change of the parent:
// how many parent rows match before and after the parent's own statement.
class THijo : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(THijo)
public:
    using TValidatedDataEntity::TValidatedDataEntity;
    static QString Clase() { return "Hijo"; }
    static bool Abstracta() { return false; }
    // Must agree with ValidParent, which names a class for the indexes 0 and 1.
    static int ValidParentCount() { return 2; }
    static QString ValidParent(int Index)
    {
        // An index out of range, negative ones included, gives an empty name and not an error.
        return Index == 0 ? "Padre" : Index == 1 ? "Otro" : "";
    }
    void Validate() override
    {
        TValidatedDataEntity::Validate();
        Query->setSqlText("SELECT NUMERO FROM PADRE WHERE NUMERO = :numero");
        // COUNT without GROUP BY gives one row even when nothing matches. A count of 0 is
        // therefore logged too, and a missing entry means that the statement did not run or was
        // undone.
        const QString log =
            "INSERT INTO BITACORA (N, TEXTO) SELECT COUNT(*), '%1' FROM PADRE WHERE %2";
        // where[k] belongs to kinds[k]. An insert looks for the new key and a modify for the new
        // name, so both count 0 before and 1 after; a delete looks for the old key and counts 1
        // before and 0 after.
        const QStringList where = {"NUMERO = :numero", "NOMBRE = :nombre", "NUMERO = :old_numero"};
        const UpdateKind kinds[] = {UpdateKind::Insert, UpdateKind::Modify, UpdateKind::Delete};
        for (int k = 0; k < 3; ++k)
            for (bool pre : {true, false}) {
                // Builds the tag from moment and kind: k = 1 with pre false gives pos1. log()
                // looks for exactly these six tags.
                const QStringList lines{
                    log.arg(QString(pre ? "pre" : "pos") + QString::number(k), where[k])};
                AddPrePosABM("padre", &lines, kinds[k], pre);
            }
        if (failAfterModify) {
            // The text cannot be converted to the INTEGER column N, so this fails when it runs,
            // after the parent's own UPDATE.
            const QStringList bad{"INSERT INTO BITACORA (N) VALUES ('no es un número')"};
            AddPrePosABM("Padre", &bad, UpdateKind::Modify, false);
        }
    }
    // Static because the broker creates the THijo itself, leaving a test no object to set it on
    // beforehand. It must be set before the entity is created, and TearDown puts it back.
    static inline bool failAfterModify = false;
};

// A person with a compound search field "NombreCompleto" = "Apellido", "Nombre".
class TPersona : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TPersona)
public:
    explicit TPersona(QObject *owner = nullptr) : TValidatedDataEntity(owner)
    {
        Query->setSqlText("SELECT NUMERO, APELLIDO, NOMBRE FROM PERSONA");
        Query->addField("NUMERO", FieldType::BigInt);
        Query->addField("APELLIDO", FieldType::VarChar, data::FieldKind::Data, 30);
        Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 30);
        // Calculated, so the SELECT does not return it. A condition on it is split by
        // DividirCampos into conditions on real columns.
        Query->addField("NOMBRECOMPLETO", FieldType::VarChar, data::FieldKind::Calculated, 60);
    }
    static QString Clase() { return "Persona"; }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List)
    {
        List = {"CREATE TABLE Persona (",
                "NUMERO BIGINT, APELLIDO VARCHAR(30), NOMBRE VARCHAR(30));"};
    }
    void SetUpDivisibles(QStringList &List) override
    {
        // The compound name comes first, then its components in the order of the parts between
        // commas.
        List << "NombreCompleto"
             << "Apellido"
             << "Nombre";
    }
    // Covers the two groups that AddSortGroupFields fills: 0 by number, and 1 by surname and name.
    int SortGroupsCount() override { return 2; }
    void AddSortGroupFields(int Index, QList<data::Field *> &List) override
    {
        if (Index == 0)
            List << Query->fieldByName("NUMERO");
        else
            List << Query->fieldByName("APELLIDO") << Query->fieldByName("NOMBRE");
    }
    // The upgraded table has the column EDAD.
    bool TableDifferent() override { return !columnExists(" persona", "edad "); }
};

// Fees of a parent: a filter child that follows the parent's current record.
class TCuota : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TCuota)
public:
    explicit TCuota(QObject *owner = nullptr) : TValidatedDataEntity(owner)
    {
        // The parameter bears the name of the parent's key field, not of a column of CUOTA: it
        // takes its value from the filter parent's current row.
        Query->setSqlText("SELECT ID, PADRE, MONTO FROM CUOTA WHERE PADRE = :numero ORDER BY ID");
        Query->setKeyFields("ID");
        Query->addField("ID", FieldType::Integer)->setRequired(true);
        Query->addField("PADRE", FieldType::BigInt);
        Query->addField("MONTO", FieldType::Integer);
    }
    static QString Clase() { return "Cuota"; }
    static bool Abstracta() { return false; }
    static int ValidParentCount() { return 1; }
    static QString ValidParent(int Index) { return Index == 0 ? "Padre" : ""; }
    static void getCreateSQL(QStringList &List)
    {
        List = {
            "CREATE TABLE CUOTA (ID INTEGER NOT NULL PRIMARY KEY, PADRE BIGINT, MONTO INTEGER);"};
    }
    void Validate() override
    {
        TValidatedDataEntity::Validate();
        ABMObject->setInsertSql(
            {"INSERT INTO CUOTA (ID, PADRE, MONTO) VALUES (:id, :padre, :monto)"});
        ABMObject->setModifySql({"UPDATE CUOTA SET MONTO = :monto WHERE ID = :old_id"});
        ABMObject->setDeleteSql({"DELETE FROM CUOTA WHERE ID = :old_id"});
    }
};

TOLVANA_ENTITY_CLASS(TPadre)
TOLVANA_ENTITY_CLASS(TCuota)
TOLVANA_ENTITY_CLASS(THijo)
TOLVANA_ENTITY_CLASS(TPersona)

template <typename T> std::unique_ptr<T> make()
{
    // Creates through the class descriptor, as opposed to a plain new. The cast holds because T's
    // own descriptor is asked, and the caller owns the result.
    return std::unique_ptr<T>(static_cast<T *>(T::classRef().Create(nullptr)));
}

class ValidatedEntityTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE PADRE (NUMERO BIGINT NOT NULL PRIMARY KEY, NOMBRE VARCHAR(30))");
        exec("CREATE TABLE BITACORA (N INTEGER, TEXTO VARCHAR(20))");
        // Firebird lets a new table be used once its creation is committed, so this commit has to
        // stand between the CREATE and the INSERT statements.
        transaction().commitRetaining();
        exec("INSERT INTO PADRE VALUES (1, 'Uno')");
        exec("INSERT INTO PADRE VALUES (2, 'Dos')");
        exec("INSERT INTO PADRE VALUES (3, 'Tres')");
        transaction().commitRetaining();
    }
    void TearDown() override
    {
        // The flag and the log hook outlive a test. The hook may also capture a local list, so it
        // must be gone before the next test logs anything.
        THijo::failAfterModify = false;
        sys::setLogHook({});
        EntityFixture::TearDown();
    }
    // Gives tag=count in the fixed order of the array, not in the order the statements ran. A tag
    // with no rows is left out, because MAX over no rows is null.
    QStringList log()
    {
        QStringList out;
        for (const char *t : {"pre0", "pos0", "pre1", "pos1", "pre2", "pos2"}) {
            const QVariant n =
                scalar(QString("SELECT MAX(N) FROM BITACORA WHERE TEXTO = '%1'").arg(t));
            if (!n.isNull())
                out << QString(t) + "=" + n.toString();
        }
        return out;
    }
};

} // namespace

TEST_F(ValidatedEntityTest, ValidParentsAndTheRefusalOfOthers)
{
    connectBroker();
    auto padre = make<TPadre>();
    auto hijo = make<THijo>();
    padre->SetDataBase(&database(), &transaction());

    // The class functions, asked of the descriptors.
    struct Case
    {
        const TDataEntityClass *cls;
        // The trailing underscore is needed because requires is a keyword since C++20.
        bool requires_;
        int count;
    };
    for (const Case &c : {Case{&TPadre::classRef(), false, 0}, Case{&THijo::classRef(), true, 2},
                          Case{&TValidatedDataEntity::classRef(), false, 0}}) {
        auto *v = dynamic_cast<const TValidatedEntityClass *>(c.cls);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->RequierePadre(), c.requires_) << c.cls->Clase().toStdString();
        EXPECT_EQ(v->ValidParentCount(), c.count);
    }
    EXPECT_EQ(TValidatedDataEntity::classRef().Clase(), "EntidadValidada");
    EXPECT_TRUE(TValidatedDataEntity::classRef().Abstracta());
    EXPECT_EQ(hijo->ParentClassCount(), 2);
    EXPECT_EQ(QStringList({hijo->getVPClass(0), hijo->getVPClass(1), hijo->getVPClass(2),
                           hijo->getVPClass(-1)}),
              QStringList({"Padre", "Otro", "", ""}));

    // A class without valid parents refuses every parent but none.
    auto other = make<TPadre>();
    // The update parent and the filter parent are held to the same rule, so both methods go
    // through the same checks.
    for (auto op :
         {&TValidatedDataEntity::AddUpdateParent, &TValidatedDataEntity::SetFilterParent}) {
        try {
            (other.get()->*op)(hijo.get());
            ADD_FAILURE() << "accepted";
        } catch (const EEntityException &e) {
            EXPECT_EQ(e.message(), "La entidad \"Hijo\" no es un padre válido para \"Padre\"");
        }
        EXPECT_NO_THROW((other.get()->*op)(nullptr));
        // The refused parent must not have been kept.
        EXPECT_EQ(other->ParentEntity(), nullptr);
    }
    // The parent's name is checked even when there is no list to register.
    EXPECT_THROW(hijo->AddPrePosABM("Nadie", nullptr, UpdateKind::Insert, true), EEntityException);

    // A valid parent takes the registered lists; a cleared slot stays empty.
    hijo->AddPrePosABM("Padre", nullptr, UpdateKind::Delete, true);
    EXPECT_TRUE(hijo->prePosABM("Padre", UpdateKind::Delete, true).isEmpty());
    // Taking the parent loads the lists registered under its class into two statement objects, one
    // run before its own change and one after.
    hijo->AddUpdateParent(padre.get());
    EXPECT_EQ(hijo->ABMPreParent->insertSql(), hijo->prePosABM("Padre", UpdateKind::Insert, true));
    EXPECT_EQ(hijo->ABMPosParent->modifySql(), hijo->prePosABM("Padre", UpdateKind::Modify, false));
    // Without this, two empty lists would satisfy the comparison above.
    EXPECT_FALSE(hijo->ABMPosParent->modifySql().isEmpty());

    // Validation ran once at construction; later calls do not fire again but repeat the statements.
    int fired = 0;
    padre->OnValidate = [&](TDataEntity *) { ++fired; };
    padre->Validate();
    padre->Open();
    EXPECT_TRUE(padre->Validated());
    EXPECT_EQ(fired, 0);
    // One call when make created it, one made directly and one by Open.
    EXPECT_EQ(padre->validations, 3);
    EXPECT_FALSE(padre->ReadOnly());
}

TEST_F(ValidatedEntityTest, TheBrokerBindsAChildAndItsStatementsRunAroundTheParentsOwn)
{
    broker->addClass(TPadre::classRef());
    broker->addClass(THijo::classRef());
    connectBroker();
    auto *padre = static_cast<TPadre *>(broker->getEntity("Padre", etMain));
    // The test links nothing itself: the broker creates the THijo and binds it, as its ValidParent
    // names Padre.
    ASSERT_EQ(padre->GetChildCount(etChild), 1);
    EXPECT_EQ(padre->GetChild(etChild, 0)->clase(), "Hijo");
    // Another role binds nothing.
    auto *otro = broker->getEntity("Padre", etOther);
    EXPECT_EQ(static_cast<TPadre *>(otro)->GetChildCount(etChild), 0);

    padre->Open();
    ASSERT_TRUE(padre->Active());
    padre->Query->insert();
    padre->Query->fieldByName("NUMERO")->setValue(4);
    padre->Query->fieldByName("NOMBRE")->setValue("Cuatro");
    padre->Query->post();
    // Row 4 is not there before the parent's INSERT and is there after it.
    EXPECT_EQ(log(), QStringList({"pre0=0", "pos0=1"}));

    padre->Query->edit();
    padre->Query->fieldByName("NOMBRE")->setValue("IV");
    padre->Query->post();
    // The log keeps the earlier entries. The modify statements look for the new name, IV, which no
    // row has until the UPDATE has run.
    EXPECT_EQ(log(), QStringList({"pre0=0", "pos0=1", "pre1=0", "pos1=1"}));

    padre->Query->deleteRecord();
    EXPECT_EQ(log(), QStringList({"pre0=0", "pos0=1", "pre1=0", "pos1=1", "pre2=1", "pos2=0"}));
    // Four rows after the insert, and the original three again after the delete.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PADRE").toInt(), 3);
}

TEST_F(ValidatedEntityTest, AFailingChildStatementUndoesTheWholeChange)
{
    // Must come before getEntity, since Validate reads the flag while the THijo is being set up.
    THijo::failAfterModify = true;
    broker->addClass(TPadre::classRef());
    broker->addClass(THijo::classRef());
    connectBroker();
    auto *padre = static_cast<TPadre *>(broker->getEntity("Padre", etMain));
    padre->Open();
    padre->Query->edit();
    padre->Query->fieldByName("NOMBRE")->setValue("Otro nombre");
    // The failure does not leave post as an exception; it is read from lastChangeFailed.
    padre->Query->post();
    EXPECT_TRUE(padre->lastChangeFailed());
    // pre1 had been written before the parent's UPDATE, and it is undone together with it.
    EXPECT_EQ(log(), QStringList());
    EXPECT_EQ(scalar("SELECT NOMBRE FROM PADRE WHERE NUMERO = 1").toString(), "Uno");
}

TEST_F(ValidatedEntityTest, CompoundFieldsSplitIntoTheirComponents)
{
    exec("CREATE TABLE PERSONA (NUMERO BIGINT, APELLIDO VARCHAR(30), NOMBRE VARCHAR(30))");
    transaction().commitRetaining();
    auto p = make<TPersona>();
    p->SetDataBase(&database(), &transaction());
    p->Open();
    ASSERT_TRUE(p->Active());
    struct Case
    {
        QString value;
        QStringList expected;
    };
    // The value is split at the first comma only, so Ana, Eva stays whole as the name. Parts are
    // trimmed and an empty one gives no condition, but a value with no text at all leaves one
    // empty condition on NOMBRE.
    const Case cases[] = {
        {"Pérez, Ana", {"APELLIDO=Pérez", "NOMBRE=Ana"}},
        {" Pérez ,", {"APELLIDO=Pérez"}},
        {", Ana", {"NOMBRE=Ana"}},
        {"", {"NOMBRE="}},
        {"Pérez", {"APELLIDO=Pérez"}},
        {"Pérez, Ana, Eva", {"APELLIDO=Pérez", "NOMBRE=Ana, Eva"}},
    };
    for (const Case &c : cases) {
        TFieldMatchList m;
        // A condition on a simple field goes first, to show that splitting the one behind it
        // leaves it in place.
        m.Add(p->Query->fieldByName("NUMERO"), 7);
        m.Add(p->Query->fieldByName("NOMBRECOMPLETO"), c.value);
        p->DividirCampos(m);
        QStringList got;
        for (int i = 1; i < m.Count(); ++i) {
            ASSERT_NE(m.getField(i), nullptr);
            got << m.getFieldName(i) + "=" + m.getValue(i).toString();
        }
        EXPECT_EQ(got, c.expected) << c.value.toStdString();
        EXPECT_EQ(m.getFieldName(0), "NUMERO");
    }
    // Group 1 sorts by both components of the compound field, group 0 by neither. Apellido gives
    // false even in group 1, since it is a component and not a compound field.
    p->setSortGroup(1);
    EXPECT_TRUE(p->FieldComponentsInSort("NombreCompleto"));
    EXPECT_FALSE(p->FieldComponentsInSort("Apellido"));
    p->setSortGroup(0);
    EXPECT_FALSE(p->FieldComponentsInSort("NombreCompleto"));
    EXPECT_FALSE(make<TPadre>()->FieldComponentsInSort("NombreCompleto"));
}

TEST_F(ValidatedEntityTest, TableChecksThroughTheCatalogue)
{
    connectBroker();
    auto p = make<TPersona>();
    p->SetDataBase(&database(), &transaction());
    // The name is read from the text of the definition with its letter case kept; a definition
    // that creates no table gives an empty name.
    EXPECT_EQ(TValidatedDataEntity::tableNameOf({"CREATE TABLE Persona (", "X INTEGER);"}),
              "Persona");
    EXPECT_TRUE(TValidatedDataEntity::tableNameOf({"CREATE VIEW V AS SELECT 1 FROM RDB$DATABASE;"})
                    .isEmpty());

    // Without an argument the class's own table is meant, the one its getCreateSQL defines.
    EXPECT_FALSE(p->TableExists());
    EXPECT_FALSE(p->TablaExiste("persona"));
    exec("CREATE TABLE PERSONA (NUMERO BIGINT, APELLIDO VARCHAR(30), NOMBRE VARCHAR(30))");
    transaction().commitRetaining();
    struct Case
    {
        QString name;
        bool exists;
    };
    // Blanks around the name, letter case and enclosing quotes make no difference. A quote inside
    // the name is taken as part of it, and a system table counts as not existing although Firebird
    // has it.
    for (const Case &c : {Case{"persona", true}, Case{" PeRsOnA ", true}, Case{"\"PERSONA\"", true},
                          Case{"O'Persona", false}, Case{"RDB$RELATIONS", false}}) {
        EXPECT_EQ(p->TableExists(c.name), c.exists) << c.name.toStdString();
        EXPECT_EQ(p->TablaExiste(c.name), c.exists) << c.name.toStdString();
    }
    EXPECT_TRUE(p->TableExists());
    // A blank name is an error and not a table that is missing.
    EXPECT_THROW(p->TableExists("  "), EEntityException);
    EXPECT_TRUE(p->TableDifferent());
    // TPersona counts as different until its table has this column.
    exec("ALTER TABLE PERSONA ADD EDAD INTEGER");
    transaction().commitRetaining();
    EXPECT_FALSE(p->TableDifferent());
    // Each check ended its own transaction: the table can be dropped right away.
    p->Close();
    exec("DROP TABLE PERSONA");
    transaction().commitRetaining();
    EXPECT_FALSE(p->TableExists());
}

TEST_F(ValidatedEntityTest, OpenKeepsTheRecordAndAFailedOpenIsLoggedNotShown)
{
    connectBroker();
    auto p = make<TPadre>();
    p->SetDataBase(&database(), &transaction());
    int starts = 0, ends = 0;
    p->setOnActionStart([&](TDataEntity *) { ++starts; });
    p->setOnActionEnd([&](TDataEntity *) { ++ends; });
    p->Open();
    p->Query->next();
    p->Query->next();
    // Opening an open entity reads it again and returns to the record it stood on, here the third.
    p->Open();
    EXPECT_EQ(p->Query->fieldByName("NUMERO")->asInteger(), 3);
    // The two calls of Open are the actions counted; the moves between them are not.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(ends, 2);

    // A refused post (a required field empty) still ends its action.
    p->Query->insert();
    p->Query->fieldByName("NOMBRE")->setValue("Sin número");
    EXPECT_ANY_THROW(p->Query->post());
    // Runs whatever is still queued before the counts are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(starts, ends);
    p->Query->cancel();

    QStringList logged;
    sys::setLogHook([&](const QString &, const QString &m) { logged << m; });
    // PADRE has no column NO_HAY, so the server refuses the query.
    p->Query->setSqlText("SELECT NUMERO, NOMBRE FROM PADRE WHERE NO_HAY = 1");
    // Emptied first, so that it holds only what the failing Open might ask.
    questions.clear();
    EXPECT_NO_THROW(p->Open());
    EXPECT_FALSE(p->Active());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(logged.isEmpty());
    EXPECT_EQ(starts, ends);
}

TEST_F(ValidatedEntityTest, AChildBeingTypedIntoIsRefreshedOnceTheTypingEnds)
{
    exec("CREATE TABLE CUOTA (ID INTEGER NOT NULL PRIMARY KEY, PADRE BIGINT, MONTO INTEGER)");
    transaction().commitRetaining();
    broker->addClass(TPadre::classRef());
    connectBroker();
    auto *p1 = static_cast<TPadre *>(broker->getEntity("Padre", etMain));
    auto *p2 = static_cast<TPadre *>(broker->getEntity("Padre", etMain));
    // Two separate entities of one class are needed: the child hangs from p1 while the change is
    // posted through p2.
    ASSERT_TRUE(p1 && p2 && p1 != p2);
    // Walks the entity's own cursor and leaves it at the end. In the edit round the table has one
    // row, so the edit that follows still falls on it.
    auto ids = [](TDataEntity *e) {
        QList<int> out;
        for (e->Query->first(); !e->Query->eof(); e->Query->next())
            out << e->Query->fieldByName("ID")->asInteger();
        return out;
    };
    for (bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert" : "edit");
        exec("DELETE FROM CUOTA");
        exec("INSERT INTO CUOTA VALUES (1, 1, 100)");
        transaction().commitRetaining();
        auto cuota = make<TCuota>();
        cuota->SetDataBase(&database(), &transaction());
        cuota->SetFilterParent(p1);
        p1->Open();
        p2->Open();
        cuota->Open();
        ASSERT_EQ(ids(cuota.get()), QList<int>{1});
        if (insert) {
            cuota->Query->append();
            cuota->Query->fieldByName("ID")->setValue(2);
        } else {
            cuota->Query->edit();
        }
        cuota->Query->fieldByName("MONTO")->setValue(250);

        // Written by plain SQL behind the child's back, so row 3 can appear in the child only once
        // it has read its table again.
        exec("INSERT INTO CUOTA VALUES (3, 1, 300)");
        transaction().commitRetaining();
        // p2 stands on its first row, number 1, which is also the parent row that the child
        // follows.
        p2->Query->edit();
        p2->Query->fieldByName("NOMBRE")->setValue("Uno bis");
        p2->Query->post();

        // Reading the child again at this moment would throw away the 250 being typed, so the
        // refresh has to wait.
        EXPECT_TRUE(cuota->Query->isEditing());
        EXPECT_EQ(cuota->Query->fieldByName("MONTO")->asInteger(), 250);
        // Ends the typing, and the refresh that was held back brings in row 3.
        cuota->Query->post();
        EXPECT_EQ(ids(cuota.get()), insert ? (QList<int>{1, 2, 3}) : (QList<int>{1, 3}));
        EXPECT_EQ(
            scalar(QString("SELECT MONTO FROM CUOTA WHERE ID = %1").arg(insert ? 2 : 1)).toInt(),
            250);
    }
}

TEST_F(ValidatedEntityTest, ScrollEventsOnceForALocateAndNeverChainedToThemselves)
{
    connectBroker();
    auto p = make<TPadre>();
    p->SetDataBase(&database(), &transaction());
    p->Open();
    int before = 0, start = 0, end = 0;
    p->Query->beforeScroll = [&](data::Dataset &) { ++before; };
    p->setOnScrollStart([&](TDataEntity *) { ++start; });
    p->setOnScrollEnd([&](TDataEntity *) { ++end; });
    // Set twice on purpose: the second handler must replace the first. If they were chained, one
    // move would raise end by 2.
    p->setOnScrollEnd([&](TDataEntity *) { ++end; });
    p->Query->next();
    EXPECT_EQ(QList<int>({before, start, end}), QList<int>({1, 1, 1}));
    TFieldMatchList m;
    m.Add(p->Query->fieldByName("NUMERO"), 1);
    // The move from row 2 back to row 1 has to count as a single scroll, whatever rows the search
    // passes over.
    EXPECT_TRUE(p->Locate(m));
    EXPECT_EQ(p->Query->fieldByName("NUMERO")->asInteger(), 1);
    EXPECT_EQ(QList<int>({before, start, end}), QList<int>({2, 2, 2}));
    p->setOnScrollStart({});
    p->setOnScrollEnd({});
    p->Query->next();
    // Clearing the entity's handlers leaves the query's own beforeScroll at work, so only the
    // first count rises.
    EXPECT_EQ(QList<int>({before, start, end}), QList<int>({3, 2, 2}));
}

namespace {

// Four bytes, lowest first, whatever the machine's own order: 1 becomes 01 00 00 00.
QByteArray int32(qint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
// The length goes before the bytes and no terminator follows: UPDATE X is the number 8 and then
// eight bytes.
QByteArray text(const QByteArray &t)
{
    return int32(qint32(t.size())) + t;
}

} // namespace

TEST_F(ValidatedEntityTest, StatementBlocks)
{
    // The order is fixed by position alone: modify, insert, delete.
    const QByteArray statements = text("UPDATE X") + text("INSERT INTO X") + text("DELETE FROM X");
    // A record is the parent's class, the statement, its kind, and one byte that is 1 for before
    // and 0 for after. The line break inside the statement separates two lines of the list.
    auto record = [](const QByteArray &parent, qint32 kind, char pre) {
        return text(parent) + text("DELETE FROM A\r\nWHERE B = :numero") + int32(kind) +
               QByteArray(1, pre);
    };
    QByteArray records;
    // Six records make one set: kinds 0 to 2 before the change, then the same after it. The extra
    // bit 0x100 has to be ignored, so 0x101 still reads as kind 1, Modify.
    for (int i = 0; i < 6; ++i)
        records += record("Padre", 0x100 | (i % 3), char(i < 3));
    struct Case
    {
        QByteArray block;
        bool readOnly;
        bool recorded;
    };
    // A count of 8197 or a kind of 3 drops the records but keeps the entity's own statements. A
    // parent that is not valid, a length of 64001, or a text announced with 10 bytes and cut after
    // 3 makes the entity read-only.
    const Case cases[] = {
        {statements + int32(1) + records, false, true},
        {statements + int32(8197) + records, false, false},
        {statements + int32(1) + record("Padre", 3, 1) + records, false, false},
        {statements + int32(1) + record("Nadie", 0, 1), true, false},
        {text("UPDATE X") + int32(64001) + QByteArray(64001, 'x'), true, false},
        {text("UPDATE X") + int32(10) + "INS", true, false},
    };
    for (const Case &c : cases) {
        auto h = make<THijo>();
        // Clears what Validate registered in this slot, so that an empty list at the end means no
        // record was taken from the block.
        h->AddPrePosABM("Padre", nullptr, UpdateKind::Modify, true);
        QBuffer buffer;
        buffer.setData(c.block);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(h->SetABMData(buffer), !c.readOnly);
        EXPECT_EQ(h->ReadOnly(), c.readOnly);
        // A read-only entity gets NOUPDATE even where UPDATE X had been read whole before the
        // failure.
        EXPECT_EQ(h->ABMObject->modifySql(), QStringList(c.readOnly ? "NOUPDATE" : "UPDATE X"));
        EXPECT_EQ(h->prePosABM("Padre", UpdateKind::Modify, true),
                  c.recorded ? QStringList({"DELETE FROM A", "WHERE B = :numero"}) : QStringList());
    }
    // The largest count is read whole.
    QByteArray big = statements + int32(8196);
    // A record for Otro takes 49 bytes, so 60 for each of the 49176 is enough to build the block
    // without growing it again.
    big.reserve(big.size() + 6 * 8196 * 60);
    for (int i = 0; i < 6 * 8196; ++i)
        big += record("Otro", 2, 0);
    auto h = make<THijo>();
    QBuffer buffer(&big);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_TRUE(h->SetABMData(buffer));
    // Every record was consumed, not just as many as were needed to fill the slot.
    EXPECT_EQ(buffer.bytesAvailable(), 0);
    // All the records name the same slot, and it ends with the two lines of one statement: each
    // record replaces the one before it.
    EXPECT_EQ(h->prePosABM("Otro", UpdateKind::Delete, false).size(), 2);
}

#include "ValidatedDataEntityTest.moc"

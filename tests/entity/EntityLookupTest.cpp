/*
 * Exercises lookups, the links between a code field and a description field, against a small set
 * of tables filled for each test. The entity classes at the top each declare one lookup
 * arrangement through LookupData: a computed name, a name read by QLookup, a class the broker
 * lacks, and a schedule that depends on a service. The fixture creates the tables and rows,
 * registers the classes and then connects the broker, in that order, before a test asks for an
 * entity. Tests then write into one field of a pair and check its partner, and that the shared
 * looked-up entity has not moved.
 */
#include "entity/EntityLookup.h"

#include "entity/RelatedDataEntity.h"
#include "entity/RelatedLookup.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSource.h"
#include "platform/sys/LogHook.h"
#include "tests/entity/EntityFixture.h"

#include <optional>

using namespace tolvana;
using data::FieldKind;
using db::FieldType;

namespace {

// Persons: the lookup entity. Sorted by number, or by name.
class TLkPersona : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TLkPersona)
public:
    explicit TLkPersona(QObject *owner = nullptr) : TDataEntity(owner)
    {
        // The statement has no ORDER BY, unlike that of the movements: the order is left to the
        // sort groups declared below.
        Query->setSql({"SELECT numero,nombre FROM LkPersona"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 40);
    }
    static QString Clase() { return "LkPersona"; }
    static bool Abstracta() { return false; }
    // Valid indexes are 0, by number, and 1, by name. The tests switch between them because a
    // partial name is found only while the name group is selected.
    int SortGroupsCount() override { return 2; }
    void AddSortGroupFields(int Index, QList<data::Field *> &List) override
    {
        List << Query->fieldByName(Index == 0 ? "NUMERO" : "NOMBRE");
    }
};
TOLVANA_ENTITY_CLASS(TLkPersona)

// Account movements: the person's number, and the name computed from it.
class TLkMovimiento : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TLkMovimiento)
public:
    explicit TLkMovimiento(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT numero,persona FROM LkMovimiento ORDER BY numero"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("PERSONA", FieldType::Integer);
        // The statement does not select this column, so the field is empty until a lookup writes a
        // name into it or computes one for display.
        Query->addField("NOMBREPERSONA", FieldType::VarChar, FieldKind::Calculated, 40);
    }
    static QString Clase() { return "LkMovimiento"; }
    static bool Abstracta() { return false; }
    // The count has to agree with the indexes LookupData answers for. With one lookup, LookupData
    // can ignore its index.
    static int LookupCount() { return 1; }
    void LookupData(int, data::Field *&Code, data::Field *&Description, QString &Clase,
                    QString &Key, QString &Name) override
    {
        // Code and Description are fields of this entity, while Key and Name are columns of the
        // entity named by Clase. Here PERSONA = 4 is matched with numero = 4 of LkPersona, and
        // that row's nombre goes to NOMBREPERSONA.
        Code = Query->fieldByName("PERSONA");
        Description = Query->fieldByName("NOMBREPERSONA");
        Clase = "LkPersona";
        Key = "numero";
        Name = "nombre";
    }
};
TOLVANA_ENTITY_CLASS(TLkMovimiento)

// The same movements with the name read by the lookup query, which follows Query.
class TLkMovimientoQ : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TLkMovimientoQ)
public:
    explicit TLkMovimientoQ(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT numero,persona FROM LkMovimiento ORDER BY numero"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("PERSONA", FieldType::Integer);
        // The aliases give the person's columns the names used on the movement's side, so PERSONA
        // exists in both queries. The parameter :persona takes its value from the current
        // movement: on movement 3, whose person is 2, the query yields "Luis Gómez".
        QLookup->setSql({"SELECT numero AS persona,nombre AS nombrepersona FROM LkPersona WHERE "
                         "numero = :persona"});
        QLookup->addField("PERSONA", FieldType::Integer);
        QLookup->addField("NOMBREPERSONA", FieldType::VarChar, FieldKind::Data, 40)
            ->setKeyFields("PERSONA");
        // This link makes QLookup follow Query from row to row. An entity without it, such as
        // TLkMovimiento, keeps ShowLookups off even when asked to turn it on.
        QLookup->setMasterSource(Source);
    }
    static QString Clase() { return "LkMovimientoQ"; }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 1; }
    void LookupData(int, data::Field *&Code, data::Field *&Description, QString &Clase,
                    QString &Key, QString &Name) override
    {
        Code = Query->fieldByName("PERSONA");
        // The description belongs to QLookup and not to Query, so a lookup may write its result
        // into a different dataset from the one holding the code.
        Description = QLookup->fieldByName("NOMBREPERSONA");
        Clase = "LkPersona";
        Key = "numero";
        Name = "nombre";
    }
};
TOLVANA_ENTITY_CLASS(TLkMovimientoQ)

// Two lookups whose names are fields of the data-access layer's lookup kind: one of a class the
// broker knows, one of a class it does not.
class TLkHuerfano : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TLkHuerfano)
public:
    explicit TLkHuerfano(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT numero,persona FROM LkMovimiento"});
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("PERSONA", FieldType::Integer);
        // Both fields get identical settings here. What sets them apart is the class that
        // LookupData names for each, so any difference the test sees comes from the broker knowing
        // that class or not.
        for (const char *name : {"CONOCIDA", "DESCONOCIDA"}) {
            data::Field *f = Query->addField(name, FieldType::VarChar, FieldKind::Lookup, 40);
            f->setKeyFields("PERSONA");
            f->setLookupKeyFields("NUMERO");
            f->setLookupResultField("NOMBRE");
        }
    }
    static QString Clase() { return "LkHuerfano"; }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 2; }
    void LookupData(int Index, data::Field *&Code, data::Field *&Description, QString &Clase,
                    QString &Key, QString &Name) override
    {
        // Each lookup has a code field of its own. If they shared one, hiding the code of the
        // unknown class would also hide that of the known one, and the test could not tell the two
        // outcomes apart.
        Code = Query->fieldByName(Index == 0 ? "NUMERO" : "PERSONA");
        Description = Query->fieldByName(Index == 0 ? "CONOCIDA" : "DESCONOCIDA");
        // NoExiste is not among the classes that SetUp registers, which is what makes the second
        // lookup an orphan.
        Clase = Index == 0 ? "LkPersona" : "NoExiste";
        Key = "numero";
        Name = "nombre";
    }
};
TOLVANA_ENTITY_CLASS(TLkHuerfano)

// Services and their schedules: the schedules of one service are its query's rows.
class TLkPrestacion : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TLkPrestacion)
public:
    explicit TLkPrestacion(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT numero,nombre FROM LkPrestacion ORDER BY numero"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 30);
    }
    static QString Clase() { return "LkPrestacion"; }
    static bool Abstracta() { return false; }
};
TOLVANA_ENTITY_CLASS(TLkPrestacion)

class TLkHorario : public TRelatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TLkHorario)
public:
    explicit TLkHorario(QObject *owner = nullptr) : TRelatedDataEntity(owner)
    {
        // The parameter :numero is the service's number, although the schedules have a numero
        // column of their own. With service 1 the rows are 10 and 11. With no service the
        // parameter is null, and since a comparison with null is not true in SQL, there are no
        // rows at all.
        Query->setSql({"SELECT numero,prestacion,dia FROM LkHorario WHERE prestacion = :numero "
                       "ORDER BY numero"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("PRESTACION", FieldType::Integer);
        Query->addField("DIA", FieldType::VarChar, FieldKind::Data, 20);
    }
    static QString Clase() { return "LkHorario"; }
    static bool Abstracta() { return false; }
};
TOLVANA_ENTITY_CLASS(TLkHorario)

// Enrolments: a service, and a schedule that depends on it.
class TLkInscripcion : public TRelatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TLkInscripcion)
public:
    explicit TLkInscripcion(QObject *owner = nullptr) : TRelatedDataEntity(owner)
    {
        Query->setSql({"SELECT numero,prestacion,horario FROM LkInscripcion ORDER BY numero"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("PRESTACION", FieldType::Integer);
        Query->addField("HORARIO", FieldType::Integer);
        Query->addField("NOMBREPRESTACION", FieldType::VarChar, FieldKind::Calculated, 30);
        Query->addField("DIA", FieldType::VarChar, FieldKind::Calculated, 20);
    }
    static QString Clase() { return "LkInscripcion"; }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 2; }
    // This overload has one more output, DependsOn, the index of the lookup whose entity governs
    // this one, or -1 for an independent lookup.
    void LookupData(int Index, data::Field *&Code, data::Field *&Description, QString &Clase,
                    QString &Key, QString &Name, int &DependsOn) override
    {
        Code = Query->fieldByName(Index == 0 ? "PRESTACION" : "HORARIO");
        Description = Query->fieldByName(Index == 0 ? "NOMBREPRESTACION" : "DIA");
        Clase = Index == 0 ? "LkPrestacion" : "LkHorario";
        Key = "numero";
        Name = Index == 0 ? "nombre" : "dia";
        // Lookup 1, the schedule, depends on lookup 0, the service. Changing the order of the two
        // lookups means changing this index as well.
        DependsOn = Index == 0 ? -1 : 0;
    }
};
TOLVANA_ENTITY_CLASS(TLkInscripcion)

// Attendance: any schedule, without a service.
class TLkAsistencia : public TRelatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TLkAsistencia)
public:
    explicit TLkAsistencia(QObject *owner = nullptr) : TRelatedDataEntity(owner)
    {
        // It reads the enrolments' table but leaves out the service column, so a row has a
        // schedule number and nothing to say which service it belongs to.
        Query->setSql({"SELECT numero,horario FROM LkInscripcion"});
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("HORARIO", FieldType::Integer);
        Query->addField("DIA", FieldType::VarChar, FieldKind::Calculated, 20);
    }
    static QString Clase() { return "LkAsistencia"; }
    static bool Abstracta() { return false; }
    static int LookupCount() { return 1; }
    void LookupData(int, data::Field *&Code, data::Field *&Description, QString &Clase,
                    QString &Key, QString &Name, int &DependsOn) override
    {
        Code = Query->fieldByName("HORARIO");
        Description = Query->fieldByName("DIA");
        Clase = "LkHorario";
        Key = "numero";
        Name = "dia";
        // The lookup is declared independent even though the statement of LkHorario expects a
        // service. That combination is what the last test relies on.
        DependsOn = -1;
    }
};
TOLVANA_ENTITY_CLASS(TLkAsistencia)

class EntityLookupTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        // The base comes first: it opens the database and creates the broker that the lines below
        // use.
        EntityFixture::SetUp();
        for (const char *ddl :
             {"CREATE TABLE LkPersona (numero INTEGER NOT NULL PRIMARY KEY, nombre VARCHAR(40))",
              "CREATE TABLE LkMovimiento (numero INTEGER NOT NULL PRIMARY KEY, persona INTEGER)",
              "CREATE TABLE LkPrestacion (numero INTEGER NOT NULL PRIMARY KEY, nombre VARCHAR(30))",
              "CREATE TABLE LkHorario (numero INTEGER NOT NULL PRIMARY KEY, prestacion INTEGER, "
              "dia VARCHAR(20))",
              "CREATE TABLE LkInscripcion (numero INTEGER NOT NULL PRIMARY KEY, prestacion "
              "INTEGER, "
              "horario INTEGER)"})
            exec(ddl);
        // The tables are committed before rows go into them, and the rows are committed in turn
        // before the broker is connected.
        transaction().commitRetaining();
        // The tests depend on these numbers. Persons 2 and 3 share a name, so that name identifies
        // nobody. Movements 1, 2 and 3 belong to persons 1, 4 and 2. Schedules 10 and 11 belong to
        // service 1, and 20 to service 2.
        for (const char *dml :
             {"INSERT INTO LkPersona VALUES (1,'Ana García')",
              "INSERT INTO LkPersona VALUES (2,'Luis Gómez')",
              "INSERT INTO LkPersona VALUES (3,'Luis Gómez')",
              "INSERT INTO LkPersona VALUES (4,'Eva Ruiz')",
              "INSERT INTO LkMovimiento VALUES (1,1)", "INSERT INTO LkMovimiento VALUES (2,4)",
              "INSERT INTO LkMovimiento VALUES (3,2)",
              "INSERT INTO LkPrestacion VALUES (1,'Natación')",
              "INSERT INTO LkPrestacion VALUES (2,'Yoga')",
              "INSERT INTO LkHorario VALUES (10,1,'Lunes')",
              "INSERT INTO LkHorario VALUES (11,1,'Martes')",
              "INSERT INTO LkHorario VALUES (20,2,'Miércoles')",
              "INSERT INTO LkInscripcion VALUES (1,1,10)",
              "INSERT INTO LkInscripcion VALUES (2,2,20)"})
            exec(dml);
        transaction().commitRetaining();
        for (const TDataEntityClass *c :
             {&TLkPersona::classRef(), &TLkMovimiento::classRef(), &TLkMovimientoQ::classRef(),
              &TLkHuerfano::classRef(), &TLkPrestacion::classRef(), &TLkHorario::classRef(),
              &TLkInscripcion::classRef(), &TLkAsistencia::classRef()})
            broker->addClass(*c);
        connectBroker();
    }

    // The cast is unchecked, so T has to be the class registered under the given name. A missing
    // entity is recorded as a failure but does not stop the test, and null is returned.
    template <typename T> T *entity(const QString &clase)
    {
        TDataEntity *e = broker->getEntity(clase, etMain);
        EXPECT_NE(e, nullptr) << clase.toStdString();
        return static_cast<T *>(e);
    }

    // Writes the value; nullopt when it was refused without a message.
    static std::optional<QVariant> type(data::Field *field, const QVariant &value)
    {
        try {
            // Assigning runs the field's validation, which may refuse the value, change the
            // partner field or even empty this one.
            field->setValue(value);
        } catch (const data::Abort &) {
            // Abort is the silent refusal. Any other exception passes through and fails the test.
            return std::nullopt;
        }
        // The field is read back, since it may not hold what was written. A schedule typed without
        // a service is accepted and then emptied, giving an optional that has a value, a null
        // QVariant, and so differs from a refusal.
        return field->value();
    }
};

TEST_F(EntityLookupTest, CodesAndDescriptionsFillEachOtherAndUnknownValuesAreRefused)
{
    auto *mov = entity<TLkMovimiento>("LkMovimiento");
    mov->Open();
    data::Field *code = mov->Query->fieldByName("PERSONA");
    data::Field *name = mov->Query->fieldByName("NOMBREPERSONA");
    TDataEntity *personas = mov->getLData(0)->getEntity(lmChild);
    ASSERT_NE(personas, nullptr);
    personas->Open();
    // Person 2 serves as a marker: the cases search for other persons, and the check at the end
    // shows whether any search moved the shared entity.
    personas->Query->locate("NUMERO", 2);
    const int sort = personas->SortGroup();

    struct Case
    {
        const char *field;
        QVariant value;
        bool accepted;
        QVariant code;
        QVariant name;
    };
    const QVariant none;
    // The last two columns are the code and name expected afterwards, starting from 4 and "Eva
    // Ruiz". A refused value leaves its own field alone and empties the partner: after 99 the code
    // is still 4 and the name is gone, while after "Nadie" the name stays and the code is gone.
    const Case cases[] = {
        {"PERSONA", 1, true, 1, "Ana García"},
        {"NOMBREPERSONA", "Eva Ruiz", true, 4, "Eva Ruiz"},
        {"PERSONA", 99, false, 4, none}, // unknown: the name goes, the number stays
        {"NOMBREPERSONA", "Nadie", false, none, "Eva Ruiz"},
        {"NOMBREPERSONA", "eva ruiz", false, none, "Eva Ruiz"},   // a description matches exactly
        {"NOMBREPERSONA", "Luis Gómez", false, none, "Eva Ruiz"}, // two persons: neither is meant
        {"PERSONA", none, true, none, none},                      // empty: clears its partner
        {"NOMBREPERSONA", "", true, none, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.toString().toStdString());
        // Cancelling drops what the previous case left, so the cases are independent and can be
        // reordered.
        mov->Query->cancel();
        mov->Query->edit();
        // Both fields are filled before each case; otherwise a partner that was cleared would look
        // the same as one never written.
        ASSERT_TRUE(type(code, 4).has_value());
        ASSERT_EQ(name->value(), QVariant("Eva Ruiz"));
        const auto result = type(mov->Query->fieldByName(c.field), c.value);
        EXPECT_EQ(result.has_value(), c.accepted);
        EXPECT_EQ(code->value().toInt(), c.code.toInt());
        // A null converts to 0, so the comparison of numbers alone would not tell an empty code
        // from a code of 0.
        EXPECT_EQ(code->isNull(), c.code.isNull());
        EXPECT_EQ(name->value().toString(), c.name.toString());
        // The searching state must have ended after a refusal too, when validation is left by an
        // exception.
        EXPECT_FALSE(mov->Buscando());
    }
    mov->Query->cancel();
    // The shared persons entity was neither sorted again nor moved.
    EXPECT_EQ(personas->SortGroup(), sort);
    EXPECT_EQ(personas->Query->fieldByName("NUMERO")->asInteger(), 2);
}

TEST_F(EntityLookupTest, ComputedDescriptionsShowOnlyWhileCalculationIsOn)
{
    auto *mov = entity<TLkMovimiento>("LkMovimiento");
    mov->Open();
    data::Field *name = mov->Query->fieldByName("NOMBREPERSONA");
    // A description field leads back to the lookup that fills it.
    EXPECT_EQ(mov->getFieldLookup(name), mov->getLData(0));
    mov->Query->locate("NUMERO", 1);
    EXPECT_EQ(name->displayText(), "");
    {
        // Calculation is on for the life of this object and goes off at the closing brace.
        TLookupCalculation calc(mov);
        EXPECT_EQ(name->displayText(), "Ana García");
        // Only the displayed text is computed. The field's own text stays empty, so showing a name
        // does not store it.
        EXPECT_EQ(name->text(), "");
        // Each row its own name, and the current row is left as it was.
        EXPECT_EQ(mov->Query->rowText(1, name, true), "Eva Ruiz");
        // Row indexes start at 0: row 2 is movement 3, whose person is 2.
        EXPECT_EQ(mov->Query->rowText(2, name, true), "Luis Gómez");
        EXPECT_TRUE(name->isNull());
        // A hidden field gets no computed text even while calculation is on.
        name->setVisible(false);
        EXPECT_EQ(name->displayText(), "");
        name->setVisible(true);
    }
    EXPECT_EQ(name->displayText(), "");
    // LookupChild writes the current record's name into the field.
    mov->Query->locate("NUMERO", 2);
    // Unlike calculation, this stores the name in the field, and it works without putting the
    // query in edit mode. Movement 2 has person 4.
    mov->getLData(0)->LookupChild();
    EXPECT_EQ(name->value(), QVariant("Eva Ruiz"));
}

TEST_F(EntityLookupTest, CalculationNestsAndStaysBalanced)
{
    auto *mov = entity<TLkMovimiento>("LkMovimiento");
    // Requests are counted, not just switched. The count goes 1, 2, 1, 0, so the third step still
    // leaves calculation on. The extra false at 0 does not go below it, or the next true would
    // fail to turn calculation on.
    const struct
    {
        bool set;
        bool on;
    } steps[] = {{true, true},   {true, true}, {false, true}, {false, false},
                 {false, false}, {true, true}, {false, false}};
    for (const auto &s : steps) {
        mov->setCalcularLookups(s.set);
        EXPECT_EQ(mov->CalcularLookups(), s.on);
    }
    try {
        TLookupCalculation calc(mov);
        EXPECT_TRUE(mov->CalcularLookups());
        // Leaving by an exception must undo the request as well, or calculation would stay on for
        // the rest of the entity's life.
        throw data::Abort();
    } catch (const data::Abort &) {
    }
    EXPECT_FALSE(mov->CalcularLookups());
}

TEST_F(EntityLookupTest, TheLookupQueryFollowsQueryOnlyWithAMaster)
{
    auto *plain = entity<TLkMovimiento>("LkMovimiento");
    plain->Open();
    plain->setShowLookups(true);
    EXPECT_FALSE(plain->ShowLookups());
    EXPECT_FALSE(plain->QLookup->isActive());

    auto *mov = entity<TLkMovimientoQ>("LkMovimientoQ");
    mov->Open();
    mov->setShowLookups(true);
    EXPECT_TRUE(mov->ShowLookups());
    ASSERT_TRUE(mov->QLookup->isActive());
    // Movement 3 has person 2. Moving Query is enough for QLookup to fetch the matching name.
    mov->Query->locate("NUMERO", 3);
    data::Field *shown = mov->QLookup->fieldByName("NOMBREPERSONA");
    EXPECT_EQ(shown->value(), QVariant("Luis Gómez"));

    mov->Query->edit();
    // QLookup enters edit mode along with Query, which lets the lookup write the new name and code
    // into it.
    EXPECT_TRUE(mov->QLookup->isEditing());
    ASSERT_TRUE(type(mov->Query->fieldByName("PERSONA"), 4).has_value());
    EXPECT_EQ(shown->value(), QVariant("Eva Ruiz"));
    EXPECT_EQ(mov->QLookup->fieldByName("PERSONA")->value().toInt(), 4); // the code goes there too
    // The refusal empties the shown name, though PERSONA was valid a moment before.
    EXPECT_FALSE(type(mov->Query->fieldByName("PERSONA"), 77).has_value());
    EXPECT_TRUE(shown->isNull());
    mov->Query->cancel();
    // Cancelling Query also undoes what was written into QLookup, so the name of the stored person
    // 2 is back.
    EXPECT_EQ(shown->value(), QVariant("Luis Gómez"));

    mov->setShowLookups(false);
    EXPECT_FALSE(mov->ShowLookups());
    EXPECT_FALSE(mov->QLookup->isActive());

    // With the lookup query closed a code is still checked, and nothing is written into the
    // closed query (nor logged as failing there).
    QStringList logged;
    // The hook holds a reference to the local list, so it has to be removed before the test ends.
    sys::setLogHook([&](const QString &, const QString &Message) { logged << Message; });
    mov->Query->edit();
    EXPECT_EQ(type(mov->Query->fieldByName("PERSONA"), 4), QVariant(4));
    EXPECT_FALSE(type(mov->Query->fieldByName("PERSONA"), 77).has_value());
    mov->Query->cancel();
    sys::setLogHook({});
    EXPECT_TRUE(logged.isEmpty()) << logged.join('|').toStdString();
}

TEST_F(EntityLookupTest, SearchingByADescriptionSearchesByItsCode)
{
    auto *mov = entity<TLkMovimiento>("LkMovimiento");
    mov->Open();
    TDataEntity *personas = mov->getLData(0)->getEntity(lmChild);
    ASSERT_NE(personas, nullptr);
    personas->Open();
    // The name is turned into a person and then into that person's movement: "Eva Ruiz" is person
    // 4, found in movement 2. An exact name is found under either sort group, but "eva" gives
    // nothing under group 0 and person 4 under group 1, where case does not matter either.
    const struct
    {
        const char *name;
        int sortGroup; // of the persons: the partial search only where names may be searched
        int found;     // the movement's number, 0 for none
    } cases[] = {{"Eva Ruiz", 0, 2}, {"eva", 0, 0}, {"eva", 1, 2}, {"Ana", 1, 1}, {"Nadie", 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        personas->setSortGroup(c.sortGroup);
        // Person 3 has no movement, so none of the searches should end there by itself; still
        // being on 3 afterwards means the position was kept.
        personas->Query->locate("NUMERO", 3);
        TFieldMatchList matches, results;
        matches.Add(mov->Query->fieldByName("NOMBREPERSONA"), c.name);
        // The empty value is a slot that Lookup fills with the movement's number when it succeeds.
        results.Add(mov->Query->fieldByName("NUMERO"), QVariant());
        EXPECT_EQ(mov->Lookup(matches, results), c.found != 0);
        if (c.found) {
            EXPECT_EQ(results.getValue(0).toInt(), c.found);
        }
        // The caller's match list is changed in place: the name field is replaced by PERSONA, even
        // when nobody was found.
        EXPECT_EQ(matches.getField(0), mov->Query->fieldByName("PERSONA"));
        EXPECT_EQ(matches.Strings(0), "PERSONA");
        EXPECT_EQ(personas->Query->fieldByName("NUMERO")->asInteger(), 3);
    }
}

TEST_F(EntityLookupTest, ALookupOfAClassTheBrokerLacksIsHiddenAndEmpty)
{
    auto *e = entity<TLkHuerfano>("LkHuerfano");
    data::Field *known = e->Query->fieldByName("CONOCIDA");
    data::Field *unknown = e->Query->fieldByName("DESCONOCIDA");
    ASSERT_NE(e->getLData(0)->getEntity(lmChild), nullptr);
    EXPECT_EQ(known->kind(), FieldKind::Lookup);
    // For a known class the lookup field is wired to the query of the entity the broker supplied.
    EXPECT_EQ(known->lookupDataset(), e->getLData(0)->getEntity(lmChild)->Query);
    EXPECT_TRUE(known->isVisible());
    EXPECT_TRUE(bool(e->Query->fieldByName("NUMERO")->onValidate));

    EXPECT_EQ(e->getLData(1)->getEntity(lmChild), nullptr);
    // The field stops being of the lookup kind and loses its key and result settings, as there is
    // no dataset they could refer to.
    EXPECT_EQ(unknown->kind(), FieldKind::Calculated);
    EXPECT_EQ(unknown->lookupKeyFields(), "");
    EXPECT_EQ(unknown->lookupResultField(), "");
    EXPECT_FALSE(unknown->isVisible());
    // The code is hidden along with its description.
    EXPECT_FALSE(e->Query->fieldByName("PERSONA")->isVisible());
    // Nothing checks the code.
    e->Open();
    e->Query->edit();
    // No person has number 12345, yet it is accepted: without an entity to search there is no
    // validation to refuse it.
    EXPECT_TRUE(type(e->Query->fieldByName("PERSONA"), 12345).has_value());
    e->Query->cancel();
}

TEST_F(EntityLookupTest, ADependentLookupFollowsItsParent)
{
    auto *ins = entity<TLkInscripcion>("LkInscripcion");
    ins->Open();
    // The dependency is exposed by the derived lookup type, so the cast also checks that a related
    // entity creates lookups of that type.
    auto *schedule = dynamic_cast<TRelatedLookup *>(ins->getLData(1));
    ASSERT_NE(schedule, nullptr);
    EXPECT_EQ(schedule->DependsOn(), ins->getLData(0));
    TDataEntity *services = ins->getLData(0)->getEntity(lmChild);
    ASSERT_NE(services, nullptr);
    services->Open();
    // Service 2 is the marker here. The steps pass through services 1 and 2, and neither may move
    // this shared entity.
    services->Query->locate("NUMERO", 2);

    data::Field *service = ins->Query->fieldByName("PRESTACION");
    data::Field *code = ins->Query->fieldByName("HORARIO");
    data::Field *day = ins->Query->fieldByName("DIA");
    // The new record starts with service, schedule and day all empty, as the first step needs.
    ins->Query->append();
    struct Step
    {
        data::Field *field;
        QVariant value;
        bool accepted;
        QVariant service, code;
        const char *day;
    };
    const QVariant none;
    // Each step starts from the result of the one before, so their order matters. With service 1
    // and schedule 11 in place, choosing service 2 empties schedule and day, because 2 has only
    // schedule 20. A refused day empties the schedule but keeps the old day text, as with
    // independent lookups.
    const Step steps[] = {
        {code, 10, true, none, none, ""}, // no service yet: the schedule is emptied
        {service, 1, true, 1, none, ""},
        {code, 20, false, 1, none, ""}, // another service's schedule
        {code, 10, true, 1, 10, "Lunes"},
        {day, "Martes", true, 1, 11, "Martes"},
        {day, "Miércoles", false, 1, none, "Martes"}, // another service's day
        {code, 11, true, 1, 11, "Martes"},
        {service, 2, true, 2, none, ""}, // 11 is not a schedule of service 2
        {code, 20, true, 2, 20, "Miércoles"},
        {service, none, true, none, none, ""},
    };
    // The trace names the field and the typed value, since all steps fail on the same lines.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.field->fieldName().toStdString() + " " + s.value.toString().toStdString());
        EXPECT_EQ(type(s.field, s.value).has_value(), s.accepted);
        EXPECT_EQ(service->value().toInt(), s.service.toInt());
        EXPECT_EQ(code->value().toInt(), s.code.toInt());
        EXPECT_EQ(code->isNull(), s.code.isNull());
        EXPECT_EQ(day->value().toString(), QString::fromUtf8(s.day));
    }
    ins->Query->cancel();
    // The services entity that other lookups share never moved.
    EXPECT_EQ(services->Query->fieldByName("NUMERO")->asInteger(), 2);

    // Shown, each row's day comes from its own service's schedules.
    TLookupCalculation calc(ins);
    ins->Query->first();
    // Row 0 has service 1 and schedule 10, row 1 has service 2 and schedule 20. The day of row 1
    // is found only if the schedules are taken from that row's service and not from the current
    // row's.
    EXPECT_EQ(ins->Query->rowText(0, day, true), "Lunes");
    EXPECT_EQ(ins->Query->rowText(1, day, true), "Miércoles");
}

TEST_F(EntityLookupTest, APlainLookupNeverSharesADependentLookupsInstance)
{
    auto *ins = entity<TLkInscripcion>("LkInscripcion");
    ins->Open();
    ins->Query->edit();
    // Choosing service 1 first ties the dependent schedules to it, so schedule 10 is found there.
    ASSERT_TRUE(type(ins->Query->fieldByName("PRESTACION"), 1).has_value());
    ASSERT_TRUE(type(ins->Query->fieldByName("HORARIO"), 10).has_value());
    TDataEntity *bound = ins->getLData(1)->getEntity(lmChild);
    ASSERT_NE(bound, nullptr);

    auto *any = entity<TLkAsistencia>("LkAsistencia");
    TDataEntity *plain = any->getLData(0)->getEntity(lmChild);
    ASSERT_NE(plain, nullptr);
    // A shared instance would still be limited to the enrolment's service, and the attendance's
    // result would depend on what was typed in the other entity.
    EXPECT_NE(plain, bound);
    // Without a service the schedules' statement names none: the bound service's rows are not seen.
    any->Open();
    any->Query->edit();
    // Schedule 10 exists and was accepted above under service 1. It is refused here because this
    // instance has no service and therefore no rows.
    EXPECT_FALSE(type(any->Query->fieldByName("HORARIO"), 10).has_value());
    any->Query->cancel();
    ins->Query->cancel();
}

} // namespace

#include "EntityLookupTest.moc"

/*
 * Checks what a person's record works out and enforces: age and full name from static functions,
 * numbering on storing, messages on bad fields, and the fate of the movements when a person is
 * deleted. Ages depend on today, so the entity tests that need it replace today's date before
 * opening the entity, and the fixture's teardown puts it back. Results are read both from the
 * entity's query and by separate SQL, which shows what was really stored.
 */
#include "platform/data/Dataset.h"
#include "tests/personas/PersonasFixture.h"

using namespace tolvana;

namespace {

class PersonaTest : public test::PersonasFixture
{
};

} // namespace

TEST(PersonaEdad, WholeYearsMonthsAndDays)
{
    const QDate hoy(2024, 3, 15);
    struct Case
    {
        QDate nacimiento;
        QString edad;
    };
    // Only the largest non-zero unit is told, in whole units. Born on 16 March 2023, one day is
    // missing for the year, so it says 11 months; from 16 February 2024, a leap year, 13 + 15 = 28
    // days. Today, a future date and a null date all give an empty text.
    const Case cases[] = {
        {QDate(2023, 3, 15), "1 Año"},
        {QDate(2023, 3, 16), "11 Meses"},
        {QDate(1990, 3, 15), "34 Años"},
        {QDate(1990, 3, 16), "33 Años"},
        {QDate(2024, 2, 15), "1 Mes"},
        {QDate(2024, 2, 16), "28 Días"},
        {QDate(2023, 12, 20), "2 Meses"},
        {QDate(2024, 3, 14), "1 Día"},
        {QDate(2024, 3, 1), "14 Días"},
        {QDate(2024, 3, 15), ""},
        {QDate(2024, 3, 16), ""},
        {QDate(), ""},
        // Across the year boundary and from the end of a longer month.
        {QDate(2023, 12, 31), "2 Meses"},
        {QDate(2024, 1, 31), "1 Mes"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TEntidadPersona::edad(c.nacimiento, hoy), c.edad)
            << c.nacimiento.toString(Qt::ISODate).toStdString();
    // A month ending on a shorter month's last day counts as complete.
    EXPECT_EQ(TEntidadPersona::edad(QDate(2024, 1, 31), QDate(2024, 2, 29)), "1 Mes");
}

TEST(PersonaNombreCompleto, EitherPartOrBoth)
{
    struct Case
    {
        QString apellido, nombre, completo;
    };
    // The comma appears only when both parts are present.
    for (const Case &c : {Case{"García", "Ana", "García, Ana"}, Case{"García", "", "García"},
                          Case{"", "Ana", "Ana"}, Case{"", "", ""}})
        EXPECT_EQ(TEntidadPersona::nombreCompleto(c.apellido, c.nombre), c.completo);
}

TEST_F(PersonaTest, ANewPersonIsNumberedWhenStoredAndShowsItsNameAndAge)
{
    // Fixes today, so the birth date set below is exactly one year back.
    TEntidadPersona::setHoy([] { return QDate(2024, 3, 15); });
    auto *p = entity<TEntidadPersona>();
    p->Open();
    data::Query &q = *p->Query;
    q.append();
    // A new row holds 0 until it is posted; the number is assigned on storing.
    EXPECT_EQ(q.fieldByName("numero")->asInteger(), 0);
    q.fieldByName("dni")->setValue(20123456);
    q.fieldByName("apellido")->setValue("Pérez");
    q.fieldByName("nacimiento")->setValue(QDateTime(QDate(2023, 3, 15), QTime()));
    q.post();
    EXPECT_FALSE(p->lastChangeFailed()) << p->lastChangeError().toStdString();
    const int numero = scalar("SELECT numero FROM Persona WHERE dni = 20123456").toInt();
    EXPECT_GT(numero, 0);
    // A step of 0 reads the generator without advancing it, so this compares the stored number
    // with the last one handed out.
    EXPECT_EQ(scalar("SELECT GEN_ID(scPersona, 0) FROM RDB$DATABASE").toInt(), numero);
    EXPECT_EQ(q.fieldByName("NombreCompleto")->asString(), "Pérez");
    EXPECT_EQ(q.fieldByName("Edad")->asString(), "1 Año");

    // Clearing the birth date clears the age.
    q.edit();
    q.fieldByName("nacimiento")->clear();
    q.post();
    EXPECT_TRUE(q.fieldByName("Edad")->asString().isEmpty());
    broker->releaseEntity(p);
}

TEST_F(PersonaTest, FieldChecksAndTheirMessages)
{
    TEntidadPersona::setHoy([] { return QDate(2024, 3, 15); });
    auto *p = entity<TEntidadPersona>();
    p->Open();
    data::Query &q = *p->Query;
    q.append();
    data::Field *dni = q.fieldByName("dni");
    // Unlike the movements' amounts, a bad value here raises nothing. Repeating the error on the
    // same field keeps a single entry, and the valid 7 below removes it.
    for (int bad : {0, -5}) {
        dni->setValue(bad);
        ASSERT_EQ(p->InvalidCount(), 1) << bad;
        EXPECT_EQ(p->GetInvalidMessage(0), "D.N.I. debe ser mayor que 0");
    }
    dni->setValue(7);
    EXPECT_EQ(p->InvalidCount(), 0);

    // More than 90 calendar years back tells so and keeps the date; 90 says nothing.
    struct Case
    {
        QDate nacimiento;
        bool told;
    };
    // The rule subtracts calendar years: 2024 - 1934 = 90 is silent and 2024 - 1933 = 91 is told,
    // although both persons are 90 whole years old on the fixed date.
    for (const Case &c : {Case{QDate(1934, 1, 1), false}, Case{QDate(1933, 12, 31), true}}) {
        // Messages pile up across cases unless cleared.
        questions.clear();
        q.fieldByName("nacimiento")->setValue(QDateTime(c.nacimiento, QTime()));
        EXPECT_EQ(questions,
                  c.told ? QStringList{"La persona tiene más de 90 años"} : QStringList{});
        EXPECT_EQ(q.fieldByName("nacimiento")->asDate(), c.nacimiento);
    }
    // The row served only to try the fields and is dropped unstored.
    q.cancel();
    broker->releaseEntity(p);
}

TEST_F(PersonaTest, DeletingAPersonKeepsItsMovementsWithoutOwnerInOneTransaction)
{
    persona(1, "García", "Ana");
    persona(2, "López", "Juan");
    movimiento(1, 100.0, 100.0, 0.0);
    movimiento(1, 0.0, 0.0, 50.0);
    movimiento(2, 0.0, 0.0, 10.0);
    transaction().commitRetaining();

    auto *p = entity<TEntidadPersona>();
    p->Open();
    // The deletion acts on the current row, so a failed search must stop the test here.
    ASSERT_TRUE(p->Query->locate("numero", 1));
    p->Query->deleteRecord();
    EXPECT_FALSE(p->lastChangeFailed()) << p->lastChangeError().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Persona WHERE numero = 1").toInt(), 0);
    // Both movements survive under person 0, and those of person 2 are untouched.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MovimientoCuenta WHERE persona = 0").toInt(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MovimientoCuenta WHERE persona = 2").toInt(), 1);

    // A cascade that fails leaves the person and the movements as they were.
    exec("CREATE EXCEPTION exBloqueo 'bloqueado'");
    // The exception is committed before the trigger that refers to it is created.
    transaction().commitRetaining();
    // Deleting a person updates its movements, so refusing every update on that table makes the
    // cascade fail.
    exec("CREATE TRIGGER trBloqueo FOR MovimientoCuenta BEFORE UPDATE AS BEGIN "
         "EXCEPTION exBloqueo; END");
    transaction().commitRetaining();
    ASSERT_TRUE(p->Query->locate("numero", 2));
    p->Query->deleteRecord();
    EXPECT_TRUE(p->lastChangeFailed());
    // Person and movement are both still there: the deletion was undone together with the failed
    // update.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Persona WHERE numero = 2").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MovimientoCuenta WHERE persona = 2").toInt(), 1);
    broker->releaseEntity(p);
}

/*
 * Checks the weekly schedules of a service, and the service rows that own them, through their
 * entities and against the database. SetUp commits two services with three slots. Most tests then
 * open the service entity, locate a service and take its schedules as a child that follows the
 * located row, so the order open, locate, child matters. Changes go through the dataset, and the
 * outcome is read back with SQL as well as from the fields. Where the time of day matters the
 * clock is replaced, and refusals are read from the fixture's list of questions.
 */
#include "platform/data/Dataset.h"
#include "tests/prestaciones/PrestacionesFixture.h"

using namespace tolvana;

namespace {

class HorarioTest : public test::PrestacionesFixture
{
protected:
    void SetUp() override
    {
        PrestacionesFixture::SetUp();
        prestacion(1, "Natación", 100.0);
        prestacion(2, "Yoga", 80.0);
        // Days count from 1 for Sunday, so 2 is Monday and 4 is Wednesday. The second service has
        // a Monday slot of its own, which shows whether a change to the first one leaks into it.
        horario(1, 2, QTime(10, 0), QTime(11, 0));
        horario(1, 4, QTime(18, 30), QTime(19, 30));
        horario(2, 2, QTime(9, 0), QTime(10, 0));
        transaction().commitRetaining();
    }
};

} // namespace

TEST(HorarioDias, LongNamesStartOnSunday)
{
    // The index is the day number. The empty names at both ends stand for 0 and 8, just outside
    // the week, which must give an empty text.
    const QStringList names{"",       "domingo", "lunes",  "martes", "miércoles",
                            "jueves", "viernes", "sábado", ""};
    for (int dia = 0; dia <= 8; ++dia)
        EXPECT_EQ(TEntidadHorarioPrestacion::nombreDia(dia), names[dia]) << dia;
    // Qt numbers Monday 1 and Sunday 7, so Sunday and Saturday are the days where a missing or
    // wrong conversion shows up.
    EXPECT_EQ(TEntidadHorarioPrestacion::diaSemana(QDate(2024, 3, 10)), 1); // a Sunday
    EXPECT_EQ(TEntidadHorarioPrestacion::diaSemana(QDate(2024, 3, 16)), 7); // a Saturday
}

TEST_F(HorarioTest, ANewScheduleStartsOnTheNearestWholeHourOfToday)
{
    struct Case
    {
        QDateTime ahora;
        QDateTime inicio;
    };
    const QDate miercoles(2024, 3, 13);
    // An exact half hour goes to the even hour: 10:30 gives 10:00 but 11:30 gives 12:00. One
    // second past the half, 10:30:01, already gives 11:00.
    const Case cases[] = {
        {db::wallClock(miercoles, QTime(10, 40)), db::wallClock(miercoles, QTime(11, 0))},
        {db::wallClock(miercoles, QTime(10, 30)), db::wallClock(miercoles, QTime(10, 0))},
        {db::wallClock(miercoles, QTime(11, 30)), db::wallClock(miercoles, QTime(12, 0))},
        {db::wallClock(miercoles, QTime(10, 30, 1)), db::wallClock(miercoles, QTime(11, 0))},
        {db::wallClock(miercoles, QTime(0, 10)), db::wallClock(miercoles, QTime(0, 0))},
        // From 23:30 on, the next day's midnight; the day of the week stays today's.
        {db::wallClock(miercoles, QTime(23, 40)), db::wallClock(miercoles.addDays(1))},
    };
    auto *p = entity<TEntidadPrestacion>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *h = hijo<TEntidadHorarioPrestacion>(p);
    for (const Case &c : cases) {
        // The clock is set before append(), because the new row takes its default values at that
        // moment.
        prestaciones::setAhora([&c] { return c.ahora; });
        h->Query->append();
        const std::string at = c.ahora.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(h->Query->fieldByName("prestacion")->asInteger(), 1) << at;
        // Day 4, Wednesday, holds for every case, even 23:40, whose start falls on Thursday's
        // midnight.
        EXPECT_EQ(h->Query->fieldByName("diasemana")->asInteger(), 4) << at;
        EXPECT_EQ(db::wallClockOf(h->Query->fieldByName("inicio")->value()), c.inicio) << at;
        // The proposed end is one hour, 3600 seconds, after the start.
        EXPECT_EQ(db::wallClockOf(h->Query->fieldByName("fin")->value()), c.inicio.addSecs(3600))
            << at;
        // Nothing is stored, so each case starts again from the same rows.
        h->Query->cancel();
    }
    broker->releaseEntity(p);
}

TEST_F(HorarioTest, ASlotIsRefusedWhenTakenOrWhenItEndsBeforeItStarts)
{
    const QString taken = "La prestación ya tiene un horario ese día a esa hora";
    const QString early = "La hora de fin debe ser posterior a la hora de inicio";
    struct Case
    {
        int dia;
        QTime inicio, fin;
        // An empty text means the slot must be accepted. Only the same day and start count as
        // taken: 10:30 to 11:30 on day 2 overlaps the stored 10:00 to 11:00 and still goes in. An
        // end equal to the start is refused.
        QString refusal;
    };
    // Made on another day than the stored rows: a slot is its day and time of day.
    const Case cases[] = {
        {2, QTime(10, 0), QTime(12, 0), taken},     {4, QTime(18, 30), QTime(20, 0), taken},
        {2, QTime(9, 0), QTime(9, 0), early},       {2, QTime(9, 0), QTime(8, 0), early},
        {3, QTime(10, 0), QTime(11, 0), QString()}, {2, QTime(10, 30), QTime(11, 30), QString()},
    };
    prestaciones::setAhora([] { return db::wallClock(QDate(2024, 5, 20), QTime(8, 0)); });
    auto *p = entity<TEntidadPrestacion>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *h = hijo<TEntidadHorarioPrestacion>(p);
    for (const Case &c : cases) {
        const QString what = QString("%1 %2").arg(c.dia).arg(c.inicio.toString());
        questions.clear();
        // The count is taken anew for each case, since accepted slots stay in the table.
        const int before = scalar("SELECT COUNT(*) FROM HorarioPrestacion").toInt();
        h->Query->append();
        const QDate hoy(2024, 5, 20);
        h->Query->fieldByName("diasemana")->setValue(c.dia);
        h->Query->fieldByName("inicio")->setValue(db::wallClock(hoy, c.inicio));
        h->Query->fieldByName("fin")->setValue(db::wallClock(hoy, c.fin));
        post(*h->Query);
        const int after = scalar("SELECT COUNT(*) FROM HorarioPrestacion").toInt();
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(questions, QStringList()) << what.toStdString();
            EXPECT_EQ(after, before + 1) << what.toStdString();
        } else {
            EXPECT_EQ(questions, QStringList{c.refusal}) << what.toStdString();
            EXPECT_EQ(after, before) << what.toStdString();
            // A refused row stays open in Insert with what was typed, so it has to be cancelled
            // before the next append.
            EXPECT_EQ(h->Query->state(), data::DatasetState::Insert) << what.toStdString();
            h->Query->cancel();
        }
    }
    broker->releaseEntity(p);
}

TEST_F(HorarioTest, AStoredSlotKeepsItsDayAndStartAndChangesItsEnd)
{
    auto *p = entity<TEntidadPrestacion>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *h = hijo<TEntidadHorarioPrestacion>(p);
    ASSERT_TRUE(h->Query->locate("diasemana", 2));
    EXPECT_EQ(h->Query->fieldByName("Dia")->asString(), "lunes");
    EXPECT_EQ(h->Query->fieldByName("HoraInicio")->asString(), "10:00");
    EXPECT_EQ(h->Query->fieldByName("HoraFin")->asString(), "11:00");
    h->Query->edit();
    // Day and start identify the slot, so they are locked once the row is stored; the end remains
    // free.
    EXPECT_FALSE(h->Query->fieldByName("diasemana")->canModify());
    EXPECT_FALSE(h->Query->fieldByName("inicio")->canModify());
    EXPECT_TRUE(h->Query->fieldByName("fin")->canModify());
    h->Query->fieldByName("fin")->setValue(db::wallClock(QDate(2024, 3, 1), QTime(11, 45)));
    post(*h->Query);
    EXPECT_FALSE(h->lastChangeFailed()) << h->lastChangeError().toStdString();
    EXPECT_EQ(db::wallClockOf(scalar("SELECT fin FROM HorarioPrestacion WHERE prestacion = 1 AND "
                                     "diasemana = 2")),
              db::wallClock(QDate(2024, 3, 1), QTime(11, 45)));
    // The text of the hour follows the new end after the post, without reopening the dataset.
    EXPECT_EQ(h->Query->fieldByName("HoraFin")->asString(), "11:45");
    // A new row's key is the user's to choose.
    h->Query->append();
    EXPECT_TRUE(h->Query->fieldByName("diasemana")->canModify());
    EXPECT_TRUE(h->Query->fieldByName("inicio")->canModify());
    h->Query->cancel();
    broker->releaseEntity(p);
}

TEST_F(HorarioTest, DeletingAServiceTakesItsSchedulesAndEnrolmentsInOneTransaction)
{
    persona(1, "García", "Ana");
    // Ana is enrolled in both services, so a delete that went by person instead of by service
    // would show in the counts for service 2.
    inscripcion(1, 1, QDate(2024, 1, 1), QDate(), 100.0);
    inscripcion(1, 2, QDate(2024, 1, 1), QDate(), 80.0);
    transaction().commitRetaining();
    auto *p = entity<TEntidadPrestacion>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    p->Query->deleteRecord();
    EXPECT_FALSE(p->lastChangeFailed()) << p->lastChangeError().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Prestacion WHERE numero = 1").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM HorarioPrestacion WHERE prestacion = 1").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Inscripcion WHERE prestacion = 1").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM HorarioPrestacion WHERE prestacion = 2").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Inscripcion WHERE prestacion = 2").toInt(), 1);

    // When the service row cannot go, its schedules and enrolments stay too.
    exec("CREATE EXCEPTION exBloqueo 'bloqueado'");
    // The exception is committed first because the trigger created next refers to it by name.
    transaction().commitRetaining();
    exec("CREATE TRIGGER trBloqueo FOR Prestacion BEFORE DELETE AS BEGIN EXCEPTION exBloqueo; END");
    transaction().commitRetaining();
    ASSERT_TRUE(p->Query->locate("numero", 2));
    p->Query->deleteRecord();
    EXPECT_TRUE(p->lastChangeFailed());
    // The trigger stops the delete of the service row itself. Had its schedules or enrolments been
    // removed before that and not rolled back, these counts would be 0.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM HorarioPrestacion WHERE prestacion = 2").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Inscripcion WHERE prestacion = 2").toInt(), 1);
    broker->releaseEntity(p);
}

TEST_F(HorarioTest, AServiceShowsItsInstructorsNameOrNoneAndANewOneIsNumberedWhenStored)
{
    persona(7, "Pérez", "Luis");
    exec("UPDATE Prestacion SET instructor = 7 WHERE numero = 1");
    // Services 1 and 2 were inserted with fixed numbers, so the sequence is moved up to them; the
    // new service is then expected to get 3.
    exec("ALTER SEQUENCE scPrestacion RESTART WITH 2");
    transaction().commitRetaining();
    auto *p = entity<TEntidadPrestacion>();
    // Lookups are switched on before opening, as the instructor's name is read from QLookup and
    // not from the service's own query.
    p->setShowLookups(true);
    p->Open();
    for (const auto &[numero, nombre] : {std::pair{1, "Pérez, Luis"}, std::pair{2, ""}}) {
        ASSERT_TRUE(p->Query->locate("numero", numero));
        EXPECT_EQ(p->QLookup->fieldByName("NombreInstructor")->asString(), nombre) << numero;
    }
    data::Query &q = *p->Query;
    q.append();
    // No number is set: it is given when the row is stored, and the name lookup must then stand on
    // the new row.
    q.fieldByName("nombre")->setValue("Pilates");
    q.fieldByName("precio")->setValue(80.0);
    q.fieldByName("instructor")->setValue(7);
    post(q);
    ASSERT_FALSE(p->lastChangeFailed()) << p->lastChangeError().toStdString();
    EXPECT_EQ(scalar("SELECT numero FROM Prestacion WHERE nombre = 'Pilates'").toInt(), 3);
    EXPECT_EQ(p->QLookup->fieldByName("NombreInstructor")->asString(), "Pérez, Luis");
    broker->releaseEntity(p);
}

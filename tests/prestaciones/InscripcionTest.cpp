/*
 * These tests drive enrolments, services and persons through their entity classes and check the
 * outcome both in the messages gathered in questions and in the rows read back with plain SQL. A
 * fixture commits two persons and two services, and the tests add enrolments on top and commit
 * them before opening an entity. Most tests reach the enrolments as the child of a persons entity,
 * so the parent's current row decides whose enrolments are seen. Edits go through the child's
 * Query, where some rules act as a field is set and others only when the row is posted.
 */
#include "entity/EntityLookup.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "tests/prestaciones/PrestacionesFixture.h"

using namespace tolvana;

namespace {

// Compared with the gathered messages as whole strings, so a change of wording or punctuation in
// the program fails the tests that expect a refusal.
const QString kYaExiste =
    "La persona ya tiene una inscripción vigente a la prestación seleccionada";
const QString kFinAntes =
    "La fecha de fin de vigencia de la inscripción, debe ser mayor a la fecha de inscripción";

class InscripcionTest : public test::PrestacionesFixture
{
protected:
    void SetUp() override
    {
        PrestacionesFixture::SetUp();
        // The names and prices are relied on further down: "García, Ana" is an expected display
        // text, and 100/40 and 80/30 are the values a new enrolment must copy.
        persona(1, "García", "Ana");
        persona(2, "López", "Juan");
        prestacion(1, "Natación", 100.0, 40.0);
        prestacion(2, "Yoga", 80.0, 30.0);
        transaction().commitRetaining();
    }
    // The enrolments of person 1, as its window shows them.
    TEntidadInscripcion *deAna()
    {
        // Kept in a member because the child depends on it after this method returns: moving
        // persons to another row changes what the child reports, as the monthly fee test does. It
        // must stand on person 1 before the child is requested.
        persons = entity<TEntidadPersona>();
        persons->Open();
        EXPECT_TRUE(persons->Query->locate("numero", 1));
        return hijo<TEntidadInscripcion>(persons);
    }
    void TearDown() override
    {
        // Null in tests that never called deAna. The release goes through broker, so it comes
        // before the base class tears down.
        if (persons)
            broker->releaseEntity(persons);
        PrestacionesFixture::TearDown();
    }
    QVariant precio(int Persona, int Prestacion, QDate Desde)
    {
        // Price and percentage come back as one text in whole hundredths, so 120.0 and 40.0 read
        // "12000/4000". Rounding keeps single-precision noise, such as that of 33.33, out of the
        // comparison. A null price makes the whole SQL concatenation null, which matches no
        // expected text.
        return scalar(QString("SELECT CAST(ROUND(precio * 100, 0) AS INTEGER) || '/' || "
                              "CAST(ROUND(porcentaje * 100, 0) AS INTEGER) FROM Inscripcion "
                              "WHERE persona = %1 AND prestacion = %2 AND desde = '%3'")
                          .arg(Persona)
                          .arg(Prestacion)
                          .arg(Desde.toString(Qt::ISODate)));
    }
    TEntidadPersona *persons = nullptr;
};

} // namespace

// Periods are half-open: the end day is free for the next enrolment. One may start on 1 March when
// another ends that day, or end on 1 June when another starts then, but one day more on either
// side is refused.
TEST_F(InscripcionTest, PeriodsOfOnePersonInOneServiceNeverOverlap)
{
    // Ended from 1 January to 1 March, open from 1 June.
    inscripcion(1, 1, QDate(2024, 1, 1), QDate(2024, 3, 1), 100.0);
    // An invalid QDate stands for no end, so this period occupies every day from 1 June onwards.
    inscripcion(1, 1, QDate(2024, 6, 1), QDate(), 100.0);
    transaction().commitRetaining();
    struct Case
    {
        int prestacion;
        QDate desde, hasta;
        bool refused;
    };
    const Case cases[] = {
        {1, QDate(2023, 6, 1), QDate(2023, 12, 1), false}, // before both
        {1, QDate(2024, 3, 1), QDate(2024, 5, 1), false},  // from the day the first ended
        {1, QDate(2024, 2, 15), QDate(2024, 4, 1), true},  // inside the first
        {1, QDate(2023, 12, 1), QDate(2024, 1, 2), true},  // starts before, ends inside
        {1, QDate(2024, 5, 1), QDate(2024, 6, 1), false},  // ends when the open one starts
        {1, QDate(2024, 5, 2), QDate(2024, 6, 2), true},   // runs into the open one
        {1, QDate(2024, 5, 10), QDate(), true},            // open, before the open one
        {1, QDate(2024, 7, 1), QDate(2024, 8, 1), true},   // inside the open one
        {2, QDate(2024, 7, 1), QDate(), false},            // another service
    };
    auto *i = deAna();
    for (const Case &c : cases) {
        const std::string what = c.desde.toString(Qt::ISODate).toStdString() + " " +
                                 c.hasta.toString(Qt::ISODate).toStdString();
        // Cleared per case so the comparison below sees only the messages this enrolment caused.
        questions.clear();
        i->Query->append();
        i->Query->fieldByName("prestacion")->setValue(c.prestacion);
        i->Query->fieldByName("desde")->setValue(db::wallClock(c.desde));
        // An open period leaves the field untouched instead of writing a null into it; on a stored
        // row, writing a null is itself refused, as the edits below show.
        if (c.hasta.isValid())
            i->Query->fieldByName("hasta")->setValue(db::wallClock(c.hasta));
        post(*i->Query);
        EXPECT_EQ(questions, c.refused ? QStringList{kYaExiste} : QStringList()) << what;
        // COALESCE tells two outcomes apart: a stored row without an end gives 3000-01-01, while
        // no row at all gives an invalid variant.
        const QVariant stored =
            scalar(QString("SELECT COALESCE(CAST(hasta AS DATE), DATE '3000-01-01') FROM "
                           "Inscripcion WHERE persona = 1 AND prestacion = %1 AND desde = '%2'")
                       .arg(c.prestacion)
                       .arg(c.desde.toString(Qt::ISODate)));
        if (c.refused) {
            EXPECT_FALSE(stored.isValid()) << what;
            // The refused row is still pending in the dataset, so it is dropped before the next
            // case appends.
            i->Query->cancel();
        } else {
            // The end date typed with the new enrolment is stored with it.
            EXPECT_EQ(stored.toDate(), c.hasta.isValid() ? c.hasta : QDate(3000, 1, 1)) << what;
            // Undone, so each case meets the same two periods.
            exec(QString("DELETE FROM Inscripcion WHERE persona = 1 AND prestacion = %1 AND "
                         "desde = '%2'")
                     .arg(c.prestacion)
                     .arg(c.desde.toString(Qt::ISODate)));
            transaction().commitRetaining();
        }
    }

    // Edits are held to the same rule; a row is not compared with itself.
    ASSERT_TRUE(i->Query->locate("desde", db::wallClock(QDate(2024, 1, 1))));
    // Reopened, it would run into the open one: a cleared end is refused before that.
    struct Edit
    {
        QDate hasta;
        QString refusal;
    };
    // The row starts on 1 January. An end of 1 July passes the open period's start of 1 June and
    // overlaps; a null end is stopped by the end-date rule; 1 May leaves a gap and is accepted.
    for (const Edit &e : {Edit{QDate(2024, 7, 1), kYaExiste}, Edit{QDate(), kFinAntes},
                          Edit{QDate(2024, 5, 1), QString()}}) {
        questions.clear();
        i->Query->edit();
        // The end-date rule acts inside setValue and leaves it with data::Abort, which skips the
        // post. The overlap rule is reached only at the post.
        try {
            i->Query->fieldByName("hasta")->setValue(
                e.hasta.isValid() ? QVariant(db::wallClock(e.hasta)) : QVariant());
            post(*i->Query);
        } catch (const data::Abort &) {
        }
        EXPECT_EQ(questions, e.refusal.isEmpty() ? QStringList() : QStringList{e.refusal})
            << e.hasta.toString(Qt::ISODate).toStdString();
        if (!e.refusal.isEmpty())
            i->Query->cancel();
    }
    // Only the last edit may have reached the table, the two refused ones having been cancelled.
    EXPECT_EQ(db::wallClockOf(scalar("SELECT hasta FROM Inscripcion WHERE persona = 1 AND "
                                     "prestacion = 1 AND desde = '2024-01-01'")),
              db::wallClock(QDate(2024, 5, 1)));
}

// The end must be strictly later than the start: with a start on 10 March, an end on 9 or 10 March
// is refused and 11 March is the first one accepted.
TEST_F(InscripcionTest, AnEndDateMustFollowTheStartAndCannotBeCleared)
{
    inscripcion(1, 1, QDate(2024, 3, 10), QDate(2024, 4, 10), 100.0);
    transaction().commitRetaining();
    auto *i = deAna();
    struct Case
    {
        QDate hasta;
        bool refused;
    };
    // A single edit serves all four cases, because a refusal while setting the field leaves the
    // dataset in edit state.
    i->Query->edit();
    for (const Case &c : {Case{QDate(2024, 3, 9), true}, Case{QDate(2024, 3, 10), true},
                          Case{QDate(2024, 3, 11), false}, Case{QDate(), true}}) {
        questions.clear();
        const QVariant value = c.hasta.isValid() ? QVariant(db::wallClock(c.hasta)) : QVariant();
        data::Field *hasta = i->Query->fieldByName("hasta");
        // Read anew in each case, since the accepted 11 March becomes the value that the refused
        // null must leave in place.
        const QVariant before = hasta->value();
        try {
            hasta->setValue(value);
        } catch (const data::Abort &) {
        }
        EXPECT_EQ(questions, c.refused ? QStringList{kFinAntes} : QStringList())
            << c.hasta.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(hasta->value(), c.refused ? before : value);
    }
    // What gets stored is 11 March, the last accepted value, and not the null tried after it.
    post(*i->Query);
    EXPECT_EQ(db::wallClockOf(scalar("SELECT hasta FROM Inscripcion WHERE persona = 1")),
              db::wallClock(QDate(2024, 3, 11)));

    // A start moved past the end is refused when the enrolment is stored.
    i->Query->edit();
    // The end goes to 10 April first, so that the start of 20 April is what breaks the order.
    i->Query->fieldByName("hasta")->setValue(db::wallClock(QDate(2024, 4, 10)));
    i->Query->fieldByName("desde")->setValue(db::wallClock(QDate(2024, 4, 20)));
    // Cleared after both fields are set, so the message checked next comes from the post alone.
    questions.clear();
    post(*i->Query);
    EXPECT_EQ(questions, QStringList{kFinAntes});
    i->Query->cancel();
    EXPECT_EQ(db::wallClockOf(scalar("SELECT desde FROM Inscripcion WHERE persona = 1")),
              db::wallClock(QDate(2024, 3, 10)));
}

TEST_F(InscripcionTest, ANewEnrolmentTakesTheChosenServicesPriceAndAStoredOneKeepsItsService)
{
    // A fixed clock makes the default start predictable: the new row must begin at 9:15 on 10
    // March, time of day included.
    prestaciones::setAhora([] { return db::wallClock(QDate(2024, 3, 10), QTime(9, 15)); });
    auto *i = deAna();
    i->Query->append();
    EXPECT_EQ(i->Query->fieldByName("persona")->asInteger(), 1);
    EXPECT_EQ(db::wallClockOf(i->Query->fieldByName("desde")->value()),
              db::wallClock(QDate(2024, 3, 10), QTime(9, 15)));
    // The service is chosen twice on the same unsaved row. The second choice must replace the
    // 100/40 copied from the first with 80/30, and the second is what gets posted.
    for (const auto &[servicio, precio, porcentaje] :
         {std::tuple{1, 100.0, 40.0}, std::tuple{2, 80.0, 30.0}}) {
        i->Query->fieldByName("prestacion")->setValue(servicio);
        EXPECT_EQ(i->Query->fieldByName("precio")->asFloat(), precio) << servicio;
        EXPECT_EQ(i->Query->fieldByName("porcentaje")->asFloat(), porcentaje) << servicio;
    }
    post(*i->Query);
    EXPECT_FALSE(i->lastChangeFailed()) << i->lastChangeError().toStdString();
    EXPECT_EQ(scalar("SELECT precio FROM Inscripcion WHERE persona = 1 AND prestacion = 2").toInt(),
              80);
    i->Query->edit();
    // Once stored, the service is locked while the price stays editable, so an enrolment can carry
    // a price different from its service's.
    EXPECT_FALSE(i->Query->fieldByName("prestacion")->canModify());
    EXPECT_TRUE(i->Query->fieldByName("precio")->canModify());
    i->Query->cancel();
}

TEST_F(InscripcionTest, AServicesNewPriceReachesItsCurrentEnrolmentsAtTheOldPrice)
{
    // A service without a price, to check that a null old price matches enrolments whose price is
    // null too.
    prestacion(3, "Pilates", QVariant(), 40.0);
    prestacion(4, "Spinning", 33.33, 40.0);
    inscripcion(1, 1, hoy(-30), QDate(), 100.0, 40.0);      // current at the old price
    inscripcion(2, 1, hoy(-30), hoy(10), 100.0, 40.0);      // ends later: current
    inscripcion(1, 1, hoy(-90), hoy(-60), 100.0, 40.0);     // ended
    inscripcion(2, 1, hoy(-90), hoy(), 100.0, 40.0);        // ends today: not current
    inscripcion(2, 1, hoy(-200), hoy(-100), 90.0, 40.0);    // ended, a price of its own
    inscripcion(1, 2, hoy(-30), QDate(), 100.0, 40.0);      // another service
    inscripcion(2, 1, hoy(-300), hoy(-250), 90.0, 40.0);    // ended
    inscripcion(1, 3, hoy(-30), QDate(), QVariant(), 40.0); // no price, like its service
    inscripcion(1, 4, hoy(-30), QDate(), 33.33, 40.0);      // the single-precision residue
    transaction().commitRetaining();
    exec("INSERT INTO Inscripcion (persona, prestacion, desde, precio, porcentaje) VALUES "
         "(1, 1, CURRENT_DATE - 5, 90, 30)"); // current, a price and percentage of its own
    transaction().commitRetaining();

    auto *p = entity<TEntidadPrestacion>();
    p->Open();
    // An ASSERT inside the lambda leaves only the lambda, so after a failed change the test still
    // runs on to the comparisons.
    auto change = [&](int Numero, const char *Field, const QVariant &Value) {
        ASSERT_TRUE(p->Query->locate("numero", Numero));
        p->Query->edit();
        p->Query->fieldByName(Field)->setValue(Value);
        p->Query->post();
        ASSERT_FALSE(p->lastChangeFailed()) << p->lastChangeError().toStdString();
    };
    change(1, "precio", 120.0);
    change(3, "precio", 50.0);
    // 33.33 has no exact binary form, and its single-precision and double values differ. An exact
    // comparison of old prices could miss the enrolment, which is expected to move to 35.00.
    change(4, "precio", 35.0);
    struct Row
    {
        int persona, prestacion;
        QDate desde;
        QString precioPorcentaje;
    };
    // Service 1 went from 100 to 120. The open row and the one ending in ten days follow; the
    // ended rows, the one ending today, the one priced at 90 and the row of service 2 at the same
    // 100 keep theirs.
    const Row prices[] = {
        {1, 1, hoy(-30), "12000/4000"}, {2, 1, hoy(-30), "12000/4000"},
        {1, 1, hoy(-90), "10000/4000"}, {2, 1, hoy(-90), "10000/4000"},
        {2, 1, hoy(-200), "9000/4000"}, {1, 2, hoy(-30), "10000/4000"},
        {1, 1, hoy(-5), "9000/3000"},   {1, 3, hoy(-30), "5000/4000"},
        {1, 4, hoy(-30), "3500/4000"},
    };
    for (const Row &r : prices)
        EXPECT_EQ(precio(r.persona, r.prestacion, r.desde).toString(), r.precioPorcentaje)
            << r.persona << " " << r.prestacion << " "
            << r.desde.toString(Qt::ISODate).toStdString();

    // A percentage-only change moves the percentages that matched and leaves every price alone.
    change(1, "porcentaje", 50.0);
    // Price and percentage are matched separately. The rows at 40 go to 50 with their 120.00
    // intact, and the current row at 30 keeps its own percentage.
    const Row percentages[] = {
        {1, 1, hoy(-30), "12000/5000"},
        {2, 1, hoy(-30), "12000/5000"},
        {1, 1, hoy(-90), "10000/4000"},
        {1, 1, hoy(-5), "9000/3000"},
    };
    for (const Row &r : percentages)
        EXPECT_EQ(precio(r.persona, r.prestacion, r.desde).toString(), r.precioPorcentaje)
            << r.persona << " " << r.desde.toString(Qt::ISODate).toStdString();
    broker->releaseEntity(p);
}

TEST_F(InscripcionTest, TheMonthlyFeeAddsThePersonsCurrentPrices)
{
    inscripcion(1, 1, hoy(-30), QDate(), 100.0);
    inscripcion(1, 2, hoy(-30), hoy(5), 50.0);
    inscripcion(1, 2, hoy(-90), hoy(-40), 70.0);
    inscripcion(1, 1, hoy(-90), hoy(), 30.0); // ends today
    inscripcion(2, 2, hoy(-90), hoy(-40), 70.0);
    transaction().commitRetaining();
    auto *i = deAna();
    // 100 from the open enrolment plus 50 from the one ending in five days gives 150.00. The 70
    // has ended, and the 30 ends today, which already counts as ended.
    EXPECT_EQ(i->cuotaCents(), 15000);
    EXPECT_EQ(i->Cuota(), 150.0);
    // Moving the parent is enough for the same child to total another person, whose only enrolment
    // has ended.
    ASSERT_TRUE(persons->Query->locate("numero", 2));
    EXPECT_EQ(i->cuotaCents(), 0);
}

TEST_F(InscripcionTest, APersonsEnrolmentsShowEachServicesTimetable)
{
    // The slots are added out of order on purpose. The text sorts by weekday, where 2 is lunes and
    // 4 is miércoles, then by time of day: 08:00 comes before 10:00 although its date is a month
    // later.
    horario(1, 4, QTime(18, 0), QTime(19, 0));
    horario(1, 2, QTime(10, 0), QTime(11, 30), QDate(2024, 5, 1));
    horario(1, 2, QTime(8, 0), QTime(9, 0), QDate(2024, 6, 1));
    inscripcion(1, 1, hoy(-30), QDate(), 100.0);
    inscripcion(1, 2, hoy(-30), QDate(), 80.0);
    transaction().commitRetaining();
    auto *i = deAna();
    EXPECT_FALSE(i->Query->fieldByName("persona")->isVisible());
    struct Case
    {
        int prestacion;
        QString horarios;
    };
    for (const Case &c : {Case{1, "lunes: 08:00 - 09:00\nlunes: 10:00 - 11:30\n"
                                  "miércoles: 18:00 - 19:00\n"},
                          Case{2, ""}}) {
        ASSERT_TRUE(i->Query->locate("prestacion", c.prestacion));
        EXPECT_EQ(i->Query->fieldByName("Horarios")->asString(), c.horarios) << c.prestacion;
    }
    // A slot added to the service shows in the enrolments already open.
    auto *p = entity<TEntidadPrestacion>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 2));
    auto *h = hijo<TEntidadHorarioPrestacion>(p);
    // 16 March 2024 is a Saturday. A new slot takes its weekday from the clock and starts at the
    // full hour, so 20:10 gives sábado from 20:00 to 21:00.
    prestaciones::setAhora([] { return db::wallClock(QDate(2024, 3, 16), QTime(20, 10)); });
    h->Query->append();
    post(*h->Query);
    ASSERT_FALSE(h->lastChangeFailed()) << h->lastChangeError().toStdString();
    // The enrolments entity was opened before the slot existed and is not reopened here, so the
    // text has to be refreshed by the change itself.
    ASSERT_TRUE(i->Query->locate("prestacion", 2));
    EXPECT_EQ(i->Query->fieldByName("Horarios")->asString(), "sábado: 20:00 - 21:00\n");

    // A service's enrolments show who is enrolled and no timetable.
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *deNatacion = hijo<TEntidadInscripcion>(p);
    EXPECT_TRUE(deNatacion->Query->fieldByName("persona")->isVisible());
    EXPECT_FALSE(deNatacion->Query->fieldByName("prestacion")->isVisible());
    EXPECT_FALSE(deNatacion->Query->fieldByName("Horarios")->isVisible());
    TLookupCalculation calc(deNatacion);
    EXPECT_EQ(deNatacion->Query->fieldByName("NombrePersona")->displayText(), "García, Ana");
    broker->releaseEntity(p);
}

TEST_F(InscripcionTest, DeletingAPersonTakesItsEnrolmentsUnlessItInstructsAService)
{
    inscripcion(1, 1, hoy(-30), QDate(), 100.0);
    inscripcion(2, 1, hoy(-30), QDate(), 100.0);
    // Makes person 2 an instructor, a reference that must block the deletion, whereas enrolments
    // alone do not.
    exec("UPDATE Prestacion SET instructor = 2 WHERE numero = 2");
    transaction().commitRetaining();
    auto *p = entity<TEntidadPersona>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    p->Query->deleteRecord();
    EXPECT_FALSE(p->lastChangeFailed()) << p->lastChangeError().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Inscripcion WHERE persona = 1").toInt(), 0);

    questions.clear();
    ASSERT_TRUE(p->Query->locate("numero", 2));
    p->Query->deleteRecord();
    // Two messages in this order: the confirmation, then the refusal, so the deletion was
    // confirmed and attempted before it failed.
    EXPECT_EQ(questions, (QStringList{"¿Desea eliminar permanentemente el elemento?",
                                      "No se puede realizar la modificación, el elemento está "
                                      "asociado a otros que debe borrar primero"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Persona WHERE numero = 2").toInt(), 1);
    // The enrolment must survive as well: a refused deletion may not leave the person stripped of
    // its enrolments.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Inscripcion WHERE persona = 2").toInt(), 1);
    broker->releaseEntity(p);
}

TEST_F(InscripcionTest, OnlyCurrentEnrolmentsKeepsOpenOnesAndThoseEndingAfterToday)
{
    inscripcion(1, 1, hoy(-30), QDate(), 100.0);
    inscripcion(1, 2, hoy(-30), hoy(3), 80.0);
    inscripcion(1, 1, hoy(-90), hoy(-40), 100.0);
    inscripcion(1, 2, hoy(-90), hoy(), 80.0);
    transaction().commitRetaining();
    auto *i = deAna();
    TFieldMatchList matches;
    // In SQL a null end never satisfies hasta > CURRENT_DATE, yet the open enrolment is expected
    // among the results, so the filter has to let null ends through.
    matches.Add(i->Query->fieldByName("hasta"), ">", QVariant(QStringLiteral("CURRENT_DATE")));
    i->Filter(matches, false);
    QList<QDate> shown;
    for (i->Query->first(); !i->Query->eof(); i->Query->next())
        shown << i->Query->fieldByName("desde")->asDate();
    // Sorted because the order of the rows is not part of what is tested. Both current rows start
    // thirty days ago and both ended ones ninety, so the start date tells them apart.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (QList<QDate>{hoy(-30), hoy(-30)}));
    i->ClearFilter();
    // Clearing the filter must bring back the two ended rows as well.
    EXPECT_EQ(i->Query->recordCount(), 4);
}

// An entity's filters, statement literals and date checks take a timestamp by its reading: a
// reading the zone running the program skips is a valid date, and a caller's local date-time or
// a date means the reading it shows.
#include "entity/EntityDataBase.h"
#include "tests/entity/EntityFixture.h"
#include "tests/support/WallClockReadings.h"

using namespace tolvana;
using db::FieldType;
using test::Reading;

namespace {

class TEntidadVisita : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadVisita)
public:
    explicit TEntidadVisita(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT numero,llegada FROM Visita"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer)->setDisplayLabel("Número");
        Query->addField("LLEGADA", FieldType::Timestamp)->setDisplayLabel("Llegada");
        // No test here posts a change: the one that calls edit cancels afterwards, so this UPDATE
        // is not run.
        ABMObject->setModifySql(
            {"UPDATE Visita SET llegada = :llegada WHERE numero = :old_numero"});
    }
    static QString Clase() { return "Visita"; }
    static bool Abstracta() { return false; }
};

TOLVANA_ENTITY_CLASS(TEntidadVisita)

const std::vector<Reading> &readings()
{
    return test::gapReadings();
}

// One Visita a reading: NUMERO 1, 2, ... in their order.
class WallClockEntityTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE Visita (numero INTEGER NOT NULL PRIMARY KEY, llegada TIMESTAMP)");
        transaction().commitRetaining();
        // Row i + 1 holds reading i, and the tests find their row by that rule. The text goes
        // straight into the statement, so no date-time conversion on the client touches the stored
        // value.
        for (size_t i = 0; i < readings().size(); ++i)
            exec(QString("INSERT INTO Visita VALUES (%1, '%2')")
                     .arg(i + 1)
                     .arg(readings()[i].storedText()));
        transaction().commitRetaining();
        // The class has to be known to the broker before the entity is asked for by the name that
        // Clase() returns.
        broker->addClass(TEntidadVisita::classRef());
        connectBroker();
        e = broker->getEntity("Visita", etMain);
        ASSERT_NE(e, nullptr);
    }
    data::Field *llegada() { return e->Query->fieldByName("LLEGADA"); }

    TDataEntity *e = nullptr;
};

TEST_F(WallClockEntityTest, AFilterOnAReadingFindsItsRow)
{
    e->Open();
    for (size_t i = 0; i < readings().size(); ++i) {
        const Reading &r = readings()[i];
        // Built from the date and the time separately, never through a QDateTime, so the time zone
        // cannot alter the expected text.
        const QString literal =
            "'" + r.date.toString("yyyy/MM/dd") + " " + r.time.toString("HH:mm:ss") + "'";
        // Three ways to give the same reading. The second is in local time, where a reading that
        // the zone skips names no real moment; it must still be taken by the date and time it was
        // given.
        const struct
        {
            const char *name;
            QVariant value;
        } givens[] = {
            {"the reading", r.value()},
            {"a local date-time", QDateTime(r.date, r.time)},
            {"its text",
             llegada()->textToValue(r.value().toString("dd/MM/yyyy HH:mm:ss")).toDateTime()},
        };
        for (const auto &g : givens) {
            SCOPED_TRACE(std::string(r.name) + ", " + g.name);
            TFieldMatchList m;
            m.Add(llegada(), "=", g.value);
            QList<QPair<QString, QVariant>> values;
            QString text;
            e->MakeFilter(m, values, text);
            // The timestamp is expected as a literal in the text itself, followed by one space.
            EXPECT_EQ(text, "LLEGADA = " + literal + " ");
            e->Filter(m, false);
            // One row can match only while the readings all differ; a duplicate in gapReadings
            // would make this 2.
            ASSERT_EQ(e->Query->recordCount(), 1);
            EXPECT_EQ(e->Query->fieldByName("NUMERO")->asInteger(), static_cast<int>(i) + 1);
            EXPECT_EQ(llegada()->asDateTime(), r.value());
            // Puts the whole table back for the next value and for the date check after the loops.
            e->ClearFilter();
        }
    }
    // A date is its midnight, also where the zone skips midnight.
    TFieldMatchList m;
    // Row 1 is expected, so the first of gapReadings has to be midnight of this very day.
    // Reordering the readings would break the check.
    m.Add(llegada(), "=", test::daySantiagoStartsAtOne());
    e->Filter(m, false);
    ASSERT_EQ(e->Query->recordCount(), 1);
    EXPECT_EQ(e->Query->fieldByName("NUMERO")->asInteger(), 1);
}

TEST_F(WallClockEntityTest, AReadingIsAValidDateAndComparesWithBoundsByItsReading)
{
    e->Open();
    for (size_t i = 0; i < readings().size(); ++i) {
        const Reading &r = readings()[i];
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(e->Query->locate("NUMERO", static_cast<int>(i) + 1));
        e->Query->edit();
        // An invalid QDateTime stands for no bound on that side, so with two of them just the date
        // itself is judged.
        EXPECT_TRUE(e->ValidFecha(llegada(), false, QDateTime(), QDateTime()));
        // Bounds a caller takes in local time, a minute either side of the reading.
        const QDateTime minuteBefore = r.value().addSecs(-60), minuteAfter = r.value().addSecs(60);
        // The minute is added first and the result's date and time are then restated as local. A
        // midnight reading gives 23:59 of the day before and 00:01.
        const QDateTime before(minuteBefore.date(), minuteBefore.time());
        const QDateTime after(minuteAfter.date(), minuteAfter.time());
        EXPECT_TRUE(e->ValidFecha(llegada(), false, before, after));
        // The lower bound comes first and the upper one second. A lower bound a minute late, or an
        // upper one a minute early, must each refuse the reading.
        EXPECT_FALSE(e->ValidFecha(llegada(), false, after, QDateTime()));
        EXPECT_FALSE(e->ValidFecha(llegada(), false, QDateTime(), before));
        e->Query->cancel();
    }
}

// Needs no fixture: DBDateTime is static and is called here without a database.
TEST(WallClockLiterals, ADateTimeLiteralIsTheReading)
{
    for (const Reading &r : readings()) {
        SCOPED_TRACE(r.name);
        const QString expected =
            "'" + r.date.toString("yyyy/MM/dd") + " " + r.time.toString("HH:mm:ss") + "'";
        EXPECT_EQ(TEntityDataBase::DBDateTime(r.value()), expected);
        EXPECT_EQ(TEntityDataBase::DBDateTime(QDateTime(r.date, r.time)), expected);
    }
}

} // namespace

#include "WallClockEntityTest.moc"

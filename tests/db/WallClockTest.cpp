// Stored date-times are wall-clock readings with no zone: what a statement writes into a
// TIMESTAMP is the reading it was given, and what it reads is that reading, also on a day whose
// midnight or hour the zone running the program skips.
#include "platform/db/WallClock.h"

#include "platform/db/Statement.h"
#include "tests/support/DatabaseFixture.h"
#include "tests/support/Printers.h"
#include "tests/support/WallClockReadings.h"

using namespace tolvana;
using namespace tolvana::db;
using tolvana::test::DatabaseFixture;
using tolvana::test::Reading;

namespace {

class WallClockStatementTest : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, TS TIMESTAMP, DT DATE, V "
             "VARCHAR(30))");
        transaction().commitRetaining();
    }

    void write(const QString &column, const QVariant &value)
    {
        Statement st(database(), transaction());
        st.prepare(
            QString("UPDATE OR INSERT INTO T (ID, %1) VALUES (1, :v) MATCHING (ID)").arg(column));
        st.setParameter("v", value);
        st.execute();
    }

    QVariant read(const QString &column)
    {
        Statement st(database(), transaction());
        st.prepare(QString("SELECT %1 FROM T WHERE ID = 1").arg(column));
        st.execute();
        EXPECT_TRUE(st.fetch());
        return st.value(0);
    }

    QString storedText()
    {
        return scalar("SELECT CAST(TS AS VARCHAR(30)) FROM T WHERE ID = 1").toString();
    }
};

TEST_F(WallClockStatementTest, TimestampsTravelAsTheirReading)
{
    for (const Reading &r : test::gapReadings()) {
        SCOPED_TRACE(r.name);
        // As the program holds it, as a caller's local date-time (invalid to Qt in a gap), and
        // as a reading taken in another zone: each writes the date and time it reads.
        const QDateTime local(r.date, r.time);
        const QDateTime elsewhere(r.date, r.time, Qt::OffsetFromUTC, 5 * 3600);
        for (const QDateTime &given : {r.value(), local, elsewhere}) {
            write("TS", given);
            EXPECT_EQ(storedText(), r.storedText());
            const QVariant got = read("TS");
            EXPECT_TRUE(got.toDateTime().isValid());
            EXPECT_EQ(got.toDateTime(), r.value());
            EXPECT_EQ(got.toDateTime().timeSpec(), Qt::UTC);
        }
        // A reading read back writes itself again unchanged, as a post sends a row's old values.
        exec(QString("UPDATE T SET TS = '%1'").arg(r.storedText()));
        const QVariant again = read("TS");
        write("TS", again);
        EXPECT_EQ(storedText(), r.storedText());
        Statement where(database(), transaction());
        where.prepare("SELECT COUNT(*) FROM T WHERE TS = :old");
        where.setParameter("old", again);
        where.execute();
        ASSERT_TRUE(where.fetch());
        EXPECT_EQ(where.value(0).toInt(), 1);
        // Into a text column it goes as its reading too.
        write("V", r.value());
        EXPECT_EQ(read("V").toString(), r.value().toString("yyyy-MM-dd HH:mm:ss.zzz"));
    }
}

TEST_F(WallClockStatementTest, ADateIsMidnightOfItsDayEvenWhereTheZoneSkipsIt)
{
    const QDate day = test::daySantiagoStartsAtOne();
    write("TS", day);
    EXPECT_EQ(storedText(), "2026-09-06 00:00:00.0000");
    EXPECT_EQ(read("TS").toDateTime(), wallClock(day));
    write("DT", day);
    EXPECT_EQ(read("DT"), QVariant(day));
    write("DT", wallClock(day, QTime(0, 30)));
    EXPECT_EQ(read("DT"), QVariant(day));
}

TEST(WallClock, AReadingIsTheDateAndTimeOfDayAValueShows)
{
    const QDate day = test::daySantiagoStartsAtOne();
    const struct
    {
        const char *name;
        QVariant given;
        QDateTime expected;
    } cases[] = {
        {"date", day, QDateTime(day, QTime(0, 0), Qt::UTC)},
        {"local date-time in a gap", QDateTime(day, QTime(0, 30)),
         QDateTime(day, QTime(0, 30), Qt::UTC)},
        {"reading", wallClock(day, QTime(0, 30)), QDateTime(day, QTime(0, 30), Qt::UTC)},
        {"another zone", QDateTime(day, QTime(0, 30), Qt::OffsetFromUTC, -4 * 3600),
         QDateTime(day, QTime(0, 30), Qt::UTC)},
        {"ISO text", QStringLiteral("2026-09-06T00:30:00"), QDateTime(day, QTime(0, 30), Qt::UTC)},
        {"null date", QDate(), QDateTime()},
        {"null date-time", QDateTime(), QDateTime()},
        {"number", 42, QDateTime()},
        {"NULL", QVariant(), QDateTime()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime got = wallClockOf(c.given);
        EXPECT_EQ(got.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(got, c.expected);
            EXPECT_EQ(got.timeSpec(), Qt::UTC);
        }
    }
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = wallClockNow();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_LE(wallClockOf(before), now);
    EXPECT_LE(now, wallClockOf(after));
}

// The runs under a zone with gaps prove something only while the zone data there says the zone
// skips those readings: a zone the system does not know silently counts as UTC.
TEST(WallClockZone, TheZoneUnderTestSkipsWhatItShould)
{
    const QByteArray zone = qgetenv("TZ");
    const struct
    {
        const char *zone;
        QDate date;
        QTime time;
    } gaps[] = {
        {"America/Santiago", QDate(2026, 9, 6), QTime(0, 0)},
        {"Europe/Madrid", QDate(2026, 3, 29), QTime(2, 30)},
    };
    for (const auto &g : gaps) {
        if (zone == g.zone) {
            EXPECT_FALSE(QDateTime(g.date, g.time).isValid())
                << g.zone << ": no zone data here (tzdata)";
        }
    }
}

} // namespace

// Stored date-times are wall-clock readings: a query shows, edits, posts, filters and copies the
// reading it read, also one that the zone running the program skips (a local date-time there is
// invalid: it showed empty and the row could not be saved).
#include "platform/data/FormatSettings.h"
#include "platform/data/MemoryDataset.h"
#include "platform/data/PackedRow_p.h"
#include "platform/data/Query.h"
#include "platform/data/UpdateSql.h"
#include "tests/support/DatabaseFixture.h"
#include "tests/support/Printers.h"
#include "tests/support/WallClockReadings.h"

using namespace tolvana;
using namespace tolvana::data;
using test::Reading;

namespace {

// Takes a set of date-times that some time zone skips through each place a stored reading passes:
// the database and back, an in-memory copy, formatted text and a packed row. Inside the program a
// reading is a QDateTime marked as UTC, which has no gaps, so it is valid and compares the same in
// whatever zone the tests run. A local date-time given by a caller must be taken by its date and
// clock time, not converted. The database tests depend on the IDs following the order of this
// list, starting at 1.
const std::vector<Reading> &readings()
{
    return test::gapReadings();
}

// One row a reading: ID 1, 2, ... in the order of the readings, each written as SQL text so the
// database holds it whatever the program makes of it.
class WallClockQueryTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        exec("CREATE TABLE SOCIO (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20), ULTIMA "
             "TIMESTAMP)");
        transaction().commitRetaining();
        for (size_t i = 0; i < readings().size(); ++i)
            exec(QString("INSERT INTO SOCIO VALUES (%1, 'Socio %1', '%2')")
                     .arg(i + 1)
                     .arg(readings()[i].storedText()));
        transaction().commitRetaining();
        query.setDatabase(&database(), &transaction());
        query.setSqlText("SELECT ID, NOMBRE, ULTIMA FROM SOCIO ORDER BY ID");
        query.setKeyFields("ID");
        // The condition includes the old reading. If it were altered anywhere between being read
        // and being sent back as :OLD_ULTIMA, no row would match and the edit could not be saved.
        update.setModifySql({"UPDATE SOCIO SET NOMBRE = :NOMBRE, ULTIMA = :ULTIMA WHERE ID = "
                             ":OLD_ID AND ULTIMA = :OLD_ULTIMA"});
        query.setUpdateObject(&update);
        query.open();
    }

    // The database itself turns the value into text, so the check does not depend on the program's
    // own date-time conversion, the very thing under test.
    QString stored(int id)
    {
        return scalar(
                   QString("SELECT CAST(ULTIMA AS VARCHAR(30)) FROM SOCIO WHERE ID = %1").arg(id))
            .toString();
    }

    // Posts the edit to the query, sends it to the database with the update statement, and only
    // then marks it as applied. If the apply throws, the last step is skipped.
    void post()
    {
        query.post();
        query.applyUpdates();
        query.commitUpdates();
    }

    Field *ultima() { return query.fieldByName("ULTIMA"); }

    Query query;
    UpdateSql update;
};

TEST_F(WallClockQueryTest, AQueryShowsEditsAndPostsTheReadingItRead)
{
    for (size_t i = 0; i < readings().size(); ++i) {
        const Reading &r = readings()[i];
        SCOPED_TRACE(r.name);
        const int id = static_cast<int>(i) + 1;
        ASSERT_TRUE(query.locate("ID", id));
        // Checked apart from the value, because an invalid date-time is what a reading in a
        // skipped hour turns into when taken as local time.
        EXPECT_TRUE(ultima()->asDateTime().isValid());
        EXPECT_EQ(ultima()->asDateTime(), r.value());
        EXPECT_EQ(ultima()->asDate(), r.date);
        // The text shows the reading and reads back as it.
        const QString text = ultima()->text();
        EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(ultima()->textToValue(text), QVariant(r.value()));

        // Another column edited: the row still saves, with the reading untouched.
        query.edit();
        query.fieldByName("NOMBRE")->setValue(QString("Cambiado %1").arg(id));
        ASSERT_NO_THROW(post());
        // ULTIMA was not edited, yet the statement writes it again from the row's value, so any
        // shift would show here.
        EXPECT_EQ(stored(id), r.storedText());
        EXPECT_EQ(scalar(QString("SELECT NOMBRE FROM SOCIO WHERE ID = %1").arg(id)).toString(),
                  QString("Cambiado %1").arg(id));

        // The reading typed again as text, then as the date-time a caller makes in local time.
        query.edit();
        ultima()->setText(text);
        ASSERT_NO_THROW(post());
        EXPECT_EQ(stored(id), r.storedText());
        query.edit();
        // Where the running zone skips this time, the local date-time does not stand for a real
        // moment; the field still has to keep the date and time it was built from.
        ultima()->setValue(QDateTime(r.date, r.time));
        EXPECT_EQ(ultima()->asDateTime(), r.value());
        ASSERT_NO_THROW(post());
        EXPECT_EQ(stored(id), r.storedText());
    }
    // A caller's local date-time finds the row holding that reading.
    for (const Reading &r : readings()) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(query.locate("ULTIMA", QDateTime(r.date, r.time)));
        EXPECT_EQ(ultima()->asDateTime(), r.value());
    }
}

// Uses a day on which Santiago's clocks skip midnight. A date without a time must still become
// 00:00 of that day, not 01:00, whether given as a date, as its text, or as text with the time.
TEST_F(WallClockQueryTest, ADateWrittenIntoATimestampIsItsMidnight)
{
    const QDate day = test::daySantiagoStartsAtOne();
    // IDs start at 1, so the number of readings is also the ID of the last one.
    const int ordinary =
        static_cast<int>(readings().size()); // the last reading, on an ordinary day
    const struct
    {
        const char *name;
        QVariant given;
    } cases[] = {
        {"date", day},
        {"text of the date", formatSettings().formatDate(day)},
        {"text of the date at 0:00", formatSettings().formatDate(day) + " 0:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(query.locate("ID", ordinary));
        query.edit();
        ultima()->setValue(c.given);
        EXPECT_EQ(ultima()->asDateTime(), db::wallClock(day));
        EXPECT_EQ(ultima()->text(), "06/09/2026"); // midnight shows as the date alone
        ASSERT_NO_THROW(post());
        EXPECT_EQ(stored(ordinary), "2026-09-06 00:00:00.0000");
        // Puts the ordinary reading back, so the next case has to write the midnight itself and
        // cannot pass on what this one left.
        query.edit();
        ultima()->setValue(readings().back().value());
        post();
    }
}

TEST_F(WallClockQueryTest, AnInMemoryCopyFiltersAndSortsByTheReadings)
{
    MemoryDataset copy;
    copy.loadFrom(query);
    for (size_t i = 0; i < readings().size(); ++i) {
        SCOPED_TRACE(readings()[i].name);
        const QVariant v = copy.rowValue(static_cast<int>(i), copy.fieldByName("ULTIMA"));
        EXPECT_EQ(v.toDateTime(), readings()[i].value());
        // The copy must keep the UTC mark; a local value with the same digits could be invalid in
        // the running zone.
        EXPECT_EQ(v.toDateTime().timeSpec(), Qt::UTC);
    }
    // Sorted by the readings: as the database sorts them.
    copy.setIndexFieldNames("ULTIMA");
    std::vector<int> sorted, expected;
    for (int r = 0; r < copy.recordCount(); ++r)
        sorted.push_back(copy.rowValue(r, copy.fieldByName("ID")).toInt());
    // The expected order comes from the database rather than from a fixed list, so it holds for
    // whatever readings are supplied.
    db::Statement st(database(), transaction());
    st.prepare("SELECT ID FROM SOCIO ORDER BY ULTIMA");
    st.execute();
    while (st.fetch())
        expected.push_back(st.value(0).toInt());
    EXPECT_EQ(sorted, expected);

    // A date alone in a filter means its midnight, not the whole day: "= '2026/09/06'" finds ID 1
    // at 00:00 but not ID 2 at 00:30:15. The ranges test the edges: "> '2026/09/06'" leaves ID 1
    // out, while the last filter, from 23:59:59 the day before, takes in both.
    const struct
    {
        const char *filter;
        std::vector<int> ids; // in the order of ULTIMA
    } cases[] = {
        {"ULTIMA = '2026/09/06 00:00'", {1}},
        {"ULTIMA = '2026/09/06'", {1}},
        {"ULTIMA = '2026/09/06 00:30:15'", {2}},
        {"ULTIMA > '2026/09/06' AND ULTIMA < '2026/09/06 01:00'", {2}},
        {"ULTIMA = '2026/03/29 02:30'", {3}},
        {"ULTIMA >= '2026/03/29 02:00' AND ULTIMA < '2026/03/29 03:00'", {3}},
        {"ULTIMA = '2026/04/04 23:30'", {4}},
        {"ULTIMA = '2026/10/25 02:30:00'", {5}},
        {"ULTIMA >= '2026/09/05 23:59:59' AND ULTIMA <= '2026/09/06 01:00'", {1, 2}},
    };
    copy.setFiltered(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        copy.setFilter(c.filter);
        std::vector<int> ids;
        // With the filter on, the record count and row numbers cover only the rows that pass.
        for (int r = 0; r < copy.recordCount(); ++r)
            ids.push_back(copy.rowValue(r, copy.fieldByName("ID")).toInt());
        EXPECT_EQ(ids, c.ids);
    }
    // Switched off before the edit, so the new value cannot drop the row out of the last filter.
    copy.setFiltered(false);

    // Edited in the copy, a reading stays a reading.
    copy.first();
    copy.edit();
    copy.fieldByName("ULTIMA")->setText("29/03/2026 02:15:00");
    // ULTIMA is also the sort field, so posting may move the row; the check below relies on the
    // copy still standing on it.
    copy.post();
    EXPECT_EQ(copy.fieldByName("ULTIMA")->asDateTime(),
              db::wallClock(QDate(2026, 3, 29), QTime(2, 15)));
}

TEST(WallClockFormat, TheTextOfAReadingReadsBackAsIt)
{
    FormatValues program;
    FormatValues american;
    american.shortDateFormat = QStringLiteral("m/d/yyyy");
    // On a twelve-hour clock the am/pm mark has to be written and read back, or 23:30 would return
    // as 11:30.
    american.longTimeFormat = QStringLiteral("h:nn:ss am/pm");
    const struct
    {
        const char *name;
        const FormatValues &values;
    } settings[] = {{"program's", program}, {"american", american}};
    for (const auto &s : settings) {
        for (const Reading &r : readings()) {
            SCOPED_TRACE(std::string(s.name) + ", " + r.name);
            const QString text = s.values.formatDateTime(r.value());
            EXPECT_FALSE(text.isEmpty());
            const std::optional<QDateTime> back = s.values.parseDateTime(text);
            // Stops here when the text was not understood, since the lines below dereference the
            // result.
            ASSERT_TRUE(back.has_value());
            EXPECT_TRUE(back->isValid());
            EXPECT_EQ(*back, r.value());
            EXPECT_EQ(back->timeSpec(), Qt::UTC);
            EXPECT_FALSE(s.values.format(r.value(), QStringLiteral("c")).isEmpty());
            // A caller's local date-time shows its reading too.
            EXPECT_EQ(s.values.formatDateTime(QDateTime(r.date, r.time)), text);
        }
    }
    // In the program's own format a date alone reads as midnight, while half an hour later the
    // time is written out in full.
    EXPECT_EQ(program.parseDateTime("06/09/2026"), db::wallClock(test::daySantiagoStartsAtOne()));
    EXPECT_EQ(program.formatDateTime(db::wallClock(QDate(2026, 9, 6), QTime(0, 30))),
              "06/09/2026 00:30:00");
    EXPECT_EQ(program.format(db::wallClock(QDate(2026, 3, 29), QTime(2, 30)), "c"),
              "29/03/2026 02:30:00");
}

// The DateTime tag shows that the row stores the reading as a date-time and not in some other
// form. Reading it back has to restore the UTC mark as well as the value, or the same digits would
// be taken as local time.
TEST(WallClockPackedRow, ReadingsAreKeptInlineAndReadBackAsThemselves)
{
    for (const Reading &r : readings()) {
        SCOPED_TRACE(r.name);
        const PackedRow row = PackedRow::fromValues({r.value()});
        EXPECT_EQ(row.view(0).tag, PackedRow::Tag::DateTime);
        const QDateTime back = row.get(0).toDateTime();
        EXPECT_TRUE(back.isValid());
        EXPECT_EQ(back, r.value());
        EXPECT_EQ(back.timeSpec(), Qt::UTC);
    }
}

} // namespace

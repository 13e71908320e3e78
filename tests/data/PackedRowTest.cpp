/*
 * Packs lists of QVariants into PackedRow objects and checks that what is read, rewritten, copied,
 * compared or resized matches what went in. cases() supplies one table of awkward values and
 * expectSame() compares each result more strictly than QVariant's own == does; the round-trip test
 * joins the two, while the other tests build small rows of their own. The last test changes the
 * process-wide time zone, so it reads its results first, puts the zone back and only then makes
 * its checks.
 */
#include "platform/data/PackedRow_p.h"
#include "platform/db/WallClock.h"

#include <QDateTime>
#include <QStringList>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

using namespace tolvana::data;

namespace {

// One input of the round-trip test. The name is printed when a check on that value fails.
struct Case
{
    const char *name;
    QVariant value;
    // True only for the invalid QVariant and the typed NULL. A null QString, QDate or QByteArray
    // is still a value of its type, so the row must not report it as NULL.
    bool null; // NULL as the dataset means it
};

// The values sit at the edges of their types: a Julian day of 2^40 does not fit in 32 bits, and
// the three bytes are given with their length because the first is zero and would end a C string.
std::vector<Case> cases()
{
    return {
        {"invalid", QVariant(), true},
        {"true", true, false},
        {"false", false, false},
        {"int", 42, false},
        {"int minimum", std::numeric_limits<int>::min(), false},
        {"int64", Q_INT64_C(-9000000000000), false},
        {"double", 1234.25, false},
        {"float", 0.5f, false},
        {"date", QDate(2024, 2, 29), false},
        {"null date", QDate(), false},
        {"date far out", QDate::fromJulianDay(Q_INT64_C(1) << 40), false},
        {"time", QTime(13, 45, 12, 345), false},
        {"midnight", QTime(0, 0), false},
        {"null time", QTime(), false},
        {"local timestamp", QDateTime(QDate(2023, 7, 1), QTime(8, 30, 1, 2)), false},
        {"midnight Santiago skips", tolvana::db::wallClock(QDate(2026, 9, 6)), false},
        {"hour Madrid skips", tolvana::db::wallClock(QDate(2026, 3, 29), QTime(2, 30)), false},
        {"UTC timestamp", QDateTime(QDate(2023, 7, 1), QTime(8, 30), Qt::UTC), false},
        {"offset timestamp", QDateTime(QDate(2023, 7, 1), QTime(8, 30), Qt::OffsetFromUTC, 3600),
         false},
        {"null timestamp", QDateTime(), false},
        {"text", QStringLiteral("Peña ñandú €"), false},
        {"one character", QStringLiteral("x"), false},
        {"empty text", QString(""), false},
        {"null text", QString(), false},
        {"bytes", QByteArray("\0\x01\xff", 3), false},
        {"empty bytes", QByteArray(""), false},
        {"null bytes", QByteArray(), false},
        {"typed NULL", QVariant(QMetaType::fromType<QString>()), true},
        {"short", QVariant::fromValue<short>(7), false},
        {"unsigned", 7u, false},
        {"list", QStringList{"a", "b"}, false},
    };
}

// QVariant's == is too lenient for a round trip: it can call an int and an int64 equal, and a null
// text equal to an empty one. The type and the null state are therefore compared separately.
void expectSame(const QVariant &got, const QVariant &want)
{
    EXPECT_EQ(got.typeId(), want.typeId()) << got.typeName();
    EXPECT_EQ(got.isValid(), want.isValid());
    EXPECT_EQ(got.isNull(), want.isNull());
    EXPECT_TRUE(got == want) << got.toString().toStdString();
    // In Qt 6 QVariant::isNull() does not look inside the value it holds, so null and empty text
    // or bytes can be told apart only on the extracted value.
    switch (want.typeId()) {
    case QMetaType::QString:
        EXPECT_EQ(got.toString().isNull(), want.toString().isNull());
        break;
    case QMetaType::QByteArray:
        EXPECT_EQ(got.toByteArray().isNull(), want.toByteArray().isNull());
        break;
    // QDateTime's == compares moments: 08:30 UTC equals 09:30 at an offset of 3600 seconds.
    // Without this check a timestamp could come back in another time spec unnoticed.
    case QMetaType::QDateTime:
        EXPECT_EQ(got.toDateTime().timeSpec(), want.toDateTime().timeSpec());
        break;
    default:
        break;
    }
}

} // namespace

TEST(PackedRow, EveryValueReadsBackWithItsTypeAndValue)
{
    const std::vector<Case> table = cases();
    std::vector<QVariant> values;
    // Values go in table order, so slot i of the row belongs to table[i].
    for (const Case &c : table)
        values.push_back(c.value);
    const PackedRow row = PackedRow::fromValues(values);
    // Stops the test on a wrong size, since the loop uses the table's indexes as slots.
    ASSERT_EQ(row.size(), static_cast<int>(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        const int slot = static_cast<int>(i);
        expectSame(row.get(slot), table[i].value);
        EXPECT_EQ(row.isNull(slot), table[i].null);
        // Alone, and after a one-byte value: text must read the same wherever it lands.
        expectSame(PackedRow::fromValues({table[i].value}).get(0), table[i].value);
        expectSame(PackedRow::fromValues({true, table[i].value}).get(1), table[i].value);
    }
    EXPECT_EQ(row.toValues().size(), table.size());
    // A slot before the first or after the last reads as an invalid QVariant.
    EXPECT_FALSE(row.get(-1).isValid());
    EXPECT_FALSE(row.get(row.size()).isValid());
}

TEST(PackedRow, NullEmptyTextAndEmptyBytesStayApart)
{
    // Slot 0 is NULL, 1 empty text, 2 null text, 3 empty bytes and 4 null bytes. Only slot 0
    // counts as NULL for the row.
    const PackedRow row =
        PackedRow::fromValues({QVariant(), QString(""), QString(), QByteArray(""), QByteArray()});
    EXPECT_TRUE(row.isNull(0));
    for (int slot = 1; slot < 5; ++slot)
        EXPECT_FALSE(row.isNull(slot)) << slot;
    EXPECT_EQ(row.get(1).typeId(), QMetaType::QString);
    EXPECT_FALSE(row.get(1).toString().isNull());
    EXPECT_TRUE(row.get(2).toString().isNull());
    EXPECT_EQ(row.get(3).typeId(), QMetaType::QByteArray);
    EXPECT_FALSE(row.get(3).toByteArray().isNull());
    EXPECT_TRUE(row.get(4).toByteArray().isNull());

    QStringView text;
    ASSERT_TRUE(row.textAt(1, text));
    EXPECT_TRUE(text.isEmpty());
    // The view of an empty text has to be non-null, or a caller would lose the difference between
    // slots 1 and 2.
    EXPECT_FALSE(text.isNull());
    // textAt() answers false for a NULL slot and for bytes, even empty ones, so its result also
    // tells whether the slot holds text.
    EXPECT_FALSE(row.textAt(0, text));
    EXPECT_FALSE(row.textAt(3, text));
}

TEST(PackedRow, SetRewritesOneSlotAndKeepsTheOthers)
{
    // Slot 1 has neighbours of other types and another text after it, so a rewrite that changes
    // its length would show up in them.
    PackedRow row =
        PackedRow::fromValues({1, QStringLiteral("abc"), 2.5, QStringLiteral("z"), QVariant()});
    // Captures the row by reference, so each call sees the latest rewrite.
    const auto expectRest = [&row](const QString &second) {
        EXPECT_EQ(row.get(0), QVariant(1));
        EXPECT_EQ(row.get(1), QVariant(second));
        EXPECT_EQ(row.get(2), QVariant(2.5));
        EXPECT_EQ(row.get(3), QVariant(QStringLiteral("z")));
        EXPECT_FALSE(row.get(4).isValid());
    };
    // The text grows from 3 characters to 30, then shrinks to 2 and finally to none.
    row.set(1, QStringLiteral("a much longer name than before"));
    expectRest(QStringLiteral("a much longer name than before"));
    row.set(1, QStringLiteral("ab"));
    expectRest(QStringLiteral("ab"));
    row.set(1, QString(""));
    expectRest(QString(""));

    // A slot can also go from NULL to a value, and below from a value to NULL.
    row.set(4, QStringLiteral("now text"));
    EXPECT_EQ(row.get(4), QVariant(QStringLiteral("now text")));
    row.set(0, QVariant());
    EXPECT_TRUE(row.isNull(0));
    EXPECT_EQ(row.get(3), QVariant(QStringLiteral("z")));
}

TEST(PackedRow, LargeTextAndBytesReadBackWhole)
{
    // Each text has its one different character at the very end, so a choice based on the first
    // characters alone would damage it.
    QString medium(10000, QChar(0x00F1));
    medium[9999] = 'x';
    const QString large = QString(200000, 'a') + QStringLiteral("ñ");
    const QByteArray bytes(100000, '\x7f');
    PackedRow row = PackedRow::fromValues({medium, large, bytes, 5});
    EXPECT_EQ(row.get(0).toString(), medium);
    EXPECT_EQ(row.get(1).toString(), large);
    EXPECT_EQ(row.get(2).toByteArray(), bytes);
    QStringView text;
    ASSERT_TRUE(row.textAt(1, text));
    EXPECT_EQ(text, large);

    // Writing to the copy must leave the original's large text alone, and the copy must keep the
    // slots that were not written.
    PackedRow copy = row;
    copy.set(1, QStringLiteral("short"));
    EXPECT_EQ(row.get(1).toString(), large);
    EXPECT_EQ(copy.get(1).toString(), QStringLiteral("short"));
    EXPECT_EQ(copy.get(0).toString(), medium);
    EXPECT_EQ(copy.get(3), QVariant(5));
}

TEST(PackedRow, EqualityIsQVariantsSlotBySlot)
{
    const std::vector<QVariant> values{7, QStringLiteral("Peña"), QDate(2024, 1, 2), QVariant(),
                                       QStringList{"a"}};
    const PackedRow a = PackedRow::fromValues(values);
    EXPECT_EQ(a, PackedRow::fromValues(values));
    EXPECT_EQ(a, PackedRow(a));

    std::vector<QVariant> other = values;
    other[1] = QStringLiteral("Pena");
    EXPECT_NE(a, PackedRow::fromValues(other));
    other = values;
    // NULL against empty text is a difference, although null text against empty text, further
    // down, is not.
    other[3] = QString("");
    EXPECT_NE(a, PackedRow::fromValues(other));
    other = values;
    other.pop_back();
    EXPECT_NE(a, PackedRow::fromValues(other));

    // Numbers of different types are equal when QVariant says so.
    EXPECT_EQ(PackedRow::fromValues({7}), PackedRow::fromValues({Q_INT64_C(7)}));
    EXPECT_EQ(PackedRow::fromValues({QString()}), PackedRow::fromValues({QString("")}));
    // A row made from a size alone starts with every slot NULL.
    EXPECT_EQ(PackedRow(3), PackedRow::fromValues({QVariant(), QVariant(), QVariant()}));
}

TEST(PackedRow, DataAndCalculatedSlotsSplice)
{
    const PackedRow data = PackedRow::fromValues({1, QStringLiteral("uno")});
    // Widening returns a new row: slots 0 and 1 are kept, and 2 and 3 start as NULL.
    PackedRow row = data.resized(4);
    ASSERT_EQ(row.size(), 4);
    EXPECT_TRUE(row.leadingEquals(data));
    EXPECT_TRUE(row.isNull(3));

    // Values are taken from index 2 on and land in the slots of the same index. The first two
    // entries are ignored, so slot 1 keeps its text.
    row.assignFrom(2, {QVariant(), QVariant(), 2.5, QStringLiteral("calc")});
    EXPECT_EQ(row.get(1), QVariant(QStringLiteral("uno")));
    EXPECT_EQ(row.get(3), QVariant(QStringLiteral("calc")));

    // Only as many slots as the given row has are replaced; the two after them stay.
    row.assignLeading(PackedRow::fromValues({2, QStringLiteral("dos")}));
    EXPECT_FALSE(row.leadingEquals(data));
    EXPECT_EQ(row.toValues(),
              (std::vector<QVariant>{2, QStringLiteral("dos"), 2.5, QStringLiteral("calc")}));
    EXPECT_EQ(row.resized(1).toValues(), std::vector<QVariant>{2});
}

// In the hour a daylight-saving change repeats, one wall-clock time names two moments.
TEST(PackedRow, ATimestampInTheRepeatedHourKeepsItsMoment)
{
    // A null result means the variable was not set, which is why the restore below either unsets
    // it or writes it back.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Madrid");
    tzset();
    // 2023-10-29 02:30 happened at 00:30 UTC (summer time) and again at 01:30 UTC.
    const QDateTime utc(QDate(2023, 10, 29), QTime(0, 30), Qt::UTC);
    const QDateTime first = utc.toLocalTime();
    const QDateTime second = utc.addSecs(3600).toLocalTime();
    // Both moments show 02:30 only when the system knows the zone; otherwise the test is skipped.
    const bool zoneKnown = first.time() == QTime(2, 30) && second.time() == QTime(2, 30);
    const PackedRow row = PackedRow::fromValues({first, second});
    // Read while Madrid time is still in force, because a local timestamp depends on the current
    // zone.
    const QDateTime gotFirst = row.get(0).toDateTime(), gotSecond = row.get(1).toDateTime();
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    // The zone is restored before the skip, which leaves the test at once.
    tzset();
    if (!zoneKnown)
        GTEST_SKIP() << "no Europe/Madrid time zone here";
    // The two moments lie 3600000 ms apart. Had only the wall-clock time been kept, both would
    // read back as the same one.
    EXPECT_EQ(gotFirst.toMSecsSinceEpoch(), first.toMSecsSinceEpoch());
    EXPECT_EQ(gotSecond.toMSecsSinceEpoch(), second.toMSecsSinceEpoch());
    EXPECT_EQ(gotSecond.timeSpec(), Qt::LocalTime);
}

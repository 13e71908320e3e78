// The date and time pickers show and write a timestamp's reading: a reading the zone running the
// program skips showed as 30/12/1899 and an empty time, and a date chosen on a day whose midnight
// the zone skips was stored at 1:00.
#include "frames/DBDateTimePicker.h"
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "platform/data/UpdateSql.h"
#include "tests/support/DatabaseFixture.h"
#include "tests/support/Printers.h"
#include "tests/support/WallClockReadings.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

using namespace tolvana;
using test::Reading;
using Kind = TDBDateTimePicker::Kind;

namespace {

const std::vector<Reading> &readings()
{
    return test::gapReadings();
}

// VISITA: one row a reading (ID 1, 2, ... in their order) and a last one with no date at all. A
// date picker and a time picker on LLEGADA (a timestamp), a date picker on DIA (a date).
class WallClockPickerTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        exec("CREATE TABLE VISITA (ID INTEGER NOT NULL PRIMARY KEY, LLEGADA TIMESTAMP, DIA DATE)");
        transaction().commitRetaining();
        for (size_t i = 0; i < readings().size(); ++i)
            exec(QString("INSERT INTO VISITA VALUES (%1, '%2', '%3')")
                     .arg(i + 1)
                     .arg(readings()[i].storedText(), readings()[i].date.toString(Qt::ISODate)));
        exec(QString("INSERT INTO VISITA VALUES (%1, NULL, NULL)").arg(emptyRow()));
        transaction().commitRetaining();
        query.setDatabase(&database(), &transaction());
        query.setSqlText("SELECT ID, LLEGADA, DIA FROM VISITA ORDER BY ID");
        query.setKeyFields("ID");
        update.setModifySql(
            {"UPDATE VISITA SET LLEGADA = :LLEGADA, DIA = :DIA WHERE ID = :OLD_ID"});
        query.setUpdateObject(&update);
        query.open();
        source.setDataset(&query);

        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(&other);
        for (TDBDateTimePicker *p : {fecha, hora, dia}) {
            layout->addWidget(p);
            p->SetDataSource(&source);
        }
        fecha->SetDataField("LLEGADA");
        hora->SetDataField("LLEGADA");
        dia->SetDataField("DIA");
        window.show();
        QApplication::setActiveWindow(&window);
    }

    int ordinaryRow() const { return static_cast<int>(readings().size()); } // the last reading
    int emptyRow() const { return ordinaryRow() + 1; }

    void go(int id) { ASSERT_TRUE(query.locate("ID", id)); }
    void edit(int id)
    {
        go(id);
        query.edit();
    }

    // Another control takes the focus (the picker writes what it holds) and the row is posted.
    void leaveAndPost()
    {
        other.setFocus();
        QApplication::processEvents();
        query.post();
        query.applyUpdates();
        query.commitUpdates();
    }

    QString stored(int id)
    {
        return scalar(
                   QString("SELECT CAST(LLEGADA AS VARCHAR(30)) FROM VISITA WHERE ID = %1").arg(id))
            .toString();
    }

    void saveScreenshot(const QString &name)
    {
        const QString folder =
            QCoreApplication::applicationDirPath() + "/../test-output/screenshots";
        QDir().mkpath(folder);
        QString zone = QString::fromLocal8Bit(qgetenv("TZ")).replace('/', '-');
        EXPECT_TRUE(window.grab().save(
            QString("%1/%2-%3.png").arg(folder, name, zone.isEmpty() ? "default" : zone)));
    }

    data::Query query;
    data::UpdateSql update;
    data::DataSource source;
    QWidget window;
    TDBDateTimePicker *fecha = new TDBDateTimePicker(&window, Kind::Date);
    TDBDateTimePicker *hora = new TDBDateTimePicker(&window, Kind::Time);
    TDBDateTimePicker *dia = new TDBDateTimePicker(&window, Kind::Date);
    QLineEdit other{&window}; // where the focus goes on leaving a picker
};

TEST_F(WallClockPickerTest, PickersShowTheReading)
{
    for (size_t i = 0; i < readings().size(); ++i) {
        const Reading &r = readings()[i];
        SCOPED_TRACE(r.name);
        go(static_cast<int>(i) + 1);
        EXPECT_EQ(fecha->shownText(), r.date.toString("dd/MM/yyyy"));
        EXPECT_EQ(fecha->date(), r.date);
        EXPECT_EQ(hora->shownText(), r.time.toString("H:mm"));
        EXPECT_EQ(dia->shownText(), r.date.toString("dd/MM/yyyy"));
        if (i == 0)
            saveScreenshot("wallclock-pickers-midnight-santiago-skips");
    }
}

TEST_F(WallClockPickerTest, WhatThePickersWriteIsTheReadingShown)
{
    const QDate day = test::daySantiagoStartsAtOne();
    const struct
    {
        const char *name;
        int row;
        std::function<void()> change; // as the user makes it
        const char *stored;
    } cases[] = {
        {"a date chosen for an empty timestamp, on a day starting at 1:00", emptyRow(),
         [this, day] {
             fecha->calendarWidget()->setSelectedDate(day);
             emit fecha->calendarWidget()->clicked(day);
         },
         "2026-09-06 00:00:00.0000"},
        {"the date changed to that day, keeping the time", ordinaryRow(),
         [this, day] { fecha->setDate(day); }, "2026-09-06 10:15:30.0000"},
        {"the time changed within the skipped hour", 1, [this] { hora->setTime(QTime(0, 45)); },
         "2026-09-06 00:45:00.0000"},
        {"the date changed, keeping a skipped time", 3,
         [this] { fecha->setDate(QDate(2026, 3, 30)); }, "2026-03-30 02:30:00.0000"},
        {"a date moved into the skipped hour", ordinaryRow(),
         [this] {
             fecha->setFocus();
             fecha->setDate(QDate(2026, 3, 29));
             hora->setFocus(); // the date is written on leaving its picker
             hora->setTime(QTime(2, 5));
         },
         "2026-03-29 02:05:00.0000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        edit(c.row);
        c.change();
        leaveAndPost();
        EXPECT_EQ(stored(c.row), QString(c.stored));
        EXPECT_EQ(fecha->date(), query.fieldByName("LLEGADA")->asDate());
    }
}

TEST_F(WallClockPickerTest, DelInTheTimeKeepsTheDateAtMidnight)
{
    edit(2); // 2026-09-06 00:30:15
    hora->setDeleteKeepsDate(true);
    hora->setFocus();
    QTest::keyClick(hora, Qt::Key_Delete);
    leaveAndPost();
    EXPECT_EQ(stored(2), "2026-09-06 00:00:00.0000");
    EXPECT_EQ(fecha->shownText(), "06/09/2026");
    EXPECT_EQ(hora->shownText(), "0:00");
}

TEST_F(WallClockPickerTest, KeysStepIntoADayOrHourTheZoneSkips)
{
    // From the day before the one whose midnight Santiago skips: the day up one.
    exec(QString("UPDATE VISITA SET LLEGADA = '2026-09-05 00:00', DIA = '2026-09-05' WHERE ID = %1")
             .arg(ordinaryRow()));
    transaction().commitRetaining();
    query.close();
    query.open();
    edit(ordinaryRow());
    for (TDBDateTimePicker *p : {fecha, dia}) {
        p->setFocus();
        p->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(p, Qt::Key_Up);
        EXPECT_EQ(p->shownText(), "06/09/2026");
    }
    leaveAndPost();
    EXPECT_EQ(stored(ordinaryRow()), "2026-09-06 00:00:00.0000");
    EXPECT_EQ(scalar(QString("SELECT DIA FROM VISITA WHERE ID = %1").arg(ordinaryRow())),
              QVariant(QDate(2026, 9, 6)));

    // From 1:30 on the day Madrid skips 2:00-3:00: the hour up one is 2:30, not 3:30.
    edit(3);
    hora->setFocus();
    hora->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(hora, Qt::Key_Down);
    EXPECT_EQ(hora->shownText(), "1:30");
    leaveAndPost();
    EXPECT_EQ(stored(3), "2026-03-29 01:30:00.0000");
    query.edit();
    hora->setFocus();
    hora->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(hora, Qt::Key_Up);
    EXPECT_EQ(hora->shownText(), "2:30");
    leaveAndPost();
    EXPECT_EQ(stored(3), "2026-03-29 02:30:00.0000");
}

} // namespace

// The timetable report over a real database: its text, and its first page as a picture.
#include "platform/report/Report.h"

#include "modules/prestaciones/RHorarios.h"
#include "platform/data/DataSource.h"
#include "platform/report/DatasetWrapper.h"
#include "platform/report/Renderer.h"
#include "tests/prestaciones/PrestacionesFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace tolvana;

namespace {

// These tests store persons, services and slots through the fixture, hand a service entity to the
// report, prepare it and compare the texts of the prepared pages with what was stored. The
// prepared result is then exported to PDF and its first page turned into a PNG. A second test
// hands the report an entity of another class and expects an exception.
class HorariosReportTest : public test::PrestacionesFixture
{
protected:
    // The text items of every page between the page header and the footer, top to bottom.
    static QStringList bodyTexts(const report::PreparedReport &Prepared)
    {
        QStringList out;
        for (const report::PreparedPage &page : Prepared.pages) {
            // Holds pointers into the caller's pages, so nothing is copied until the texts are
            // gathered. Sorting page by page keeps an earlier page's texts ahead of a later one's.
            QList<const report::PreparedItem *> items;
            for (const report::PreparedItem &item : page.items)
                if (item.kind == report::ItemKind::Text && item.rect.top() > 76 &&
                    item.rect.top() < 1000)
                    items << &item;
            // Tops are compared exactly; items with the same top go left to right, and a full tie
            // keeps the prepared order.
            std::stable_sort(items.begin(), items.end(), [](const auto *a, const auto *b) {
                return a->rect.top() != b->rect.top() ? a->rect.top() < b->rect.top()
                                                      : a->rect.left() < b->rect.left();
            });
            for (const auto *item : items)
                out << item->text;
        }
        return out;
    }
};

} // namespace

TEST_F(HorariosReportTest, EveryServiceWithItsInstructorAndItsSlots)
{
    persona(7, "Pérez", "Luis");
    prestacion(1, "Natación", 100.0, 40.0, 7);
    prestacion(2, "Yoga", 50.0, 30.0);
    // Has no slots, so only its name and its price line are expected, while Yoga, stored without
    // an instructor, ends at "$ 50,00 - ".
    prestacion(3, "Pilates", 80.0, 30.0, 7);
    // Stored before the day 2 slot but expected after it: day 2 prints as "lunes:" and day 4 as
    // "miércoles:".
    horario(1, 4, QTime(18, 30), QTime(19, 30));
    horario(1, 2, QTime(10, 0), QTime(11, 0));
    horario(2, 3, QTime(9, 0), QTime(10, 0));
    transaction().commitRetaining();
    auto *p = entity<TEntidadPrestacion>();
    p->Open();
    TRHorarios r;
    r.SetEntity(p);
    ASSERT_TRUE(r.prepareReport()) << qPrintable(r.Reporte()->lastError());
    EXPECT_EQ(r.Reporte()->title(), "Prestaciones - Tolvana");
    EXPECT_EQ(bodyTexts(r.Reporte()->prepared()),
              (QStringList{"Natación", "$ 100,00 - Pérez, Luis", "lunes:", "10:00 a 11:00",
                           "miércoles:", "18:30 a 19:30", "Yoga", "$ 50,00 - ",
                           "martes:", "09:00 a 10:00", "Pilates", "$ 80,00 - Pérez, Luis"}));

    QTemporaryDir dir;
    const QString pdf = dir.filePath("horarios.pdf");
    ASSERT_TRUE(report::exportPdf(r.Reporte()->prepared(), pdf));
    // A prefix without extension: with -singlefile, pdftoppm appends ".png" and no page number.
    const QString png = test::screenshotPath("prestaciones-reporte-horarios");
    QProcess::execute("pdftoppm",
                      {"-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", pdf, png});
    EXPECT_TRUE(QFile::exists(png + ".png"));
    broker->releaseEntity(p);
}

TEST_F(HorariosReportTest, RefusesAnEntityThatIsNotAService)
{
    auto *p = entity<TEntidadPersona>();
    TRHorarios r;
    try {
        r.SetEntity(p);
        // Records the failure without throwing, so the entity is still released below.
        ADD_FAILURE() << "a persons entity was taken";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "Clase equivocada");
    }
    broker->releaseEntity(p);
}

/*
 * Tests the listing that a report builds from an entity's fields, from the bands added by
 * SetEntity to the preview, the printed file and the saved file. The entities are opened first,
 * SetEntity then adds the bands, and the prepared pages are read back as text. Mostrar and
 * Imprimir are called without prepareReport before them and return false when the report cannot be
 * prepared. Mostrar does not return until its window is closed, so whatever has to happen in the
 * window is scheduled with a timer beforehand.
 */
#include "platform/report/PreviewWidget.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Action.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/ReportFixture.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/FRDummyReport.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

using namespace tolvana;

namespace {

class GenericListing : public test::EntityReportFixture
{
};

TEST_F(GenericListing, TwoFieldsMakeOneLinePerRecordBelowTheHeader)
{
    openBoth();
    TFRBaseReport r;
    r.SetEntity(personas.get());
    ASSERT_EQ(r.deBands().size(), 1);
    const report::ReportObject *band = r.deBands().first()->band();
    EXPECT_EQ(band->rect.top(), 86); // 10 below the header
    EXPECT_EQ(band->flags, 0x3D);
    EXPECT_EQ(band->datasetName, "frDBRpPersona");
    EXPECT_EQ(r.GetEntity(), personas.get());
    EXPECT_EQ(r.Reporte()->variable("Titulo").toString(), "Personas");
    ASSERT_TRUE(r.prepareReport()) << qPrintable(r.Reporte()->lastError());
    EXPECT_EQ(bodyTexts(r.Reporte()->prepared()),
              (QStringList{"Número: 1    Nombre: García", "Número: 2    Nombre: Gómez",
                           "Número: 3    Nombre: O'Brien"}));
    // The title is read from the page's first text, since the body list holds only the records'
    // lines.
    EXPECT_EQ(r.Reporte()->prepared().pageTexts(0).first(), "Personas");
}

TEST_F(GenericListing, LookupCodesOnALineOfTheirOwnAndTextBlobsInRichBands)
{
    openBoth();
    TFRBaseReport r;
    r.SetEntity(movimientos.get());
    ASSERT_EQ(r.deBands().size(), 2); // the record's band and the notes' band
    // The notes' band goes on from the record's band, so two records give four body texts, the
    // fields first and the note after them.
    EXPECT_TRUE(r.deBands()[1]->band()->continuesPrevious);
    ASSERT_TRUE(r.prepareReport()) << qPrintable(r.Reporte()->lastError());
    EXPECT_EQ(bodyTexts(r.Reporte()->prepared()),
              (QStringList{
                  "Número: 10\nPersona: 1 - García\nFecha: 01/03/2024    Importe: 12,5",
                  "rich: Cuota de marzo",
                  "Número: 11\nPersona: 1 - García\nFecha: 01/04/2024    Importe: -3",
                  "rich: Ajuste",
              }));
}

TEST_F(GenericListing, CuantosSetsTheRecordRange)
{
    // With the three persons already there this makes seven, so a range of five from person 2 ends
    // at 6, before the last record.
    for (int n = 4; n <= 7; ++n)
        exec(QString("INSERT INTO RpPersona VALUES (%1,'P%1')").arg(n));
    transaction().commitRetaining();
    // The range starts at the current record and its length is the number without its sign: from
    // person 2, both 1 and -1 give only 2, and -5 gives 2 to 6. Zero stands for the whole table,
    // person 1 included.
    struct Case
    {
        int cuantos;
        QList<int> numbers;
    } cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7}}, {1, {2}}, {-1, {2}}, {-5, {2, 3, 4, 5, 6}}, {3, {2, 3, 4}}};
    for (const Case &c : cases) {
        openBoth();
        TFRBaseReport r;
        r.SetEntity(personas.get());
        // The record has to be made current before the report is prepared, because the range
        // starts from it.
        ASSERT_TRUE(personas->Query->locate("NUMERO", 2));
        r.setCuantos(c.cuantos);
        EXPECT_EQ(r.Cuantos(), c.cuantos);
        ASSERT_TRUE(r.prepareReport());
        // A line reads "Número: 2    Nombre: Gómez", so the section between the first and second
        // space is the number.
        QList<int> numbers;
        for (const QString &line : bodyTexts(r.Reporte()->prepared()))
            numbers << line.section(' ', 1, 1).toInt();
        EXPECT_EQ(numbers, c.numbers) << c.cuantos;
    }
}

TEST_F(GenericListing, RemovingTheEntityTakesItsBandsAway)
{
    openBoth();
    TFRBaseReport r;
    // Counts the page's own objects before an entity adds bands, so that removing the entity can
    // be seen to leave exactly these.
    const auto designed = r.Reporte()->page().objects.size();
    r.SetEntity(movimientos.get());
    EXPECT_GT(r.Reporte()->page().objects.size(), designed);
    r.SetEntity(nullptr);
    EXPECT_TRUE(r.deBands().isEmpty());
    EXPECT_EQ(r.Reporte()->page().objects.size(), designed);
    EXPECT_EQ(r.GetEntity(), nullptr);
}

TEST_F(GenericListing, MostrarShowsThePreviewModally)
{
    openBoth();
    TFRBaseReport r;
    r.SetEntity(personas.get());
    bool shown = false;
    // Runs inside Mostrar's event loop, while the window is up. Executing ASalir closes the window
    // and lets Mostrar return.
    QTimer::singleShot(0, [&] {
        shown = r.isVisible();
        EXPECT_EQ(r.windowTitle(), "Informe");
        EXPECT_EQ(r.preview()->pageCount(), 1);
        r.grab().save(test::screenshotPath("report-generic-listing.png"));
        r.action("ASalir")->execute();
    });
    EXPECT_TRUE(r.Mostrar());
    EXPECT_TRUE(shown);
    EXPECT_EQ(r.result(), QDialog::Accepted);
}

// The user who asked is told, once for each attempt, that the report did not come out and why.
TEST_F(GenericListing, AReportThatCannotBePreparedIsNeitherShownNorPrintedAndIsLogged)
{
    openBoth();
    QStringList logged;
    // The hook holds logged by reference, so it is taken off again before the case ends.
    sys::setLogHook([&](const QString &, const QString &message) { logged << message; });
    TFRBaseReport r;
    r.SetEntity(personas.get());
    // The expression names nothing the report knows, so preparing fails, and the name has to turn
    // up both in the log and in what the user is told.
    r.Reporte()->page().objects << report::makeMemo("Roto", QRectF(20, 40, 100, 16), "[NoExiste]");
    bool shown = false;
    // If the window did come up, this would record it and close it instead of leaving the test
    // blocked.
    QTimer::singleShot(0, [&] {
        shown = r.isVisible();
        r.reject();
    });
    EXPECT_FALSE(r.Mostrar());
    QTemporaryDir dir;
    r.printer().setOutputFormat(QPrinter::PdfFormat);
    r.printer().setOutputFileName(dir.filePath("no.pdf"));
    EXPECT_FALSE(r.Imprimir("", 1));
    // Mostrar shows no window here, so the timer may still be waiting. It gets its turn now, while
    // the locals it refers to exist.
    QCoreApplication::processEvents();
    sys::setLogHook({});
    EXPECT_FALSE(shown);
    EXPECT_FALSE(QFile::exists(dir.filePath("no.pdf")));
    // One message comes from Mostrar and one from Imprimir.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].contains("[NoExiste]")) << qPrintable(logged[0]);
    ASSERT_EQ(questions.size(), 2) << qPrintable(questions.join("|"));
    for (const QString &told : questions) {
        EXPECT_TRUE(told.startsWith("No se pudo preparar el informe.\n")) << qPrintable(told);
        EXPECT_TRUE(told.contains("[NoExiste]")) << qPrintable(told);
    }
}

TEST_F(GenericListing, ImprimirPrintsThePagesGiven)
{
    openBoth();
    TFRBaseReport r;
    r.SetEntity(personas.get());
    QTemporaryDir dir;
    // The listing has a single page. An empty text prints it, "1-3" prints what exists of that
    // range, and "5" and "uno" match no page, so Imprimir returns false and leaves no file.
    struct Case
    {
        QString pages;
        bool printed;
    } cases[] = {{"", true}, {"1", true}, {"1-3", true}, {"5", false}, {"uno", false}};
    for (const Case &c : cases) {
        // The page text is part of the name, so a file left by one case cannot pass for the output
        // of another.
        const QString path = dir.filePath(QString("informe-%1.pdf").arg(c.pages));
        r.printer().setOutputFormat(QPrinter::PdfFormat);
        r.printer().setOutputFileName(path);
        EXPECT_EQ(r.Imprimir(c.pages, 2), c.printed) << qPrintable(c.pages);
        EXPECT_EQ(QFile::exists(path), c.printed) << qPrintable(c.pages);
    }
}

TEST_F(GenericListing, TheViewerOpensASavedReport)
{
    openBoth();
    TFRBaseReport source;
    source.SetEntity(personas.get());
    ASSERT_TRUE(source.prepareReport());
    source.showPrepared();
    QTemporaryDir dir;
    const QString path = dir.filePath("guardado.tri");
    ASSERT_TRUE(source.savePreparedFile(path));

    TFRDummyReport viewer;
    EXPECT_EQ(viewer.windowTitle(), "Presentación Preliminar");
    // The file is opened while the viewer is already shown modally, and its pages must equal the
    // ones the source report prepared.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(viewer.openPreparedFile(path));
        EXPECT_EQ(viewer.preview()->report(), source.Reporte()->prepared());
        viewer.grab().save(test::screenshotPath("report-viewer-opened.png"));
        viewer.action("ASalir")->execute();
    });
    EXPECT_TRUE(viewer.Mostrar());
}

} // namespace

/*
 * Runs the report engine from template to prepared pages and checks texts, positions and page
 * counts, then checks how rich text views are measured and painted. The engine tests build a
 * listing template, set its title variable, open the queries where a band reads data, call
 * prepare() and read the result back from prepared(). Their hooks (onGetValue, onFirst, onNext,
 * the dataset resolver) feed values in while prepare() runs, so they have to be set before it. The
 * rich view tests skip the engine and call richHeight, richView and renderPage directly, with a
 * separately laid out text document as the reference in most of them.
 */
#include "platform/data/FormatSettings.h"
#include "platform/report/Renderer.h"
#include "platform/report/RichDocument.h"
#include "platform/sys/LogHook.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QDate>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTextDocument>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace tolvana;
using report::BandType;
using report::DatasetWrapper;

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so templates, variables and hooks set on
// the report do not carry from one test to the next. The cases looped over inside one test do
// share the object, which is why those loops set the template again and close the queries before
// reopening them.
class ReportEngine : public test::ReportFixture
{
protected:
    // The text items of every page, in reading order, without the page's header and footer.
    QStringList bodyTexts() const
    {
        // The filter goes by text, not by band: it drops the page header because the tests that
        // call this set Titulo to "Prueba". A test with another title would find the title among
        // the body texts, and a body text equal to "Prueba" or starting with "Página " would be
        // lost.
        QStringList out;
        for (int p = 0; p < report->prepared().pages.size(); ++p)
            for (const QString &t : report->prepared().pageTexts(p))
                if (t != "Prueba" && !t.startsWith("Página "))
                    out << t;
        return out;
    }
};

TEST_F(ReportEngine, ExpressionsAndFormats)
{
    // The expected date goes through the same format settings as the rest of the application,
    // because the [DATE] case has no fixed value to compare with.
    const QString today =
        data::formatSettings().snapshot()->format(QDate::currentDate(), "dd/mm/yyyy");
    // Each case gives a memo text, its display format and the line expected for the first member.
    // The two CUOTA cases show one amount twice: 1234.5 comes out as 1.234,50 with two decimals
    // and as 1235 with none, the half rounded up.
    struct Case
    {
        QString memo, format, first;
    } cases[] = {
        {"[frDBSocio.\"NOMBRE\"]", "", "García"},
        {"Socio [NUMERO]: [NOMBRE]", "", "Socio 1: García"},
        {"[ALTA]", "dd/mm/yyyy", "10/01/2024"},
        {"[ALTA]", "yyyy-mm-dd", "2024-01-10"},
        {"[CUOTA]", "#,##0.00", "1.234,50"},
        {"[CUOTA]", "0", "1235"},
        {"Informe: [Titulo]", "", "Informe: Socios al día"},
        {"[DATE]", "dd/mm/yyyy", today},
        {"[Socio.Query.\"NOMBRE\"]", "", "García"},
        {"Total [Suma] $", "", "Total 42 $"},
        {"[PAGE#] de [Titulo]", "", "1 de Socios al día"},
        {"sin corchetes", "", "sin corchetes"},
    };
    for (const Case &c : cases) {
        report->setReportTemplate(listing(c.memo, c.format));
        report->setVariable("Titulo", "Socios al día");
        // Serves the three-part form: [Socio.Query."NOMBRE"] arrives here as component "Socio" and
        // dataset "Query", and the field is then read from the dataset returned. Other pairs get a
        // null pointer.
        report->datasetResolver = [this](const QString &component, const QString &dataset) {
            return component == "Socio" && dataset == "Query" ? socios.get() : nullptr;
        };
        // Setting handled is what marks the value as supplied. Names other than Suma leave it
        // untouched, so NOMBRE, Titulo and the rest have to be resolved by the engine itself.
        report->onGetValue = [](const QString &name, QVariant &value, bool &handled) {
            if (name == "Suma") {
                value = 42;
                handled = true;
            }
        };
        // The previous case has already run through this dataset, so it is closed here for
        // openQueries() to start the new case from a fresh opening.
        socios->close();
        openQueries();
        ASSERT_TRUE(report->prepare()) << qPrintable(c.memo) << qPrintable(report->lastError());
        // The order of the texts matters: index 0 is the header title and index 1 the first
        // member's line, so the size is asserted before index 1 is read.
        const QStringList texts = report->prepared().pageTexts(0);
        // Header title, then the first member's line.
        ASSERT_GE(texts.size(), 2) << qPrintable(c.memo);
        EXPECT_EQ(texts[1], c.first) << qPrintable(c.memo) << " " << qPrintable(c.format);
    }
}

TEST_F(ReportEngine, AnUnknownNameFailsThePrepareAndIsLogged)
{
    QStringList logged;
    // The hook holds a reference to the local list, so it must be removed before the test returns.
    // Clearing it straight after prepare() also keeps later messages out of the count.
    sys::setLogHook([&](const QString &, const QString &message) { logged << message; });
    report->setReportTemplate(listing("[NOMBRE] [NoExiste]"));
    report->setVariable("Titulo", "Prueba");
    openQueries();
    EXPECT_FALSE(report->prepare());
    sys::setLogHook({});
    EXPECT_TRUE(report->lastError().contains("[NoExiste]")) << qPrintable(report->lastError());
    // One message is expected although the listing has several members: the failure is not
    // reported again for each record. The assertion also guards the access to logged[0] below.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("[NoExiste]"));
    // A failed prepare leaves no pages behind, not even the ones begun before the unknown name was
    // met.
    EXPECT_TRUE(report->prepared().pages.isEmpty());
}

TEST_F(ReportEngine, PageBreaksRepeatHeaderAndFooter)
{
    // The added members follow the three that the fixture already holds, and their names carry
    // their number, "Socio 4" onwards.
    addMembers(4, 117); // 120 rows of 20 units: 45 fit between 86 and the footer at 1000
    report->setReportTemplate(listing("[NOMBRE]"));
    report->setVariable("Titulo", "Prueba");
    openQueries();
    ASSERT_TRUE(report->prepare()) << qPrintable(report->lastError());
    const auto &pages = report->prepared().pages;
    ASSERT_EQ(pages.size(), 3);
    for (int p = 0; p < 3; ++p) {
        const QStringList texts = report->prepared().pageTexts(p);
        EXPECT_EQ(texts.first(), "Prueba") << p;
        EXPECT_EQ(texts.last(), QString("Página %1").arg(p + 1)) << p;
        // 45 rows end at 86 + 45 * 20 = 986, and a 46th would end at 1006, past the footer. So 120
        // rows fall as 45, 45 and 30, and the 2 added here are the header and footer texts, which
        // gives 47, 47 and 32.
        EXPECT_EQ(texts.size(), (p < 2 ? 45 : 30) + 2) << p;
    }
    // Index 1 is the first row after the header, so these two checks show that no member is lost
    // or repeated at a break: page two starts at 45 + 1 and page three at 90 + 1.
    EXPECT_EQ(report->prepared().pageTexts(1)[1], "Socio 46");
    EXPECT_EQ(report->prepared().pageTexts(2)[1], "Socio 91");
    // Nothing is drawn over the footer.
    for (const auto &page : pages)
        for (const auto &item : page.items)
            if (item.text.startsWith("Socio")) {
                EXPECT_LE(item.rect.bottom(), 1000.0 + 0.01);
            }
}

TEST_F(ReportEngine, ABandThatMayBreakGoesOnOverThePages)
{
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QString("Línea %1").arg(i);
    // The same 150 lines are printed with and without permission to break. Without BandMayBreak
    // the band stays whole on one page, however tall it is.
    struct Case
    {
        int flags;
        int pages;
    } cases[] = {{report::BandStretched | report::BandMayBreak, 3}, {report::BandStretched, 1}};
    for (const Case &c : cases) {
        report::ReportTemplate t = listing(lines.join('\n'));
        auto *band = t.pages[0].find("MasterData1");
        band->datasetName.clear(); // prints once
        band->flags = c.flags;
        // The band's flags alone are not the whole setup: the memo is marked as stretched too, so
        // that it takes the height of its 150 lines and the band has something to grow around.
        t.pages[0].find("Memo1")->flags = report::ViewStretched;
        report->setReportTemplate(t);
        report->setVariable("Titulo", "Prueba");
        // No queries are opened in this test, since the band has had its dataset name cleared and
        // reads no records.
        ASSERT_TRUE(report->prepare());
        const auto &pages = report->prepared().pages;
        ASSERT_EQ(pages.size(), c.pages) << c.flags;
        if (c.pages == 1)
            continue;
        // Every line once, in order, and none below the footer's top.
        QStringList shown;
        // A page's share of the memo is one item with its lines joined by newlines, so the items
        // are split again before they are compared with the original list.
        for (const QString &text : bodyTexts())
            shown += text.split('\n');
        EXPECT_EQ(shown, lines);
        for (const auto &page : pages)
            for (const auto &item : page.items)
                if (item.text.startsWith("Línea")) {
                    EXPECT_LE(item.rect.bottom(), 1000.01);
                }
    }
}

TEST_F(ReportEngine, EachRecordIsExpandedOnceAcrossPageBreaks)
{
    addMembers(4, 97);
    report->setReportTemplate(listing("[Contador]"));
    // The counter makes a second expansion visible. If record 46, the first that does not fit on
    // page one, were expanded once to measure it and again on the next page, it would print 47 and
    // the total would pass 100.
    int calls = 0;
    report->onGetValue = [&](const QString &name, QVariant &value, bool &handled) {
        if (name == "Contador") {
            value = ++calls;
            handled = true;
        }
    };
    report->setVariable("Titulo", "Prueba");
    openQueries();
    ASSERT_TRUE(report->prepare()) << qPrintable(report->lastError());
    EXPECT_EQ(calls, 100);
    QStringList expected;
    for (int i = 1; i <= 100; ++i)
        expected << QString::number(i);
    EXPECT_EQ(bodyTexts(), expected);
}

TEST_F(ReportEngine, MasterDetail)
{
    // A member without payments prints only when the master band says so.
    struct Case
    {
        // The flags go to the master band. O'Brien is the member without payments, so his name is
        // the one text that differs between the two cases.
        int flags;
        QStringList texts;
    } cases[] = {
        {report::BandPrintIfDetailEmpty,
         {"García", "Pago 10: 500", "Pago 11: 300", "Gómez", "Pago 20: 700", "O'Brien", "Fin"}},
        {0, {"García", "Pago 10: 500", "Pago 11: 300", "Gómez", "Pago 20: 700", "Fin"}},
    };
    for (const Case &c : cases) {
        report::ReportTemplate t = listing("[NOMBRE]");
        t.pages[0].find("MasterData1")->flags = c.flags;
        // The detail band covers 120 to 140 and its memo starts at 122, inside it; the summary
        // band and its memo are placed the same way from 200. The dataset name is set through
        // last(), so it has to come before the memo is appended.
        t.pages[0].objects << report::makeBand("DetailData1", BandType::DetailData, 120, 20);
        t.pages[0].objects.last().datasetName = "frDBPago";
        // The field is qualified with its dataset because the members have a NUMERO as well. A
        // plain [NUMERO] would leave open which of the two numbers is meant.
        t.pages[0].objects << report::makeMemo("Memo2", QRectF(40, 122, 200, 16),
                                               "Pago [frDBPago.NUMERO]: [IMPORTE]");
        t.pages[0].objects << report::makeBand("Sumario", BandType::Summary, 200, 20);
        t.pages[0].objects << report::makeMemo("Memo3", QRectF(20, 202, 200, 16), "Fin");
        report->setReportTemplate(t);
        report->setVariable("Titulo", "Prueba");
        socios->close();
        pagos->close();
        openQueries();
        ASSERT_TRUE(report->prepare()) << qPrintable(report->lastError());
        EXPECT_EQ(bodyTexts(), c.texts) << c.flags;
    }
}

TEST_F(ReportEngine, RecordRange)
{
    struct Case
    {
        // Rows are counted from 1 here, while setCurrentRow below counts from 0. Starting on row 2
        // with First still prints all three names, so that range ignores the cursor; a Count of 5
        // from row 3 stops at the last record and prints one.
        int startAt; // row the cursor is on before printing
        DatasetWrapper::RangeBegin begin;
        DatasetWrapper::RangeEnd end;
        int count;
        QStringList names;
    } cases[] = {
        {2,
         DatasetWrapper::RangeBegin::First,
         DatasetWrapper::RangeEnd::Last,
         0,
         {"García", "Gómez", "O'Brien"}},
        {2, DatasetWrapper::RangeBegin::Current, DatasetWrapper::RangeEnd::Current, 0, {"Gómez"}},
        {2,
         DatasetWrapper::RangeBegin::Current,
         DatasetWrapper::RangeEnd::Count,
         2,
         {"Gómez", "O'Brien"}},
        {3, DatasetWrapper::RangeBegin::Current, DatasetWrapper::RangeEnd::Count, 5, {"O'Brien"}},
    };
    for (const Case &c : cases) {
        report->setReportTemplate(listing("[NOMBRE]"));
        report->setVariable("Titulo", "Prueba");
        socios->close();
        openQueries();
        // The cursor is placed after the queries are opened and before prepare(), because the
        // ranges that begin at Current take their first record from it. The range is set in full
        // for each case, as the same wrapper serves them all.
        socios->setCurrentRow(c.startAt - 1);
        frDBSocio->setRange(c.begin, c.end, c.count);
        ASSERT_TRUE(report->prepare());
        EXPECT_EQ(bodyTexts(), c.names) << c.startAt << " " << c.count;
    }
}

TEST_F(ReportEngine, HooksRunOnEachRecordBeforeItPrints)
{
    report->setReportTemplate(listing("[NOMBRE] [Marca]"));
    report->setVariable("Titulo", "Prueba");
    QString mark;
    // onFirst fires for the first record and onNext for the later ones, both with the dataset
    // already on the record about to print. Were they called after printing, García would show an
    // empty mark and Gómez would show "primero 1".
    frDBSocio->onFirst = [&](DatasetWrapper &w) {
        mark = "primero " + w.dataset()->fieldByName("NUMERO")->asString();
    };
    frDBSocio->onNext = [&](DatasetWrapper &w) {
        mark = "siguiente " + w.dataset()->fieldByName("NUMERO")->asString();
    };
    report->onGetValue = [&](const QString &name, QVariant &value, bool &handled) {
        if (name == "Marca") {
            value = mark;
            handled = true;
        }
    };
    openQueries();
    ASSERT_TRUE(report->prepare());
    EXPECT_EQ(bodyTexts(),
              (QStringList{"García primero 1", "Gómez siguiente 2", "O'Brien siguiente 3"}));
}

TEST_F(ReportEngine, BandsWithoutDatasetHiddenOrUnbound)
{
    // An empty dataset name prints the band once, while "[None]" and a name that matches nothing
    // print no band at all. Neither is an error: prepare() succeeds and still yields one page,
    // with header and footer.
    struct Case
    {
        QString dataset;
        bool visible;
        QStringList texts;
    } cases[] = {
        {"", true, {"Una vez"}},
        {"[None]", true, {}},
        {"NoHay", true, {}},
        {"frDBSocio", false, {}},
    };
    for (const Case &c : cases) {
        report::ReportTemplate t = listing("Una vez");
        t.pages[0].find("MasterData1")->datasetName = c.dataset;
        t.pages[0].find("MasterData1")->visible = c.visible;
        report->setReportTemplate(t);
        report->setVariable("Titulo", "Prueba");
        socios->close();
        openQueries();
        ASSERT_TRUE(report->prepare());
        EXPECT_EQ(bodyTexts(), c.texts) << qPrintable(c.dataset);
        EXPECT_EQ(report->prepared().pages.size(), 1);
    }
}

TEST_F(ReportEngine, StretchedViewsPushWhatFollows)
{
    report::ReportTemplate t = listing("[NOMBRE]");
    auto *band = t.pages[0].find("MasterData1");
    band->flags = report::BandStretched;
    // Both pointers lead into the template's object list, so they are used up before the memo
    // below is appended: growing the list may move its elements.
    auto *memo = t.pages[0].find("Memo1");
    memo->rect.setWidth(120);
    memo->flags = report::ViewStretched | report::ViewWordWrap;
    memo->setText("[NOMBRE] tiene un nombre con muchas palabras que no caben en una línea");
    t.pages[0].objects << report::makeMemo("Debajo", QRectF(20, 104, 100, 2), "[NUMERO]");
    report->setReportTemplate(t);
    report->setVariable("Titulo", "Prueba");
    openQueries();
    ASSERT_TRUE(report->prepare());
    const auto &items = report->prepared().pages[0].items;
    // The page's items are sorted by the word "palabras", so the second list also holds the header
    // and footer. That is why the number is searched for by its exact text instead of taken by
    // position.
    QList<report::PreparedItem> longs, numbers;
    for (const auto &i : items)
        (i.text.contains("palabras") ? longs : numbers) << i;
    ASSERT_EQ(longs.size(), 3);
    // More than one newline means at least three lines.
    EXPECT_GT(longs[0].text.count('\n'), 1); // broken into several lines
    EXPECT_GT(longs[0].rect.height(), 16.0);
    // The number below moved down with the memo, and the next record starts below both.
    const auto number =
        std::find_if(numbers.begin(), numbers.end(), [](const auto &i) { return i.text == "1"; });
    ASSERT_NE(number, numbers.end());
    EXPECT_GE(number->rect.top(), longs[0].rect.bottom() - 0.01);
    EXPECT_GE(longs[1].rect.top(), number->rect.bottom() - 0.01);
}

TEST_F(ReportEngine, RichViewsShowTheTextOfTheirDocument)
{
    report::ReportTemplate t = listing("[NOMBRE]");
    t.pages[0].objects << report::makeRich("Rich1", QRectF(20, 96, 300, 10), "",
                                           report::ViewStretched);
    // The RTF source is carried as raw bytes and comes out in the prepared item's image field,
    // from which the check below builds a document. The \par turns into the newline of the plain
    // text.
    t.pages[0].objects.last().richData = "{\\rtf1 Cabecera {\\b propia}\\par segunda}";
    report->setReportTemplate(t);
    report->setVariable("Titulo", "Prueba");
    openQueries();
    ASSERT_TRUE(report->prepare());
    const auto &items = report->prepared().pages[0].items;
    const auto rich = std::find_if(items.begin(), items.end(),
                                   [](const auto &i) { return i.kind == report::ItemKind::Rich; });
    ASSERT_NE(rich, items.end());
    EXPECT_EQ(report::richDocument(rich->image)->toPlainText(), "Cabecera propia\nsegunda");
    EXPECT_GT(rich->rect.height(), 10.0); // two lines need more than the design height
}

// Rich views measured and drawn among others of the same font and width: each keeps its own
// height and picture, however often and in whatever order they are measured and painted, and its
// height is the one a document of its own laid out at that width takes.
TEST(RichViews, EachKeepsItsOwnHeightAndPicture)
{
    const QFont font("DejaVu Sans", 9);
    const double width = 160;
    // The first and last texts are identical, so that equal content at different places in the
    // sequence must give equal heights. The third is not RTF at all but plain Latin-1 text.
    const QByteArray texts[] = {
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 Cuota {\\b pagada}.\\par}",
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red200\\green0\\blue0;}"
        "\\f0\\fs28 Inscripci\\'f3n {\\cf1\\i anulada} \\u8364? con un texto que no cabe en una "
        "l\\'ednea\\par segunda l\\'ednea\\par}",
        "Texto sin formato\r\nen dos l\xedneas",
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 Cuota {\\b pagada}.\\par}",
    };
    QList<double> first;
    // The first round records the heights and the second measures everything again after the other
    // texts have been through, so a height that depended on what was measured before would differ.
    // The loop variable is a reference into the array, which is what makes &text - texts its
    // index.
    for (int round = 0; round < 2; ++round)
        for (const QByteArray &text : texts) {
            const double height = report::richHeight(text, font, width);
            if (round == 0) {
                first << height;
                continue;
            }
            EXPECT_EQ(height, first[&text - texts]) << text.constData();
        }
    EXPECT_EQ(first[0], first[3]);
    EXPECT_GT(first[1], first[0] * 2); // several lines, in a larger size
    for (const int i : {0, 1}) {
        auto own = report::richDocument(texts[i]);
        // The layout must come before size() is read, because the document's height follows from
        // the width and font it is laid out with.
        report::layoutRich(*own, font, width);
        EXPECT_EQ(first[i], own->size().height()) << texts[i].constData();
    }

    // A page of the three views, and the same views in another order: each paint shows each view's
    // own document, the second paint of a page the same as the first.
    constexpr int kBand = 160; // room for the tallest view
    ASSERT_LT(first[1], kBand);
    // Places the views at 0, 160 and 320 whatever their heights, so the same view can be compared
    // between pages by cutting out whole strips.
    auto page = [&](QList<int> order) {
        report::PreparedPage p;
        p.size = QSizeF(200, 3 * kBand);
        double y = 0;
        for (const int i : order) {
            report::PreparedItem item;
            item.kind = report::ItemKind::Rich;
            item.rect = QRectF(0, y, width, first[i]);
            item.font = font.toString();
            item.image = texts[i];
            p.items << item;
            y += kBand;
        }
        return p;
    };
    auto paint = [](const report::PreparedPage &p) {
        QImage image(p.size.toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        report::renderPage(p, painter, 1);
        painter.end();
        return image;
    };
    const report::PreparedPage forward = page({0, 1, 2}), backward = page({2, 1, 0});
    const QImage a = paint(forward), b = paint(backward);
    EXPECT_TRUE(a.save(test::screenshotPath("report_rich_views_painted.png")));
    EXPECT_EQ(paint(forward), a);
    EXPECT_EQ(paint(backward), b);
    // Each band of the page shows what its view holds, wherever the view stands.
    auto band = [](const QImage &image, int at) { return image.copy(0, at * kBand, 200, kBand); };
    EXPECT_EQ(band(a, 0), band(b, 2));
    EXPECT_EQ(band(a, 1), band(b, 1));
    EXPECT_EQ(band(a, 2), band(b, 0));
    // These two keep the equalities above from passing on strips that are all blank or all the
    // same.
    EXPECT_NE(band(a, 0), band(a, 1));
    EXPECT_NE(band(a, 0), band(a, 2));
}

// A rich view measures as high as its document laid out at its width, whatever its paragraphs,
// runs, fonts, sizes, colours and letters, and at every width: the wide ones, where each
// paragraph fits on a line, as well as those where the text breaks.
TEST(RichViews, MeasureAsTheirDocumentLaidOut)
{
    // The head leaves the outermost RTF group open and each body closes it with its last brace.
    // The body that is a single brace is therefore a complete document without text.
    const QByteArray head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 Nimbus "
                            "Roman;}{\\f2 DejaVu Sans Mono;}}{\\colortbl;\\red200\\green0\\blue0;}";
    const QByteArray bodies[] = {
        "\\f0\\fs20 Cuota del mes 1999, pagada en efectivo.\\par}",
        "\\f0\\fs20 Cuota {\\b pagada} {\\i\\fs40 grande} {\\f1\\cf1 roja}.\\par}",
        "\\f1\\fs16 Peque\\'f1a\\par\\fs36 grande\\par\\par\\fs12 \\par ultima}",
        "\\qc\\f2 Centrada\\par\\pard\\qr Derecha {\\fs48    }\\par\\qj Justificada}",
        "\\f0 {\\ul subrayada} {\\strike tachada} \\u8364? \\u8212? \\'80\\'93\\'94 "
        "Ma\\'f1ana\\par}",
        "\\f0\\fs20 {\\fs56  }\\par{\\fs8 x}\\par}",
        "\\f0 Dos\\line l\\'edneas\\tab y tabulador\\par}",
        "\\f0\\fs24 \\u20013?\\u25991? letras de otra escritura\\par}",
        "\\f0\\fs20}",
        "}",
    };
    QFont spaced("DejaVu Sans", 9);
    spaced.setCapitalization(QFont::AllUppercase);
    spaced.setLetterSpacing(QFont::PercentageSpacing, 150);
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("Nimbus Roman", 14), spaced};
    for (const QFont &font : fonts)
        for (const QByteArray &body : bodies) {
            const QByteArray text = head + body;
            // 115 widths, from 20 to 419. The step of 3.5 is exact in binary, so the widths do not
            // drift as they add up.
            for (double width = 20; width <= 420; width += 3.5) {
                auto own = report::richDocument(text);
                report::layoutRich(*own, font, width);
                ASSERT_EQ(report::richHeight(text, font, width), own->size().height())
                    << text.constData() << " at " << width << " in " << font.family().toStdString();
            }
        }
}

// A word wider than its view (a pasted link, a base64 text in a note) is cut into lines that each
// fit as much of it as fits, measured, laid out and drawn in work that grows with its length: at
// 100,000 letters too, which would not end if each cut measured the word again.
TEST(RichViews, AWordWiderThanTheViewIsCutIntoLinesThatFit)
{
    std::atomic<bool> done{false};
    // The cutting runs on the test's own thread and cannot be interrupted from outside, so a
    // second thread keeps the time: 12000 waits of 10 ms are two minutes. It then ends the whole
    // process with _Exit, without running destructors that could wait on the stuck work.
    std::thread watchdog([&done] {
        for (int i = 0; i < 12000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            std::fputs("a long word was still being cut after two minutes\n", stderr);
            std::_Exit(1);
        }
    });
    // A failed ASSERT returns from the test early, and destroying a thread that was not joined
    // would terminate the program. The guard is declared after the thread, so it runs first;
    // setting done lets the watchdog leave at its next 10 ms check.
    const auto joined = qScopeGuard([&] {
        done = true;
        watchdog.join();
    });
    const QFont font("DejaVu Sans", 9);
    const double width = 300, inside = width - 2 * report::richMargin;
    const QFontMetricsF metrics(font, report::measuringDevice());
    // Adds up the advances of single letters, so kerning between neighbours does not count. This
    // is the measure by which the lines below must fit.
    const auto measured = [&metrics](const QString &text) {
        double total = 0;
        for (QChar c : text)
            total += metrics.horizontalAdvance(c);
        return total;
    };
    const struct
    {
        const char *name;
        QByteArray text;
        // True where the text has no spaces. 75000 bytes make exactly 100000 base64 letters
        // without padding, so that text is one word like the first.
        bool oneWord;
    } cases[] = {
        {"letters", QByteArray(100000, 'a'), true},
        {"base64", QByteArray(75000, '\xf1').toBase64(), true},
        {"a link among words",
         "Ver https://ejemplo.org/" + QByteArray(100000, 'b') + "?x=1 antes del lunes", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const report::RichView &view = report::richView(c.text, font, width);
        // These texts must be held as plain lines and not as a document; the checks below work on
        // view.lines.
        ASSERT_FALSE(view.document);
        // A copy, so that the later richHeight calls cannot alter what is being checked.
        const QStringList lines = view.lines;
        // No letter may be lost, repeated or moved by the cuts. Spaces are taken out of both
        // sides, so it makes no difference whether a line keeps the blank at which it was broken.
        EXPECT_EQ(lines.join("").remove(' '), QString::fromLatin1(c.text).remove(' '));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            ASSERT_LE(measured(lines[i]), inside) << i;
            // Cut where the next letter no longer fits.
            if (c.oneWord && i + 1 < lines.size()) {
                // The tightness check leaves out the last line, which has no next letter, and the
                // text with several words, where a line may rightly end early at a space.
                ASSERT_GT(measured(lines[i] + lines[i + 1].front()), inside) << i;
            }
        }
        EXPECT_EQ(report::richHeight(c.text, font, width),
                  lines.size() * metrics.lineSpacing() + 2 * report::richMargin);

        report::PreparedPage page;
        page.size = QSizeF(width + 20, 200);
        report::PreparedItem item;
        item.kind = report::ItemKind::Rich;
        item.image = c.text;
        item.font = font.toString();
        // The view is far taller than the 200 units of the page, so the picture shows its top
        // while renderPage is still handed the complete text.
        item.rect = QRectF(10, 10, width, report::richHeight(c.text, font, width));
        page.items << item;
        QImage image(page.size.toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        report::renderPage(page, painter, 1);
        painter.end();
        EXPECT_TRUE(image.save(
            test::screenshotPath(QStringLiteral("report_rich_long_word_%1.png").arg(&c - cases))));
    }
}

} // namespace

// A page of rich views shows each as its own document draws itself: the same letters in the same
// fonts, sizes and colours, in the same places, aligned the same, kerned the same.
TEST(RichViews, DrawnAsTheirDocumentDraws)
{
    // Also in a view font of spaced small capitals, which the document lays out letter by letter.
    QFont spaced("DejaVu Sans", 9);
    spaced.setCapitalization(QFont::SmallCaps);
    spaced.setLetterSpacing(QFont::PercentageSpacing, 130);
    const QFont fonts[] = {QFont("DejaVu Sans", 9), spaced};
    const QByteArray head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 Nimbus "
                            "Roman;}{\\f2 DejaVu Sans Mono;}}{\\colortbl;\\red200\\green0\\blue0;}";
    const QByteArray bodies[] = {
        "\\f0\\fs20 Cuota del mes 1999, pagada en efectivo. AVAT Te y.\\par}",
        "\\f0\\fs20 Cuota {\\b pagada} {\\i\\fs40 grande} {\\f1\\cf1 roja}.\\par}",
        "\\f1\\fs16 Peque\\'f1a\\par\\fs36 grande\\par\\par\\fs12 \\par \\'faltima}",
        "\\qc\\f2 Centrada\\par\\pard\\qr Derecha {\\fs48    }\\par\\qc Centro {\\b "
        "negrita}  \\par\\qj Justificada}",
        "\\f0 \\u8364? \\u8212? \\'80\\'93\\'94 Ma\\'f1ana \\'c1\\'c9\\'cd {\\ul subrayada}\\par}",
        "\\f0\\fs20 A{V}A{T}e y{.} Te{\\b A}V\\par}",
        "\\f0 Dos\\line l\\'edneas\\tab y tabulador\\par}",
    };
    for (const QFont &font : fonts) {
        SCOPED_TRACE(font.toString().toStdString());
        // Painting at four times the size makes small differences in position visible: 420 by 7 *
        // 140 units become 1680 by 3920 pixels.
        constexpr double kWidth = 400, kBand = 140, kScale = 4;
        report::PreparedPage page;
        page.size = QSizeF(kWidth + 20, std::size(bodies) * kBand);
        for (const QByteArray &body : bodies) {
            report::PreparedItem item;
            item.kind = report::ItemKind::Rich;
            item.image = head + body;
            // The item is not in the list yet, so its size is this item's index: the first view
            // starts at 0 and the next at 140. The height assertion below keeps a view from
            // running into the strip of the one after it.
            item.rect = QRectF(10, page.items.size() * kBand, kWidth,
                               report::richHeight(item.image, font, kWidth));
            ASSERT_LT(item.rect.height(), kBand) << body.constData();
            item.font = font.toString();
            page.items << item;
        }
        auto blank = [&] {
            QImage image((page.size * kScale).toSize(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            return image;
        };
        QImage shown = blank(), own = blank();
        QPainter painter(&shown);
        report::renderPage(page, painter, kScale);
        painter.end();
        // The reference picture repeats by hand the conditions of the first: the scale that
        // renderPage takes as an argument, and antialiasing. If either differed, the pixel
        // comparison would fail for reasons unrelated to the text.
        painter.begin(&own);
        painter.scale(kScale, kScale);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const report::PreparedItem &item : page.items) {
            auto document = report::richDocument(item.image);
            report::layoutRich(*document, font, kWidth);
            painter.save();
            // A document draws from its own origin, so the painter is moved to the item's corner;
            // save and restore keep these moves from adding up over the items.
            painter.translate(item.rect.topLeft());
            document->drawContents(&painter, QRectF(QPointF(0, 0), item.rect.size()));
            painter.restore();
        }
        painter.end();
        EXPECT_TRUE(shown.save(test::screenshotPath(
            QStringLiteral("report_rich_views_as_documents_%1.png").arg(&font - fonts))));
        // Compared strip by strip, 560 pixels each, so that a failure names the body that differs
        // instead of reporting the whole page.
        for (int band = 0; band < int(std::size(bodies)); ++band) {
            const QRect rect(0, int(band * kBand * kScale), shown.width(), int(kBand * kScale));
            EXPECT_EQ(shown.copy(rect), own.copy(rect)) << bodies[band].constData();
        }
    }
}

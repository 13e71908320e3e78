#include "platform/report/PreparedReport.h"
#include "platform/report/PreviewWidget.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/report/Report.h"
#include "platform/ui/Action.h"
#include "tests/report/ReportFixture.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/MemoryCeiling.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tolvana;

namespace {

class PreparedFile : public test::ReportFixture
{
protected:
    report::PreparedReport preparedListing(int members)
    {
        addMembers(4, members - 3);
        report->setReportTemplate(listing("[NUMERO] [NOMBRE] [ALTA]", "dd/mm/yyyy"));
        report->setVariable("Titulo", "Prueba");
        report->page().objects << report::makeLine("Regla", 36, 68, 680);
        report->page().objects << report::makeRich("Rich1", QRectF(460, 32, 256, 34), "");
        report->page().objects.last().richData = "{\\rtf1 Cabecera \\'e9}";
        openQueries();
        EXPECT_TRUE(report->prepare()) << qPrintable(report->lastError());
        return report->prepared();
    }
};

TEST_F(PreparedFile, SavedAndLoadedAsItWas)
{
    const report::PreparedReport prepared = preparedListing(60);
    ASSERT_EQ(prepared.pages.size(), 2);
    QTemporaryDir dir;
    const QString path = dir.filePath("informe.tri");
    ASSERT_TRUE(report::savePreparedReportFile(prepared, path));
    report::PreparedReport loaded;
    QString error;
    ASSERT_TRUE(report::loadPreparedReportFile(path, loaded, &error)) << qPrintable(error);
    EXPECT_EQ(loaded, prepared);
}

// Bytes of a file with a valid header and checksum around the payload given.
QByteArray wrap(const QByteArray &payload, quint16 version = 1)
{
    QByteArray out("TOLVRPT\x1a", 8);
    QDataStream s(&out, QIODevice::Append);
    s << version << quint32(payload.size());
    out += QCryptographicHash::hash(payload, QCryptographicHash::Sha1) + payload;
    return out;
}

TEST_F(PreparedFile, DamagedOrForeignFilesAreRefused)
{
    const QByteArray good = report::savePreparedReport(preparedListing(5));
    QByteArray flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
    // Checksum right, counts wrong: a page count the payload cannot hold, a string longer than
    // what is left, an unknown item kind.
    QByteArray hugeCount;
    {
        QDataStream s(&hugeCount, QIODevice::WriteOnly);
        s << quint32(0) << quint32(0xFFFFFFF0);
    }
    QByteArray longString;
    {
        QDataStream s(&longString, QIODevice::WriteOnly);
        s << quint32(0x7FFFFFF0);
    }
    QByteArray badKind;
    {
        QDataStream s(&badKind, QIODevice::WriteOnly);
        s.setFloatingPointPrecision(QDataStream::DoublePrecision);
        s << quint32(0) << quint32(1) << 756.0 << 1069.2 << quint32(1) << quint8(9);
    }
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"empty", QByteArray(), "El archivo no es un informe guardado o está dañado."},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n0000000000000000000000000000000000", 42),
         "El archivo no es un informe guardado o está dañado."},
        {"cut short", good.left(good.size() - 7),
         "El archivo no es un informe guardado o está dañado."},
        {"a byte changed", flipped, "El archivo no es un informe guardado o está dañado."},
        {"a later version", wrap(good.mid(34), 2),
         "El informe guardado es de una versión (2) que este programa no conoce."},
        {"a huge count", wrap(hugeCount), "El archivo no es un informe guardado o está dañado."},
        {"a long string", wrap(longString), "El archivo no es un informe guardado o está dañado."},
        {"an unknown item", wrap(badKind), "El archivo no es un informe guardado o está dañado."},
        {"bytes left over", wrap(good.mid(34) + "x"),
         "El archivo no es un informe guardado o está dañado."},
    };
    for (const Case &c : cases) {
        report::PreparedReport loaded{"sin tocar", {}};
        QString error;
        EXPECT_FALSE(report::loadPreparedReport(c.bytes, loaded, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_EQ(loaded.title, "sin tocar") << c.what;
    }
    report::PreparedReport loaded;
    EXPECT_TRUE(report::loadPreparedReport(wrap(good.mid(34)), loaded)); // the wrapper is right
}

TEST_F(PreparedFile, ThePreviewRefusesADamagedFileWithAMessageAndKeepsItsPages)
{
    const report::PreparedReport prepared = preparedListing(5);
    QTemporaryDir dir;
    QFile damaged(dir.filePath("roto.tri"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(report::savePreparedReport(prepared).left(100));
    damaged.close();

    report::PreviewWindow window;
    window.report()->setPrepared(prepared);
    window.showPrepared();
    bool opened = true;
    const QStringList boxes =
        test::messageBoxesShownBy([&] { opened = window.openPreparedFile(damaged.fileName()); });
    EXPECT_FALSE(opened);
    EXPECT_EQ(boxes, QStringList{"El archivo no es un informe guardado o está dañado."});
    EXPECT_EQ(window.preview()->report(), prepared);
}

// Guardar and Abrir as the user works them: the chooser opens in the home folder, later where the
// last report went; a name typed without an extension takes the chosen filter's format and
// extension, and a name whose extension says a format gets that format.
TEST_F(PreparedFile, TheChoosersStartAtHomeAndTheFilterDecidesTheFormat)
{
    const report::PreparedReport prepared = preparedListing(5);
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", previousHome); });
    const QString folder = home.filePath("informes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = "PDF (*.pdf)";
    const QString saved = "Informes preparados (*.tri)";
    struct Case
    {
        const char *action;
        QString filter; // empty: as the chooser offers it
        QString typed;
        QString startsIn;
        QString written;
        QByteArray kind;
    } cases[] = {
        {"AGuardar", pdf, folder + "/horarios2", home.path(), "horarios2.pdf", "%PDF"},
        {"AGuardar", {}, "horarios3", folder, "horarios3.tri", "TOLVRPT"},
        {"AGuardar", pdf, "horarios4.tri", folder, "horarios4.tri", "TOLVRPT"},
        {"AGuardar", saved, "horarios5.PDF", folder, "horarios5.PDF", "%PDF"},
        {"AAbrir", {}, "horarios3.tri", folder, {}, {}},
    };
    report::PreviewWindow window;
    window.report()->setPrepared(prepared);
    window.showPrepared();
    window.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString startedIn;
        QTimer chooser;
        chooser.setInterval(1);
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !startedIn.isEmpty())
                return;
            startedIn = dialog->directory().absolutePath();
            if (!c.filter.isEmpty())
                dialog->selectNameFilter(c.filter);
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText(c.typed);
            dialog->grab().save(
                test::screenshotPath(QStringLiteral("report-chooser-%1.png").arg(c.action)));
            QMetaObject::invokeMethod(dialog, "accept"); // as its button does
        });
        chooser.start();
        if (c.written.isEmpty()) // what is opened shows again
            window.preview()->setReport({});
        window.action(c.action)->execute();
        chooser.stop();
        EXPECT_EQ(startedIn, c.startsIn);
        if (c.written.isEmpty()) {
            EXPECT_EQ(window.preview()->report(), prepared);
            continue;
        }
        QFile file(QDir(folder).filePath(c.written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith(c.kind));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({"horarios2.pdf", "horarios3.tri", "horarios4.tri", "horarios5.PDF"}));
}

// A saved report whose every line has a size of its own, 144 lines a page: the fonts a page draws
// with stay whole while the process's table of fonts drops others under them.
report::PreparedReport manyFontSizes(int count, double firstSize, double step = 0.05)
{
    constexpr int kLinesPerPage = 144;
    report::PreparedReport prepared{QStringLiteral("Tamaños"), {}};
    for (int i = 0; i < count; ++i) {
        if (i % kLinesPerPage == 0)
            prepared.pages << report::PreparedPage{QSizeF(756, 1069.2), {}};
        report::PreparedItem item;
        const int line = i % kLinesPerPage;
        item.rect = QRectF(20 + (line % 4) * 180, 20 + (line / 4) * 28, 176, 28);
        item.text = QStringLiteral("Línea %1").arg(i + 1);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(firstSize + i * step);
        item.font = font.toString();
        prepared.pages.last().items << item;
    }
    return prepared;
}

// Thousands of fonts in one report: shown, saved as PDF and printed within a bounded memory, each
// font only as large as what it draws, and the table of them kept to the last ones used.
TEST(SavedReportFonts, AReportWithManySizesShowsPrintsAndExports)
{
    // Each way in gets sizes of its own, so that each one makes new fonts.
    struct Case
    {
        const char *name;
        double firstSize;
        std::function<void(report::PreviewWindow &, const QString &pdf)> run;
    } cases[] = {
        {"preview", 4.01,
         [](report::PreviewWindow &window, const QString &) {
             window.show();
             window.grab().save(test::screenshotPath("report-many-font-sizes.png"));
         }},
        {"pdf", 4.02,
         [](report::PreviewWindow &window, const QString &pdf) {
             EXPECT_TRUE(window.savePreparedFile(pdf));
         }},
        {"print", 4.03,
         [](report::PreviewWindow &window, const QString &pdf) {
             window.printer().setOutputFormat(QPrinter::PdfFormat);
             window.printer().setOutputFileName(pdf);
             EXPECT_TRUE(window.printPrepared());
         }},
    };
    QTemporaryDir dir;
    const test::MemoryCeiling ceiling(qint64(400) * 1024 * 1024);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const report::PreparedReport prepared = manyFontSizes(2000, c.firstSize, 0.01);
        const QString path = dir.filePath(QStringLiteral("%1.tri").arg(c.name));
        ASSERT_TRUE(report::savePreparedReportFile(prepared, path));
        report::PreviewWindow window;
        ASSERT_TRUE(window.openPreparedFile(path));
        const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(c.name));
        c.run(window, pdf);
        if (QString(c.name) != "preview") {
            QFile file(pdf);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().startsWith("%PDF"));
        }
    }
}

// A page drawing with more fonts than the table keeps shows each line as the line drawn alone
// does: no font a line was drawn with was let go before the page was done.
TEST(SavedReportFonts, APageWithMoreFontsThanAreKeptShowsEachLineAsItsOwn)
{
    const report::PreparedPage page = manyFontSizes(144, 6.003, 0.013).pages.first();
    auto blank = [&page] {
        QImage image(page.size.toSize() * 2, QImage::Format_ARGB32);
        image.fill(Qt::white);
        return image;
    };
    QImage whole = blank(), alone = blank();
    QPainter painter(&whole);
    report::renderPage(page, painter, 2);
    painter.end();
    painter.begin(&alone);
    for (const report::PreparedItem &item : page.items)
        report::renderPage(report::PreparedPage{page.size, {item}}, painter, 2);
    painter.end();
    EXPECT_TRUE(whole.save(test::screenshotPath("report-more-fonts-than-kept.png")));
    EXPECT_EQ(whole, alone);
}

// Only a plain file is read as a saved report: a device or a pipe named like one is refused at
// once, without waiting for its other end or reading without end, and the preview keeps its pages.
TEST(SavedReportFiles, DevicesPipesAndFoldersAreRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString zeros = dir.filePath("ceros.tri");
    ASSERT_TRUE(QFile::link("/dev/zero", zeros));
    const QString pipe = dir.filePath("tuberia.tri");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath("carpeta.tri");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString huge = dir.filePath("enorme.tri"); // larger than any saved report, all holes
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(600) * 1024 * 1024));
    }
    const QString refused = "El archivo no es un informe guardado o está dañado.";
    const report::PreparedReport shown = manyFontSizes(3, 10);

    // Should the pipe's opening wait for a writer, one comes once the pipe has been at hand for
    // a long while, so that the test ends and tells. A writer gets in only while a reader holds
    // the pipe: a slow machine that is merely late with the other files releases nothing.
    std::atomic<bool> done{false}, atPipe{false}, released{false};
    std::thread watchdog([&] {
        for (int waited = 0; !done; waited = atPipe ? waited + 1 : 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (waited < 3000 || !atPipe)
                continue;
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released = true;
                ::close(fd);
            }
        }
    });
    const auto joined = qScopeGuard([&] {
        done = true;
        watchdog.join();
    });
    const test::MemoryCeiling ceiling(qint64(2) * 1024 * 1024 * 1024);
    for (const QString &path : {zeros, pipe, folder, huge}) {
        SCOPED_TRACE(path.toStdString());
        report::PreviewWindow window;
        window.report()->setPrepared(shown);
        window.showPrepared();
        bool opened = true;
        atPipe = path == pipe;
        const QStringList boxes =
            test::messageBoxesShownBy([&] { opened = window.openPreparedFile(path); });
        atPipe = false;
        EXPECT_FALSE(opened);
        EXPECT_EQ(boxes, QStringList{refused});
        EXPECT_EQ(window.preview()->report(), shown);
    }
    EXPECT_FALSE(released) << "the pipe was waited for";
}

TEST(PageRange, Texts)
{
    struct Case
    {
        QString text;
        QList<int> pages;
    } cases[] = {
        {"", {1, 2, 3, 4, 5}},
        {"3", {3}},
        {"1,3-4", {1, 3, 4}},
        {" 2 - 3 ", {2, 3}},
        {"4-9", {4, 5}},
        {"0-1", {1}},
        {"x", {}},
        {"1,,2", {}},
        {"7", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(report::parsePageRange(c.text, 5), c.pages) << qPrintable(c.text);
}

// A picture in the page header (the deployer's logo) is drawn on every page; the PDF holds it once,
// every page showing that one copy.
TEST_F(PreparedFile, APictureOnEveryPageIsInThePdfOnce)
{
    addMembers(4, 117);
    report::ReportTemplate t = listing("[NUMERO] [NOMBRE]");
    QImage logo(120, 40, QImage::Format_RGB32);
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x)
            logo.setPixel(x, y, qRgb(x * 2, y * 6, 128));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    t.pages[0].objects.insert(1, report::makePicture("Picture1", QRectF(18, 37, 120, 40), png));
    report->setReportTemplate(t);
    report->setVariable("Titulo", "Prueba");
    openQueries();
    ASSERT_TRUE(report->prepare());
    const report::PreparedReport &prepared = report->prepared();
    ASSERT_GE(prepared.pages.size(), 3);
    const QString pdf = test::screenshotPath("report-logo-on-every-page.pdf");
    ASSERT_TRUE(report::exportPdf(prepared, pdf));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("/Subtype /Image"), 1);
    // Every page draws it: each page's resources name that one picture.
    static const QRegularExpression named("/Im(\\d+) (\\d+) 0 R");
    QStringList pictures;
    for (auto it = named.globalMatch(QString::fromLatin1(bytes)); it.hasNext();)
        pictures << it.next().captured(2);
    EXPECT_EQ(pictures.size(), prepared.pages.size());
    EXPECT_EQ(pictures.count(pictures.value(0)), pictures.size())
        << pictures.join(' ').toStdString();
    // The last page as it is drawn, its logo included.
    const report::PreparedPage &last = prepared.pages.last();
    QImage page(last.size.toSize(), QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    report::renderPage(last, painter, 1);
    painter.end();
    EXPECT_TRUE(page.save(test::screenshotPath("report-logo-on-every-page-last.png")));
}

TEST_F(PreparedFile, PdfAndPreviewPictures)
{
    const report::PreparedReport prepared = preparedListing(60);
    const QString pdf = test::screenshotPath("report-listing.pdf");
    QString error;
    ASSERT_TRUE(report::exportPdf(prepared, pdf, &error)) << qPrintable(error);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                  bytes.count("/Type /Page "),
              2);

    // The preview at its first page, then at the last with the whole page shown.
    report::PreviewWindow window;
    window.report()->setPrepared(prepared);
    window.showPrepared();
    window.show();
    EXPECT_TRUE(window.action("AAjustar")->isChecked());
    window.action("APrimera")->update();
    window.action("ASiguiente")->update();
    EXPECT_FALSE(window.action("APrimera")->isEnabled());
    EXPECT_TRUE(window.action("ASiguiente")->isEnabled());
    window.grab().save(test::screenshotPath("report-preview-window.png"));
    window.action("AUltima")->execute();
    window.action("APagina")->execute();
    EXPECT_EQ(window.preview()->currentPage(), 2);
    EXPECT_FALSE(window.action("AAjustar")->isChecked());
    window.action("APrimera")->update();
    window.action("ASiguiente")->update();
    EXPECT_TRUE(window.action("APrimera")->isEnabled());
    EXPECT_FALSE(window.action("ASiguiente")->isEnabled());
    window.grab().save(test::screenshotPath("report-preview-window-whole-page.png"));

    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm is not installed (poppler-utils): the PDF's first page is not "
                        "turned into a picture";
    const QString prefix = test::screenshotPath("report-listing-pdf-page");
    QProcess run;
    run.start(pdftoppm, {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(prefix + ".png"));
}

// Each time the preview becomes the active window again, back from a dialog it opened or from
// another window, it shows the page at its real size with that button pressed, whatever zoom was
// chosen before.
TEST_F(PreparedFile, ThePreviewIsAtRealSizeEachTimeItIsActivated)
{
    report::PreviewWindow window;
    window.report()->setPrepared(preparedListing(60));
    window.showPrepared();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    auto *realSize = window.findChild<QToolButton *>("frSpeedButton2");
    auto *wholePage = window.findChild<QToolButton *>("frSpeedButton1");
    ASSERT_TRUE(realSize && wholePage);
    const double real = window.preview()->scale();
    const auto atRealSize = [&] {
        return window.action("AAjustar")->isChecked() && realSize->isChecked() &&
               window.preview()->zoomMode() == report::PreviewWidget::ZoomMode::Factor &&
               window.preview()->scale() == real;
    };
    EXPECT_TRUE(atRealSize());

    for (const bool ownDialog : {true, false}) {
        SCOPED_TRACE(ownDialog ? "back from a dialog it opened" : "back from another window");
        wholePage->click();
        ASSERT_FALSE(atRealSize());
        {
            QDialog away(ownDialog ? &window : nullptr);
            away.setWindowTitle(QStringLiteral("Imprimir"));
            away.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isActiveWindow(); }, 5000));
            EXPECT_FALSE(atRealSize());
            away.close();
        }
        if (!window.isActiveWindow())
            window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        EXPECT_TRUE(QTest::qWaitFor(atRealSize, 5000));
        EXPECT_FALSE(wholePage->isChecked());
    }
    window.grab().save(test::screenshotPath("report-preview-back-at-real-size.png"));
}

// The pictures of a saved report are read within bounds when its page is drawn: one hiding
// compressed text is drawn whole and small, one larger than a page shows is left out, and the rest
// of the page is drawn.
TEST(PreparedPictures, APictureBreakingABoundIsLeftOutAndTheRestDrawn)
{
    namespace pictures = test::pictures;
    const QImage logo = pictures::bands(40, 30);
    const auto item = [](report::ItemKind kind, const QRectF &rect, const QByteArray &image) {
        report::PreparedItem it;
        it.kind = kind;
        it.rect = rect;
        it.image = image;
        return it;
    };
    report::PreparedReport saved;
    saved.title = "Fotos";
    report::PreparedPage page;
    page.size = QSizeF(300, 200);
    page.items << item(
        report::ItemKind::Image, QRectF(10, 10, 40, 30),
        pictures::withChunks(pictures::encoded(logo, "PNG"), pictures::hiddenText(16, 7'000'000)));
    page.items << item(report::ItemKind::Image, QRectF(60, 10, 40, 30),
                       pictures::encoded(pictures::bands(4097, 2), "PNG"));
    report::PreparedItem text = item(report::ItemKind::Text, QRectF(10, 100, 200, 30), {});
    text.text = "Página 1";
    text.font = QFont("DejaVu Sans", 14).toString();
    page.items << text;
    saved.pages << page;

    QTemporaryDir folder;
    const QString path = folder.filePath("fotos." + report::preparedReportSuffix());
    ASSERT_TRUE(report::savePreparedReportFile(saved, path));
    report::PreparedReport loaded;
    QString error;
    ASSERT_TRUE(report::loadPreparedReportFile(path, loaded, &error)) << qPrintable(error);
    ASSERT_EQ(loaded, saved);

    QImage drawn(300, 200, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        const test::MemoryCeiling ceiling(64 * 1024 * 1024);
        QPainter painter(&drawn);
        report::renderPage(loaded.pages[0], painter, 1);
    }
    drawn.save(test::screenshotPath("report-pictures-within-bounds.png"));
    EXPECT_EQ(drawn.copy(10, 10, 40, 30), logo);
    QImage white(40, 30, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(drawn.copy(60, 10, 40, 30), white);
    QImage blank(200, 30, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_NE(drawn.copy(10, 100, 200, 30), blank);
}

} // namespace

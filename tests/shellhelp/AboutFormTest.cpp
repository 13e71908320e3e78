/*
 * Checks what the about box shows on its three pages: the program's title and version, the
 * versions of the modules handed to it, and the credits of free programs. The texts are compared
 * as plain text, and the character formats are looked up by line. The program's title and the
 * desktop opener are set from outside the form, so the tests that depend on them set them before
 * they build it.
 */
#include "shell/help/AboutForm.h"

#include "platform/ui/Application.h"
#include "shell/help/DesktopOpener.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace tolvana::shell;

namespace {

// Finds the first block whose whole text equals the line and gives the format of its first
// fragment, so a line in mixed formats answers for its beginning only.
QTextCharFormat formatOfLine(QTextBrowser *text, const QString &line)
{
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next())
        if (block.text() == line)
            return block.begin().fragment().charFormat();
    // Marks the test as failed without ending it, so a default format is still returned to the
    // caller.
    ADD_FAILURE() << "no line " << line.toStdString();
    return {};
}

TEST(AboutForm, ShowsTheProgramsTitleAndTheVersionOfItsRecord)
{
    tolvana::ui::Application::setTitle(QStringLiteral("Tolvana Gimnasios"));
    TAboutForm about;
    EXPECT_EQ(about.windowTitle(), "Acerca del Programa");
    EXPECT_EQ(about.titleLabel()->text(), "Tolvana Gimnasios");
    // The test program's own record: 0.1.2.3.
    EXPECT_EQ(about.versionLabel()->text(), "Versión: 0.1/2.3");
    // The first two numbers are joined by a dot, then a slash, then the last two.
    EXPECT_EQ(versionText({1, 0, 1, 64}), "Versión: 1.0/1.64");
}

TEST(AboutForm, OneNameAndVersionPerModuleThatCarriesARecord)
{
    tolvana::ui::Application::setTitle(QStringLiteral("Tolvana Gimnasios"));
    TAboutForm about;
    // The record's product name wins over the name given here: the first module appears as "Módulo
    // de prueba", not as "cuentas". The last file does not exist and is passed over without a
    // line.
    about.SetModuleVersions({
        {TOLVANA_MODULE_WITH_RECORD, "cuentas"},   // a bare name, found beside the program
        {TOLVANA_MODULE_WITHOUT_RECORD, "socios"}, // no record: no lines
        {TOLVANA_MODULE_WITHOUT_NAME, "Caja"},     // no product name: the module's own name
        {TOLVANA_MODULE_FULL_NAME, QString()},     // no ModuleName export: not listed
        {"noExiste.qpk", "fantasma"},
    });
    // Each listed module adds an empty line, its name and its version, hence the newline at the
    // start.
    EXPECT_EQ(about.modulesText()->toPlainText(),
              "\nMódulo de prueba\nVersión: 1.0/1.64\n\nCaja\nVersión: 3.1/0.7");
    const QTextCharFormat name = formatOfLine(about.modulesText(), "Caja");
    EXPECT_EQ(name.foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(name.fontWeight(), QFont::Bold);
    const QTextCharFormat version = formatOfLine(about.modulesText(), "Versión: 3.1/0.7");
    EXPECT_EQ(version.foreground().color(), QColor(Qt::darkGreen));
    EXPECT_NE(version.fontWeight(), QFont::Bold);

    about.pages()->setCurrentIndex(1);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, 60000));
    about.grab().save(tolvana::test::screenshotPath(QStringLiteral("about-box-modules.png")));
    about.pages()->setCurrentIndex(2);
    // Lets the events queued by the change of page run before the picture is taken.
    QCoreApplication::processEvents();
    about.grab().save(tolvana::test::screenshotPath(QStringLiteral("about-box-free-programs.png")));
    about.pages()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    about.grab().save(tolvana::test::screenshotPath(QStringLiteral("about-box-program.png")));
}

TEST(AboutForm, AModuleNameIsShownAsItIsNeverAsMarkup)
{
    TAboutForm about;
    // This module has no product name, so the given one is shown. Read as markup, the tags would
    // vanish and "&amp;" would become "&".
    about.SetModuleVersions({{TOLVANA_MODULE_WITHOUT_NAME, "<b>Caja</b> &amp;"}});
    EXPECT_EQ(about.modulesText()->toPlainText(), "\n<b>Caja</b> &amp;\nVersión: 3.1/0.7");
}

TEST(AboutForm, TheFreeProgramsAreListedWithLinksTheDesktopOpens)
{
    QList<QUrl> opened;
    // Records the address and answers that it was opened, so no browser starts during the test.
    setDesktopOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    TAboutForm about;
    const QString credits = about.creditsText()->toPlainText();
    // The newlines on both sides ask for the product on a line of its own, not just a mention
    // within a sentence.
    for (const char *product : {"Qt", "Firebird", "OpenSSL", "7-Zip"})
        EXPECT_TRUE(credits.contains(QStringLiteral("\n%1\n").arg(product))) << product;
    EXPECT_EQ(formatOfLine(about.creditsText(), "Firebird").foreground().color(), QColor(Qt::red));

    // The click below needs the credits page to be the current one and on screen.
    about.pages()->setCurrentIndex(2);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, 60000));
    QTextBrowser *text = about.creditsText();
    QTextCursor onLink(text->document());
    // The cursor that find returns stands at the end of the match; four characters back is just
    // before ".org", well inside the link.
    onLink.setPosition(text->document()->find("https://firebirdsql.org").position() - 4);
    // cursorRect answers in the viewport's coordinates, so the click goes to the viewport and not
    // to the browser itself.
    const QPoint point = text->cursorRect(onLink).center();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://firebirdsql.org")});
    // The opener holds a reference to the local list, so it must not stay set after the test.
    setDesktopOpener({});
}

} // namespace

#include "platform/config/Folders.h"
#include "shell/help/AboutForm.h"
#include "shell/help/DesktopOpener.h"
#include "shell/help/ServerInfo.h"
#include "tests/net/TestHttpServer.h"
#include "tests/shell/ShellFixture.h"
#include "tests/shellhelp/CompiledHelpSample.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

namespace tolvana::test {
namespace {

const QString kNewsPath = QStringLiteral("/clientes/sinfo.php");

// Creates the folder first, as QFile does not create missing directories. ASSERT_TRUE can be used
// here because the function returns void; on failure it leaves only this function, and the calling
// test goes on.
void write(const QString &fileName, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(fileName).path());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The main window's help items, about box and news, over the fixture modules and the
// installation settings each test writes.
class HelpAboutNewsTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // No help file of an earlier test.
        QDir(getUsersFolder() + "Ayuda").removeRecursively();
        // Nothing is really opened: the path is recorded and true is returned, which tells the
        // caller that opening worked.
        shell::setDesktopOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        // The opener holds a pointer to this fixture, so it is taken out before the fixture goes.
        shell::setDesktopOpener({});
        ShellFixture::TearDown();
    }

    // Installation settings holding these lines only.
    config::InstallationSettings installation(const QByteArray &lines)
    {
        // The second path names a file this fixture never writes, so user settings cannot mix with
        // the given lines.
        const QString system = m_scratch->filePath("installation.conf");
        write(system, lines);
        return config::InstallationSettings(system, m_scratch->filePath("sin-usuario.conf"));
    }
    // Matches the whole caption, ampersand included. A missing item is reported here and comes
    // back as null, so callers must check it before triggering.
    QAction *helpItem(TMainForm &main, const QString &caption)
    {
        for (QAction *item : main.helpMenu()->actions())
            if (item->text() == caption)
                return item;
        ADD_FAILURE() << "no help item " << caption.toStdString();
        return nullptr;
    }

    QStringList opened;
};

TEST_F(HelpAboutNewsTest, EachHelpItemShowsItsOwnHelpFile)
{
    addModules({"fxalfa", "fxbeta"});
    TMainForm &main = startMain();
    main.setInstallationSettings(installation("# sin servicio de descarga\n"));
    EXPECT_EQ(captions(main.helpMenu()), (QStringList{"&General", "Alfa 1.0", "Beta 1.0"}));
    const QString ayuda = getUsersFolder() + "Ayuda/";
    // Files are written for the program and Beta only. Alfa stays without one and becomes the case
    // of the missing file.
    write(ayuda + "tolvana.chm", "programa");
    write(ayuda + "fxbeta.chm", "beta");

    const struct
    {
        const char *item;
        QString helpFile;
        bool installed;
    } cases[] = {
        {"&General", ayuda + "tolvana.chm", true},
        {"Beta 1.0", ayuda + "fxbeta.chm", true},
        {"Alfa 1.0", ayuda + "fxalfa.chm", false},
    };
    // Both records are cleared for each item, so an opening or a message left from the item before
    // cannot count. The window's help file is set even when the file is missing.
    for (const auto &c : cases) {
        opened.clear();
        asked.clear();
        QAction *item = helpItem(main, c.item);
        ASSERT_TRUE(item);
        item->trigger();
        EXPECT_EQ(main.helpFile(), c.helpFile) << c.item;
        EXPECT_EQ(opened, c.installed ? QStringList{c.helpFile} : QStringList()) << c.item;
        // With no download service set, a missing file is only reported.
        EXPECT_EQ(asked, c.installed ? QStringList()
                                     : QStringList{"El archivo de ayuda requerido no está "
                                                   "instalado en el equipo"})
            << c.item;
    }
}

TEST_F(HelpAboutNewsTest, ADownloadedHelpFileBecomesTheWindowsHelpFile)
{
    TestHttpServer server;
    // The setting below holds only the server's address; the path and the "fl" query are added by
    // the program, as the request checked at the end shows.
    server.serveFile("/descargas/descargarAyuda.php", test::compiledHelpSample(4000));
    TMainForm &main = startMain();
    main.setInstallationSettings(
        installation("HelpDownloadAddress=" + server.url(QString()).toString().toUtf8() + "\n"));
    helpItem(main, "&General")->trigger();
    const QString target = getUsersFolder() + "Ayuda/tolvana.chm";
    // The file is awaited first and its opening separately, since the opening may come a moment
    // after the file appears on disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(target); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000));
    EXPECT_EQ(main.helpFile(), target);
    EXPECT_EQ(opened, QStringList{target});
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().first().target,
              "/descargas/descargarAyuda.php?fl=tolvana/tolvana.chm");
}

TEST_F(HelpAboutNewsTest, TheAboutBoxListsTheModulesThatAttached)
{
    addModules({"fxalfa", "fxfalla", "fxsinnombre"});
    TMainForm &main = startMain();
    QString modules;
    QString title;
    // The trigger below blocks in the modal box, so this is queued first and runs once the box's
    // event loop turns. It copies what the checks need and then rejects the box, which lets the
    // trigger return.
    QTimer::singleShot(0, &main, [&] {
        auto *about = qobject_cast<shell::TAboutForm *>(QApplication::activeModalWidget());
        if (!about)
            return;
        title = about->windowTitle();
        modules = about->modulesText()->toPlainText();
        // Brings the second page to the front for the screenshot; the text was already read
        // without it.
        about->pages()->setCurrentIndex(1);
        about->grab().save(screenshotPath("shell-about-box-modules.png"));
        about->reject();
    });
    main.sistemaItem()->menu()->actions().first()->trigger();
    EXPECT_EQ(title, "Acerca del Programa");
    // The module whose attach failed has no line; one without a product name shows the name its
    // ModuleName gave.
    EXPECT_EQ(modules, "\nAlfa 1.0\nVersión: 1.0/0.0\n\nfxsinnombre.qpk\nVersión: 1.0/0.0");
}

TEST_F(HelpAboutNewsTest, TheAboutBoxShowsTheProgramsPictureAtItsTop)
{
    TMainForm &main = startMain();
    QPixmap picture;
    QTimer::singleShot(0, &main, [&] {
        auto *about = qobject_cast<shell::TAboutForm *>(QApplication::activeModalWidget());
        if (!about)
            return;
        // The picture is looked for in the first item of the layout, so one placed lower down
        // leaves the pixmap null and fails the test.
        if (auto *top = qobject_cast<QLabel *>(about->layout()->itemAt(0)->widget()))
            picture = top->pixmap();
        about->grab().save(screenshotPath("shell-about-box-picture.png"));
        about->reject();
    });
    main.sistemaItem()->menu()->actions().first()->trigger();
    ASSERT_FALSE(picture.isNull());
    // The middle pixel must not be fully transparent and must differ from the one on row 6 of the
    // same column, so an evenly filled picture fails.
    const QImage image = picture.toImage();
    // Drawn, not a blank square.
    EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0);
    EXPECT_NE(image.pixel(image.width() / 2, image.height() / 2),
              image.pixel(image.width() / 2, 6));
}

TEST_F(HelpAboutNewsTest, TheNewsComeOnTheFirstShowOnly)
{
    TestHttpServer server;
    test::HttpAnswer answer;
    answer.body = "<general><![CDATA[Cerrado el lunes]]></general>"
                  "<usuario><![CDATA[Su cuota vence el viernes]]></usuario>";
    // The answer must be in place before the window is shown, because showing it is what starts
    // the request.
    server.answer(kNewsPath, answer);
    addModules({"fxalfa", "fxbeta"});
    TMainForm &main = startMain();
    main.setInstallationSettings(installation(
        "NewsHost1=" + server.url(QString()).toString().toUtf8() + "\nInstallationId=gimnasio\n"));
    main.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return main.serverInfo()->toPlainText().contains("Su cuota vence el viernes"); },
        20000));
    EXPECT_EQ(main.serverInfo()->toPlainText(), "\nCerrado el lunes\nSu cuota vence el viernes");
    main.grab().save(screenshotPath("shell-main-window-news.png"));
    // The thread pointer has to be null again before the second show; otherwise a first request
    // still running would look like a new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.newsThread() == nullptr; }, 5000));

    main.hide();
    main.show();
    EXPECT_FALSE(main.newsThread());
}

TEST_F(HelpAboutNewsTest, WithoutNewsHostsNoRequestIsMade)
{
    TMainForm &main = startMain();
    // Only the second host is set: without NewsHost1 no request starts, even though another
    // address is there.
    main.setInstallationSettings(installation("NewsHost2=http://127.0.0.1:9\n"));
    main.show();
    EXPECT_FALSE(main.newsThread());
}

TEST_F(HelpAboutNewsTest, AnEndingWindowCutsANewsRequestThatGetsNoAnswer)
{
    // Takes the connection and never answers.
    QTcpServer silent;
    // No port is given, so the system picks a free one, which then goes into the setting.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TMainForm &main = startMain();
    main.setInstallationSettings(installation(
        QStringLiteral("NewsHost1=http://127.0.0.1:%1\n").arg(silent.serverPort()).toUtf8()));
    main.show();
    ASSERT_TRUE(main.newsThread());
    // Waits for the connection so that the window is ended while the request is really under way
    // and not before it has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, 10000));

    // A QPointer turns null when its object is deleted, so it can tell after the window's end
    // whether the thread object is gone.
    const QPointer<shell::TServerInfoThread> news = main.newsThread();
    QElapsedTimer clock;
    clock.start();
    destroyMain();
    // The request would wait 15 s for an answer; the end must not, and leaves no thread running.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(news);
}

} // namespace
} // namespace tolvana::test

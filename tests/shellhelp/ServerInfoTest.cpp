/*
 * Runs the news thread against local HTTP servers and checks which host is asked, what is sent and
 * what is finally shown. ServerNewsTest::fetch drives each run: the worker asks the first host,
 * turns to the second if that fails, and queues the parsed news for the GUI thread, where a
 * callback keeps it. Servers and callback share the test's thread, so its events must keep running
 * during a fetch. The last tests need no server: they parse replies and write news into a text
 * area directly.
 */
#include "shell/help/ServerInfo.h"

#include "platform/config/InstallationSettings.h"
#include "platform/ui/Application.h"
#include "shell/help/HelpMenu.h"
#include "shell/help/InternetAccess.h"
#include "tests/net/TestHttpServer.h"
#include "tests/support/WidgetTesting.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <optional>

using namespace tolvana::shell;
using tolvana::test::HttpAnswer;
using tolvana::test::TestHttpServer;

namespace {

const QString kPath = QStringLiteral("/clientes/sinfo.php");

HttpAnswer reply(const QByteArray &body, int status = 200)
{
    HttpAnswer answer;
    answer.status = status;
    answer.reason = status == 200 ? "OK" : "Internal Server Error";
    answer.body = body;
    return answer;
}

// An address where nothing listens.
QString closedPort()
{
    // The system picks a free port, which has to be read while the server still listens; the
    // server closes when it goes out of scope, leaving the port without a listener.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
}

QString base(const TestHttpServer &server)
{
    return server.url(QString()).toString();
}

class ServerNewsTest : public ::testing::Test
{
protected:
    // Runs the thread to its end and lets what it queued for the GUI thread run. Gives the news
    // shown, if any.
    std::optional<ServerNews> fetch(const NewsSettings &settings)
    {
        // Stays empty unless the callback runs, which tells "nothing shown" apart from news whose
        // notices are empty. The callback writes to this local by reference, so its queued call
        // has to be delivered before the return.
        std::optional<ServerNews> shown;
        TServerInfoThread thread(settings, [&shown](const ServerNews &news) { shown = news; });
        thread.start();
        // The servers answer on this thread: it keeps its events going while the worker asks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isFinished(); }, 40000));
        QCoreApplication::processEvents();
        return shown;
    }

    // GoogleTest builds a new fixture for each test, so the request counts start at zero every
    // time.
    TestHttpServer first;
    TestHttpServer second;
};

TEST_F(ServerNewsTest, TheFirstHostsNewsAreShown)
{
    first.answer(kPath, reply("<r><general><![CDATA[Cerrado el lunes]]></general>"
                              "<usuario><![CDATA[Su licencia vence pronto]]></usuario></r>"));
    second.answer(kPath, reply("<general><![CDATA[segundo]]></general>"));
    // The name is chosen for its encoding: Ñ and ú are one byte each in Windows-1252 but two in
    // UTF-8, and the closing "dú?" (64 FA 3F) ends in six one bits, which Base64 writes as "/", a
    // character that must then be percent-encoded.
    const auto news = fetch({base(first), base(second), QStringLiteral("Gimnasio Ñandú?"), {}});
    ASSERT_TRUE(news);
    EXPECT_EQ(*news, (ServerNews{"Cerrado el lunes", "Su licencia vence pronto"}));
    EXPECT_TRUE(second.requests().isEmpty());
    ASSERT_EQ(first.requests().size(), 1);
    // The identifier's Windows-1252 bytes in Base64 ("R2ltbmFzaW8g0WFuZPo/"), percent-encoded.
    EXPECT_EQ(first.requests().first().target, "/clientes/sinfo.php?user=R2ltbmFzaW8g0WFuZPo%2F");
}

TEST_F(ServerNewsTest, TheSecondHostIsAskedOnlyWhenTheFirstFails)
{
    // The first host is given as a function so that it is set up only when its case runs. The
    // error page holds a well-formed notice: the status alone must make the host count as failed.
    const struct
    {
        const char *name;
        std::function<QString(TestHttpServer &)> firstHost;
    } cases[] = {
        {"an error status",
         [](TestHttpServer &server) {
             server.answer(kPath, reply("<general><![CDATA[página de error]]></general>", 500));
             return base(server);
         }},
        {"nothing listening", [](TestHttpServer &) { return closedPort(); }},
    };
    second.answer(kPath, reply("<general><![CDATA[Del segundo]]></general>"));
    for (const auto &c : cases) {
        const auto news = fetch({c.firstHost(first), base(second), QStringLiteral("id"), {}});
        ASSERT_TRUE(news) << c.name;
        EXPECT_EQ(*news, (ServerNews{"Del segundo", QString()})) << c.name;
    }
}

// A news server that sends without end is cut at the news' limit and counts as failed: the
// second host is asked, and the program's memory is not filled.
TEST_F(ServerNewsTest, AnEndlessReplyIsCutAndTheSecondHostAsked)
{
    HttpAnswer endless = reply(QByteArray(64 * 1024, 'x'));
    // With no length announced, the client cannot refuse the reply in advance and has to count
    // what arrives.
    endless.sendLength = false;
    endless.endlessUpTo = qint64(256) * 1024 * 1024; // the server's own end, far past the limit
    first.answer(kPath, endless);
    second.answer(kPath, reply("<general><![CDATA[Del segundo]]></general>"));
    const auto news = fetch({base(first), base(second), QStringLiteral("id"), {}});
    ASSERT_TRUE(news);
    EXPECT_EQ(*news, (ServerNews{"Del segundo", QString()}));
    // Far below the server's own end of 256 MiB, so it was the client that broke off.
    EXPECT_LT(first.bodyBytesSent(), qint64(32) * 1024 * 1024);
}

// A news server that keeps a fair pace but would take minutes is cut at the request's deadline,
// whatever its rate, and the second host is asked.
TEST_F(ServerNewsTest, AReplyThatWouldTakeMinutesIsCutAtTheDeadline)
{
    // 3,000 bytes a second: over a minute before its notice comes.
    HttpAnswer slow =
        reply(QByteArray(200 * 1024, ' ') + "<general><![CDATA[Del primero]]></general>");
    // A piece arrives every 100 ms, so the connection is never idle for long and only a limit on
    // the total time can end it. The 204,800 spaces alone would take about 68 seconds, longer than
    // the 40 that fetch waits.
    slow.chunkSize = 300;
    slow.chunkDelayMs = 100;
    first.answer(kPath, slow);
    second.answer(kPath, reply("<general><![CDATA[Del segundo]]></general>"));
    NewsSettings settings{base(first), base(second), QStringLiteral("id"), {}};
    settings.deadlineMs = 1000;
    const auto news = fetch(settings);
    ASSERT_TRUE(news);
    EXPECT_EQ(*news, (ServerNews{"Del segundo", QString()}));
}

TEST_F(ServerNewsTest, NothingIsShownWhenNeitherHostAnswersOrNoneIsSet)
{
    first.answer(kPath, reply("x", 500));
    EXPECT_FALSE(fetch({base(first), closedPort(), QStringLiteral("id"), {}}));
    // An empty first host means no news at all: the second is not asked, although it is set.
    EXPECT_FALSE(fetch({QString(), base(second), QStringLiteral("id"), {}}));
    EXPECT_TRUE(second.requests().isEmpty());
}

TEST_F(ServerNewsTest, NothingIsShownOnceTheProgramIsTerminating)
{
    first.answer(kPath, reply("<general><![CDATA[tarde]]></general>"));
    // The flag outlives the test, so it is put back before anything is checked. The single request
    // below shows that the host was still asked and only the showing was held back.
    tolvana::ui::Application::setTerminating(true);
    const auto news = fetch({base(first), QString(), QStringLiteral("id"), {}});
    tolvana::ui::Application::setTerminating(false);
    EXPECT_FALSE(news);
    EXPECT_EQ(first.requests().size(), 1);
}

TEST_F(ServerNewsTest, TheProxyIsUsedOnlyWhenAccesoSaysSo)
{
    first.answer(kPath, reply("<general><![CDATA[hola]]></general>"));
    TestHttpServer proxy;
    proxy.answer(kPath, reply("<general><![CDATA[por el proxy]]></general>"));
    const QString proxyPort = QString::number(proxy.port());
    const struct
    {
        const char *acceso;
        const char *general;
    } cases[] = {{"", "hola"}, {"0", "hola"}, {"1", "por el proxy"}};
    for (const auto &c : cases) {
        const auto proxySettings = proxyFor({c.acceso, "127.0.0.1", proxyPort});
        const auto news = fetch({base(first), QString(), QStringLiteral("id"), proxySettings});
        ASSERT_TRUE(news) << c.acceso;
        EXPECT_EQ(news->general, c.general) << c.acceso;
    }
    ASSERT_EQ(proxy.requests().size(), 1);
    // A client sends a proxy the whole address as the target, but sends the host itself only the
    // path, so this proves the request was made as a proxy request.
    EXPECT_TRUE(proxy.requests().first().target.startsWith("http://"));
}

TEST_F(ServerNewsTest, InstallationSettingsThatCannotBeReadMakeNoRequest)
{
    first.answer(kPath, reply("<general><![CDATA[hola]]></general>"));
    QTemporaryDir folder;
    const QString systemFile = folder.filePath("sistema.conf");
    const QString userFile = folder.filePath("usuario.conf");
    // The file closes as the lambda returns, so the content is on disk before the settings are
    // read. Opening with WriteOnly replaces what the previous case wrote.
    const auto write = [](const QString &fileName, const QByteArray &content) {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(systemFile, "NewsHost1=" + base(first).toUtf8() + "\nInstallationId=id\n" +
                          "HelpDownloadAddress=" + base(first).toUtf8() + "\n");
    // The byte F1 followed by "a" is not valid UTF-8, and that one bad user file must void the
    // sound system file too: no news and no download address. The literal is split because "a" is
    // a hexadecimal digit and would otherwise join the escape.
    const struct
    {
        const char *name;
        QByteArray userContent;
        bool readable;
    } cases[] = {
        {"readable", "# nada\n", true},
        {"saved as Latin-1",
         "NewsHost2=se\xf1"
         "al\n",
         false},
    };
    for (const auto &c : cases) {
        write(userFile, c.userContent);
        const tolvana::config::InstallationSettings installation(systemFile, userFile);
        EXPECT_EQ(fetch(newsSettingsFrom(installation, {})).has_value(), c.readable) << c.name;
        EXPECT_EQ(helpContextFor("Tolvana", installation, {}).downloadAddress.isEmpty(),
                  !c.readable)
            << c.name;
    }
    EXPECT_EQ(first.requests().size(), 1);
}

TEST(ServerNewsArea, TheNewsReachTheAreaOnlyWhileItExists)
{
    // Allocated on the heap so that it can be deleted while the function made for it is still
    // held.
    auto *serverInfo = new QTextEdit;
    const TServerInfoThread::Show show = TServerInfoThread::showIn(serverInfo);
    show({"Abierto", QString()});
    EXPECT_EQ(serverInfo->toPlainText(), "\nAbierto");
    delete serverInfo;
    show({"tarde", QString()}); // nothing to show it in, and no crash
}

TEST(ServerNewsReply, EachNoticeNeedsBothItsMarkersStartFirst)
{
    // The two notices are read independently, so one may be missing. In the reversed case both
    // markers are present, but the end comes before the start, which gives no notice.
    const struct
    {
        QByteArray reply;
        ServerNews news;
    } cases[] = {
        {"<general><![CDATA[solo general]]></general>", {"solo general", ""}},
        {"<usuario><![CDATA[solo usuario]]></usuario>", {"", "solo usuario"}},
        {"<general><![CDATA[sin final", {"", ""}},
        {"]]></general><general><![CDATA[al revés", {"", ""}},
        {"<usuario><![CDATA[Se\xf1or]]></usuario>", {"", "Señor"}}, // read as Windows-1252
        {"", {"", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseServerNews(c.reply), c.news) << c.reply.constData();
}

TEST(ShowServerInfo, AppendsAnEmptyLineThenGreenAndRedPlainText)
{
    QTextEdit serverInfo;
    serverInfo.setReadOnly(true);
    serverInfo.setPlainText(QStringLiteral("Bienvenido"));
    ShowServerInfo(&serverInfo, {"<b>Cerrado</b> el lunes", "Su licencia vence"});
    EXPECT_EQ(serverInfo.toPlainText(), "Bienvenido\n\n<b>Cerrado</b> el lunes\nSu licencia vence");
    // Block 0 is the earlier text and block 1 the empty line, so the notices are blocks 2 and 3.
    // The markup shows literally because the text is inserted as plain text.
    const QTextBlock general = serverInfo.document()->findBlockByNumber(2);
    const QTextBlock usuario = serverInfo.document()->findBlockByNumber(3);
    EXPECT_EQ(general.begin().fragment().charFormat().foreground().color(), QColor(Qt::darkGreen));
    EXPECT_EQ(usuario.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(serverInfo.textCursor().position(), 0);
    EXPECT_FALSE(serverInfo.textCursor().hasSelection());

    QTextEdit empty;
    ShowServerInfo(&empty, {"Solo general", QString()});
    EXPECT_EQ(empty.toPlainText(), "\nSolo general");
    // With both notices empty, the separating line is still added, but no line for either notice.
    ShowServerInfo(&empty, {});
    EXPECT_EQ(empty.toPlainText(), "\nSolo general\n");

    // A second call adds below the first news and does not replace it.
    ShowServerInfo(&serverInfo, {"Solo general", QString()});
    EXPECT_TRUE(serverInfo.toPlainText().endsWith("Su licencia vence\n\nSolo general"));
    serverInfo.resize(420, 160);
    serverInfo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&serverInfo, 60000));
    serverInfo.grab().save(tolvana::test::screenshotPath(QStringLiteral("server-news-area.png")));
}

} // namespace

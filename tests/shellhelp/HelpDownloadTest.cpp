#include "shell/help/DescargaAyuda.h"
#include "shell/help/DesktopOpener.h"
#include "tests/net/TestHttpServer.h"
#include "tests/shellhelp/CompiledHelpSample.h"
#include "tests/shellhelp/MessageCapture.h"
#include "tests/support/WidgetTesting.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tolvana::shell;
using tolvana::test::compiledHelpSample;
using tolvana::test::HttpAnswer;
using tolvana::test::MessageCapture;
using tolvana::test::TestHttpServer;

namespace {

const QString kPath = QStringLiteral("/descargas/descargarAyuda.php");

QByteArray fileContent(int size)
{
    QByteArray content;
    content.reserve(size);
    for (int i = 0; i < size; ++i)
        content.append(char('a' + (i * 7 + i / 26) % 26));
    return content;
}

class HelpDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setDesktopOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        window.setService(server.url(QString()).toString(), {});
    }
    void TearDown() override { setDesktopOpener({}); }

    QString target() const { return m_folder.filePath(QStringLiteral("Ayuda/tolvana.chm")); }
    QString partial() const { return TFormDescargAyuda::partialFileName(target()); }
    static QByteArray read(const QString &fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no existe>");
    }
    static void write(const QString &fileName, const QByteArray &content)
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Runs one download to its end: complete, failed or cancelled.
    bool download()
    {
        QSignalSpy ended(&window, &TFormDescargAyuda::downloadEnded);
        window.Descargar(QStringLiteral("tolvana"), target());
        EXPECT_TRUE(ended.wait(20000));
        return !ended.isEmpty() && ended.first().first().toBool();
    }
    QByteArray lastTarget() const { return server.requests().last().target; }

    QTemporaryDir m_folder;
    TestHttpServer server;
    TFormDescargAyuda window;
    QList<QUrl> opened;

    void makeFolder() { QDir().mkpath(m_folder.filePath(QStringLiteral("Ayuda"))); }
};

TEST_F(HelpDownload, AFirstDownloadTakesTheTargetNameAndIsOpened)
{
    makeFolder();
    const QByteArray content = compiledHelpSample(200000);
    server.serveFile(kPath, content);
    MessageCapture capture;

    EXPECT_TRUE(download());

    EXPECT_EQ(lastTarget(), "/descargas/descargarAyuda.php?fl=tolvana/tolvana.chm");
    EXPECT_EQ(read(target()), content);
    EXPECT_FALSE(QFile::exists(partial()));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(target())});
    EXPECT_EQ(window.windowTitle(), "Descarga terminada");
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(capture.messages.isEmpty()) << capture.messages.join('|').toStdString();
}

TEST_F(HelpDownload, ACancelledDownloadIsResumedWithItsSizeAndAppended)
{
    makeFolder();
    const QByteArray content = compiledHelpSample(100000);
    HttpAnswer stalled;
    stalled.body = content;
    stalled.stopAfter = 30000; // then the server holds the connection open
    server.answer(kPath, stalled);
    MessageCapture capture;

    // The request runs in the window's own event loop: the person at the window acts from there.
    QObject::connect(window.progressBar(), &QProgressBar::valueChanged, &window, [this](int value) {
        if (value != 30000)
            return;
        QTimer::singleShot(0, &window, [this] {
            window.adjustSize();
            window.grab().save(
                tolvana::test::screenshotPath(QStringLiteral("help-download-window.png")));
            QTest::mouseClick(window.button(), Qt::LeftButton);
        });
    });
    QSignalSpy ended(&window, &TFormDescargAyuda::downloadEnded);
    window.Descargar(QStringLiteral("tolvana"), target());
    ASSERT_TRUE(ended.wait(10000));
    window.progressBar()->disconnect(&window);
    EXPECT_FALSE(ended.first().first().toBool());
    EXPECT_EQ(read(partial()), content.left(30000));
    EXPECT_FALSE(QFile::exists(target()));

    server.serveFile(kPath, content);
    EXPECT_TRUE(download());
    EXPECT_EQ(lastTarget(), "/descargas/descargarAyuda.php?fl=tolvana/tolvana.chm&st=30000");
    EXPECT_EQ(server.requests().last().headers.value("range"), "bytes=30000-");
    EXPECT_EQ(read(target()), content);
    EXPECT_TRUE(capture.messages.isEmpty()) << capture.messages.join('|').toStdString();
}

TEST_F(HelpDownload, ADownloadAskedForWhileTheCancelledOneUnwindsStillRuns)
{
    makeFolder();
    const QByteArray content = compiledHelpSample(50000);
    HttpAnswer stalled;
    stalled.body = content;
    stalled.stopAfter = 20000;
    server.answer(kPath, stalled);
    MessageCapture capture;
    bool cancelled = false;
    QObject::connect(window.progressBar(), &QProgressBar::valueChanged, &window, [&](int value) {
        if (value != 20000 || std::exchange(cancelled, true))
            return;
        QTimer::singleShot(0, &window, [&] {
            server.serveFile(kPath, content);
            QTest::mouseClick(window.button(), Qt::LeftButton);
            // Asked for again at once: the cancelled request has not returned yet.
            window.Descargar(QStringLiteral("tolvana"), target());
        });
    });
    QSignalSpy ended(&window, &TFormDescargAyuda::downloadEnded);
    window.Descargar(QStringLiteral("tolvana"), target());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 2; }, 20000));
    EXPECT_TRUE(ended.last().first().toBool());
    EXPECT_EQ(lastTarget(), "/descargas/descargarAyuda.php?fl=tolvana/tolvana.chm&st=20000");
    EXPECT_EQ(read(target()), content);
    EXPECT_TRUE(capture.messages.isEmpty()) << capture.messages.join('|').toStdString();
}

// The main window may close, and take its download window with it, from an event handled while
// the request runs.
TEST_F(HelpDownload, AWindowDeletedWhileItsRequestRunsKeepsThePartialFile)
{
    makeFolder();
    const QByteArray content = fileContent(50000);
    HttpAnswer stalled;
    stalled.body = content;
    stalled.stopAfter = 20000;
    server.answer(kPath, stalled);
    auto *doomed = new TFormDescargAyuda;
    doomed->setService(server.url(QString()).toString(), {});
    QPointer<TFormDescargAyuda> watch(doomed);
    QObject::connect(doomed->progressBar(), &QProgressBar::valueChanged, doomed,
                     [doomed](int value) {
                         if (value == 20000)
                             QTimer::singleShot(0, [doomed] { delete doomed; });
                     });
    doomed->Descargar(QStringLiteral("tolvana"), target());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 20000));
    // Until the request has returned and let go of the file with what came.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partial()).size() >= 20000; }, 60000));
    EXPECT_EQ(read(partial()), content.left(20000));
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(HelpDownload, AWholeFileAnsweringAResumedRequestStartsThePartialFileAgain)
{
    makeFolder();
    write(partial(), "bytes de otra versión");
    const QByteArray content = compiledHelpSample(5000);
    server.serveFile(kPath, content, /*honourRange=*/false);

    EXPECT_TRUE(download());

    EXPECT_TRUE(lastTarget().endsWith(
        "&st=" + QByteArray::number(QByteArray("bytes de otra versión").size())));
    EXPECT_EQ(read(target()), content);
}

TEST_F(HelpDownload, AFailedRequestAppendsNothingAndIsReported)
{
    makeFolder();
    write(partial(), "comienzo");
    HttpAnswer failure;
    failure.status = 500;
    failure.reason = "Internal Server Error";
    failure.body = "<html>error del servidor</html>";
    server.answer(kPath, failure);
    MessageCapture capture;

    EXPECT_FALSE(download());

    EXPECT_EQ(capture.messages, QStringList{"No ha podido realizarse la descarga del archivo"});
    EXPECT_EQ(read(partial()), "comienzo");
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(window.isVisible());
}

// A partial answer whose lengths disagree is a failed download: the part held is not taken as the
// whole file, and nothing is opened.
TEST_F(HelpDownload, APartialAnswerThatDoesNotReachTheEndIsNotTakenAsComplete)
{
    makeFolder();
    const QByteArray content = fileContent(1000);
    const auto partialAnswer = [&](const QByteArray &range, const QByteArray &body) {
        HttpAnswer answer;
        answer.status = 206;
        answer.reason = "Partial Content";
        answer.headers << qMakePair(QByteArray("Content-Range"), range);
        answer.body = body;
        return answer;
    };
    const struct
    {
        const char *name;
        HttpAnswer answer;
    } cases[] = {
        {"a length short of its range", partialAnswer("bytes 100-999/1000", content.mid(100, 10))},
        {"a range short of the file", partialAnswer("bytes 100-199/1000", content.mid(100, 100))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(partial(), content.left(100));
        server.answer(kPath, c.answer);
        MessageCapture capture;

        EXPECT_FALSE(download());

        EXPECT_EQ(capture.messages, QStringList{"No ha podido realizarse la descarga del archivo"});
        EXPECT_EQ(read(partial()), content.left(100));
        EXPECT_FALSE(QFile::exists(target()));
        EXPECT_TRUE(opened.isEmpty());
    }
}

// An error answer that sends without end ends the download at once: nothing of it is kept, and
// the server is left after a little of it.
TEST_F(HelpDownload, AnEndlessErrorEndsTheDownloadAtOnce)
{
    makeFolder();
    write(partial(), "comienzo");
    HttpAnswer endless;
    endless.status = 500;
    endless.reason = "Internal Server Error";
    endless.body = fileContent(64 * 1024);
    endless.sendLength = false;
    endless.endlessUpTo = qint64(256) * 1024 * 1024; // the server's own end
    server.answer(kPath, endless);
    MessageCapture capture;

    EXPECT_FALSE(download());

    EXPECT_EQ(capture.messages, QStringList{"No ha podido realizarse la descarga del archivo"});
    EXPECT_EQ(read(partial()), "comienzo");
    EXPECT_LT(server.bodyBytesSent(), qint64(32) * 1024 * 1024);
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_TRUE(opened.isEmpty());
}

// A download that did not end as HTTP says, brought nothing, or brought something other than a
// whole help file never becomes the help file: it would count as installed and never be offered
// again. A chunk size that cannot be read followed by more bytes ends the body for the network
// layer, which reports a success.
TEST_F(HelpDownload, AnythingButAWholeHelpFileNeverBecomesTheHelpFile)
{
    makeFolder();
    const auto chunked = [](const QByteArray &start) {
        HttpAnswer answer;
        answer.sendLength = false;
        answer.headers << qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked"));
        answer.body = start + fileContent(64 * 1024);
        answer.endlessUpTo = qint64(64) << 20;
        return answer;
    };
    const auto whole = [](const QByteArray &body) {
        HttpAnswer answer;
        answer.body = body;
        return answer;
    };
    const struct
    {
        const char *name;
        HttpAnswer answer;
        bool failedRequest; // the request itself failed: the partial file stays as it was
    } cases[] = {
        {"an unreadable chunk size first", chunked("FFFFFFFFFFFFFFFF\r\n"), true},
        {"a chunk, then a size past any file", chunked("5\r\nhello\r\nFFFFFFFFFFFFFFFF\r\n"),
         false},
        {"a chunk, then a size that is no number", chunked("5\r\nhello\r\nzz\r\n"), false},
        {"an empty answer", whole({}), false},
        {"a page that is no help file", whole("<html>Página no encontrada</html>"), false},
        {"a help file with more after its end", whole(compiledHelpSample(3000) + "más"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(partial());
        TestHttpServer own; // bytes left behind must not reach the next case
        window.setService(own.url(QString()).toString(), {});
        own.answer(kPath, c.answer);
        MessageCapture capture;

        EXPECT_FALSE(download());

        EXPECT_EQ(capture.messages, QStringList{"No ha podido realizarse la descarga del archivo"});
        EXPECT_FALSE(QFile::exists(target()));
        EXPECT_TRUE(opened.isEmpty());
        if (c.failedRequest)
            EXPECT_EQ(read(partial()), QByteArray());
        else // more bytes after it would not make it a help file: the next download starts afresh
            EXPECT_FALSE(QFile::exists(partial()));
    }
}

// A help file whose chunks stop early is kept as the start it is, and the next download goes on
// from there to the whole file.
TEST_F(HelpDownload, AHelpFileCutShortInChunksIsResumedNotTaken)
{
    makeFolder();
    const QByteArray help = compiledHelpSample(3000);
    HttpAnswer cut;
    cut.sendLength = false;
    cut.headers << qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked"));
    cut.body = "3e8\r\n" + help.left(1000) + "\r\nzz\r\n" + fileContent(64 * 1024);
    cut.endlessUpTo = qint64(64) << 20;
    server.answer(kPath, cut);
    MessageCapture capture;

    EXPECT_FALSE(download());

    EXPECT_EQ(capture.messages, QStringList{"No ha podido realizarse la descarga del archivo"});
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_EQ(read(partial()), help.left(1000));
    EXPECT_TRUE(opened.isEmpty());

    server.serveFile(kPath, help);
    EXPECT_TRUE(download());
    EXPECT_TRUE(lastTarget().endsWith("&st=1000"));
    EXPECT_EQ(read(target()), help);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(target())});
}

} // namespace

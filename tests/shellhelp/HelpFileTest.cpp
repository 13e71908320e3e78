/*
 * Checks how a program name leads to its help: the name gives a relative .chm path, which is
 * looked for in the program folder and then in the users folder; a file found is opened, and a
 * missing one is reported or offered for download. HelpFolders supplies both folders below a
 * temporary root, and HelpMenu adds a recording desktop opener and a parent window. The remaining
 * tests call free functions on their own: judging a help file, writing a transfer rate, choosing
 * the proxy and building a service address.
 */
#include "shell/help/HelpFile.h"

#include "shell/help/CompiledHelp.h"
#include "shell/help/DescargaAyuda.h"
#include "shell/help/DesktopOpener.h"
#include "shell/help/HelpMenu.h"
#include "shell/help/InternetAccess.h"
#include "shell/help/TransferRate.h"
#include "tests/shellhelp/CompiledHelpSample.h"
#include "tests/shellhelp/MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tolvana::shell;
using tolvana::test::MessageCapture;

namespace {

// QFile creates no folders, so the path is made before the open. A failed ASSERT leaves only this
// helper; the calling test goes on.
void touch(const QString &fileName)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ayuda");
}

TEST(HelpFileName, TakesTheNameUpToItsFirstDot)
{
    // In "copia.seguridad.qpk" the cut falls at the first of two dots, giving copia.chm and not
    // copia.seguridad.chm. The leading folder is dropped, and letter case is kept.
    const struct
    {
        const char *fileName;
        const char *helpFile;
    } cases[] = {
        {"tolvana", "Ayuda/tolvana.chm"},
        {"cuentas.qpk", "Ayuda/cuentas.chm"},
        {"/opt/tolvana/copia.seguridad.qpk", "Ayuda/copia.chm"},
        {"Mayusculas.QPK", "Ayuda/Mayusculas.chm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(helpFileRelativeName(QString::fromUtf8(c.fileName)), c.helpFile) << c.fileName;
}

// Neither folder exists until something is put in it, so a test can tell which ones the tested
// code made. Both paths end in a slash because file names are appended directly.
class HelpFolders : public ::testing::Test
{
protected:
    QString programFolder() const { return m_root.filePath(QStringLiteral("programa")) + u'/'; }
    QString usersFolder() const { return m_root.filePath(QStringLiteral("usuarios")) + u'/'; }

    QTemporaryDir m_root;
};

TEST_F(HelpFolders, AHelpFileBesideTheProgramWinsOverOneInTheUsersFolder)
{
    touch(programFolder() + "Ayuda/cuentas.chm");
    touch(usersFolder() + "Ayuda/cuentas.chm");
    EXPECT_EQ(GetHelpFileName("cuentas.qpk", programFolder(), usersFolder()),
              programFolder() + "Ayuda/cuentas.chm");
}

TEST_F(HelpFolders, AMissingHelpFileIsLookedForInTheUsersFolderWhoseFolderIsMade)
{
    EXPECT_EQ(GetHelpFileName("tolvana", programFolder(), usersFolder()),
              usersFolder() + "Ayuda/tolvana.chm");
    EXPECT_TRUE(QFileInfo(usersFolder() + "Ayuda").isDir());
    EXPECT_FALSE(QFileInfo::exists(programFolder() + "Ayuda"));
}

class HelpMenu : public HelpFolders
{
protected:
    void SetUp() override
    {
        // Returning true reports the opening as done, though nothing starts on the desktop. The
        // lambda holds this, so TearDown must take it out before the fixture is destroyed.
        setDesktopOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override { setDesktopOpener({}); }

    HelpContext context(const QString &downloadAddress = QString()) const
    {
        return {programFolder(), usersFolder(), QStringLiteral("Tolvana"), downloadAddress, {}};
    }

    QList<QUrl> opened;
    QWidget mainWindow;
};

TEST_F(HelpMenu, AnInstalledHelpFileIsOpenedWithoutAQuestion)
{
    touch(usersFolder() + "Ayuda/cuentas.chm");
    MessageCapture capture;
    // A download address is given so that a question would be possible; the installed file must
    // make it unnecessary.
    const QString helpFile = showHelpFor("cuentas.qpk", context("http://127.0.0.1:1"), &mainWindow);
    EXPECT_EQ(helpFile, usersFolder() + "Ayuda/cuentas.chm");
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(helpFile)});
    EXPECT_TRUE(capture.messages.isEmpty()) << capture.messages.join('|').toStdString();
}

TEST_F(HelpMenu, WithNoDownloadServiceTheMissingFileIsOnlyReported)
{
    // The default answer is yes, so a question asked here by mistake would be accepted; the exact
    // message and the absent form rule that out.
    MessageCapture capture;
    showHelpFor("tolvana", context(), &mainWindow);
    EXPECT_EQ(capture.messages,
              QStringList{"El archivo de ayuda requerido no está instalado en el equipo"});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(mainWindow.findChild<TFormDescargAyuda *>(), nullptr);
}

TEST_F(HelpMenu, ADeclinedDownloadStartsNothing)
{
    MessageCapture capture(mrNo);
    showHelpFor("tolvana", context("http://127.0.0.1:1"), &mainWindow);
    EXPECT_EQ(capture.messages, QStringList{"El archivo de ayuda requerido no está instalado en el "
                                            "equipo, ¿desea descargarlo ahora?"});
    EXPECT_EQ(mainWindow.findChild<TFormDescargAyuda *>(), nullptr);
}

// A downloaded file is the help only when its header is sound and the file is as long as the
// header says; the start of one may still grow into it.
TEST(CompiledHelp, AFileIsJudgedByItsHeaderAndTheSizeItGives)
{
    const QByteArray help = tolvana::test::compiledHelpSample(2000);
    // Gives a copy of the sound sample with one little-endian field overwritten, 32 bits wide for
    // 4 and 64 bits otherwise. Writing through data() detaches the copy, so help itself stays
    // unchanged.
    const auto with = [&help](int at, quint64 value, int bytes) {
        QByteArray changed = help;
        if (bytes == 4)
            qToLittleEndian(quint32(value), changed.data() + at);
        else
            qToLittleEndian(value, changed.data() + at);
        return changed;
    };
    using State = CompiledHelpState;
    // The sample is 2000 bytes: 1999 of them can still grow into the whole, while 2001 are already
    // too many. A contradictory field rules the file out even at the right length.
    const struct
    {
        const char *name;
        QByteArray bytes;
        State state;
    } cases[] = {
        {"whole", help, State::Whole},
        {"its signature only", help.left(4), State::Incomplete},
        {"half its header", help.left(0x30), State::Incomplete},
        {"its header without the size", help.left(0x70), State::Incomplete},
        {"all but its last byte", help.left(1999), State::Incomplete},
        {"nothing", QByteArray(), State::NotHelp},
        {"a page", "<html>no encontrado</html>", State::NotHelp},
        {"one byte more", help + 'x', State::NotHelp},
        {"another version", with(0x04, 7, 4), State::NotHelp},
        {"a section inside the header", with(0x38, 0x20, 8), State::NotHelp},
        {"no marker on the first section", with(0x60, 0x01FF, 4), State::NotHelp},
        {"a directory past the size it gives", with(0x50, 2000, 8), State::NotHelp},
        {"a size past any file", with(0x68, ~quint64(0), 8), State::NotHelp},
    };
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("ayuda.chm"));
    for (const auto &c : cases) {
        // One path serves every case, so earlier content is truncated, and the file is closed
        // before the check so that buffered bytes have reached it.
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(compiledHelpState(fileName), c.state) << c.name;
    }
    EXPECT_EQ(compiledHelpState(folder.filePath(QStringLiteral("no-existe.chm"))), State::NotHelp);
}

TEST(TransferRate, ShowsBytesThenKilobytesThenMegabytes)
{
    // The unit changes above 1024, not at it: 1024 bytes in a second stay bytes, 1025 become 1
    // Kbytes. The larger units are rounded to two decimals, without trailing zeros: 12554 / 1024 =
    // 12.2598 gives 12,26, and 1050624 / 1048576 = 1.002 gives 1.
    const struct
    {
        double seconds;
        qint64 bytes;
        const char *text;
    } cases[] = {
        {4, 1000, "250 bytes/seg."},
        {0.5, 100, "200 bytes/seg."},
        {3, 1000, "333 bytes/seg."}, // the integer part, not rounded
        {1, 1024, "1024 bytes/seg."},
        {1, 1025, "1 Kbytes/seg."},
        {2, 3072, "1,5 Kbytes/seg."},
        {1, 12 * 1024 + 256 + 10, "12,26 Kbytes/seg."},
        {1, 1024 * 1024, "1024 Kbytes/seg."},
        {1, 1024 * 1024 + 2048, "1 Mbytes/seg."},
        {2, qint64(10.5 * 1024 * 1024), "5,25 Mbytes/seg."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateTransferRate(c.seconds, c.bytes), c.text) << c.seconds << " " << c.bytes;
}

TEST(TransferRate, NoRateBeforeAnyTimeHasPassed)
{
    EXPECT_THROW(UpdateTransferRate(0, 100), std::domain_error);
}

TEST(InternetAccess, AProxyOnlyWhenAccesoIsANumberAboveZero)
{
    // No proxy is an empty host with port 0. Once a proxy is asked for, an unreadable port does
    // not cancel it: the host is kept.
    const struct
    {
        const char *acceso;
        const char *proxyPort;
        const char *host;
        quint16 port;
    } cases[] = {
        {"", "8080", "", 0},  // missing
        {"0", "8080", "", 0}, // off
        {"-1", "8080", "", 0},
        {"sí", "8080", "", 0}, // not a number
        {"1", "8080", "proxy.local", 8080},
        {"2", "puerto", "proxy.local", 0}, // a port that is not a number counts as 0
    };
    for (const auto &c : cases) {
        const tolvana::net::Proxy proxy =
            proxyFor({QString::fromUtf8(c.acceso), "proxy.local", QString::fromUtf8(c.proxyPort)});
        EXPECT_EQ(proxy.host, c.host) << c.acceso;
        EXPECT_EQ(proxy.port, c.port) << c.acceso;
    }
}

TEST(InternetAccess, ServicesAreReachedOverHttpsUnlessTheSettingNamesItsScheme)
{
    // An empty base gives an empty address, not a bare path. A port's colon must not be taken for
    // a scheme, and the slash ending the base merges with the one starting the path.
    const struct
    {
        const char *base;
        const char *url;
    } cases[] = {
        {"", ""},
        {"ayuda.sistema", "https://ayuda.sistema/x?y=1"},
        {"ayuda.sistema:8443/", "https://ayuda.sistema:8443/x?y=1"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/x?y=1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serviceUrl(c.base, "/x?y=1").toString(), c.url) << c.base;
}

} // namespace

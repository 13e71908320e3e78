// Each window's title as the X11 window system gets it: exactly the window's own, the program's
// name added to none. The offscreen platform the tests run on passes no title to any window
// system, so the test runs itself again under an X server of its own (Xvfb) on the xcb platform.
#include "entity/Dialogo.h"
#include "platform/ui/Application.h"
#include "shell/Startup.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/WidgetTesting.h"
#include "visual/window/DEBaseForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace tolvana::test {
namespace {

const char *const kUnderX11 = "TOLVANA_TITLES_UNDER_X11";

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// The title the X server holds for the window: its _NET_WM_NAME, as window managers show it.
QString x11Title(QWidget *window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return QStringLiteral("(no X11 connection)");
    xcb_connection_t *connection = x11->connection();
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, xcb_window_t(window->winId()), atom(connection, "_NET_WM_NAME"),
        atom(connection, "UTF8_STRING"), 0, 1024);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return QStringLiteral("(no title)");
    const QString title =
        QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    std::free(reply);
    return title;
}

class WindowTitlesTest : public ShellFixture
{
protected:
    // Runs this test again under a new X server, on the xcb platform; its exit code.
    static int underX11()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            ADD_FAILURE() << "Xvfb is not installed (package xvfb)";
            return -1;
        }
        // The server takes the first free display and says which on its output.
        QProcess server;
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp"});
        QByteArray display;
        while (!display.contains('\n') && server.waitForReadyRead(60000))
            display += server.readAllStandardOutput();
        if (!display.contains('\n')) {
            ADD_FAILURE() << "Xvfb did not start: " << server.readAllStandardError().toStdString();
            return -1;
        }
        QProcess test;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(display.trimmed()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QLatin1String(kUnderX11), QStringLiteral("1"));
        test.setProcessEnvironment(env);
        test.setProcessChannelMode(QProcess::ForwardedChannels);
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        test.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=%1.%2")
                        .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))});
        int result = -1;
        if (test.waitForFinished(240000) && test.exitStatus() == QProcess::NormalExit)
            result = test.exitCode();
        else
            test.kill();
        test.waitForFinished();
        server.terminate();
        if (!server.waitForFinished(30000))
            server.kill();
        return result;
    }
};

TEST_F(WindowTitlesTest, EachWindowsTitleReachesTheWindowSystemAsItIs)
{
    if (qEnvironmentVariableIsEmpty(kUnderX11)) {
        EXPECT_EQ(underX11(), 0) << "the titles under X11 (the output above says which)";
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // As the program starts.
    setUpProgramSettings();
    addModules({"fxalfa"});
    TMainForm &main = startMain();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 60000));
    EXPECT_EQ(x11Title(&main), "Tolvana 1.0");

    // A box: its kind and the program's title without the version, the blank kept.
    TDialogoForm box;
    box.setTipo(mtConfirmation);
    box.SetMensaje(QStringLiteral("¿Desea salir de Tolvana?"));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, 60000));
    EXPECT_EQ(box.windowTitle(), "Confirmación - Tolvana ");
    EXPECT_EQ(x11Title(&box), "Confirmación - Tolvana ");
    box.hide();

    // An entity window from the menu: its caption alone.
    const QWidgetList before = QApplication::topLevelWidgets();
    QAction *entry = main.findModuleAction("Zeta");
    ASSERT_TRUE(entry);
    entry->trigger();
    TDEBaseForm *window = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TDEBaseForm *>(w);
                    form && !before.contains(w) && form->isVisible())
                    window = form;
            return window != nullptr;
        },
        10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    EXPECT_EQ(window->windowTitle(), "Zeta");
    EXPECT_EQ(x11Title(window), "Zeta");
    QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotPath("shell-titles-x11.png"));

    window->close();
    main.hide();
}

} // namespace
} // namespace tolvana::test

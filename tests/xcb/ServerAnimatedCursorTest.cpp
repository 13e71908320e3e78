// The wait cursor on an X11 display with animated cursors: the display itself steps through the
// file's frames, so they go on stepping while a wait holds the program's thread.
#include "platform/ui/AnimatedWaitCursor.h"
#include "platform/ui/WaitCursor.h"
#include "tests/support/WidgetTesting.h"
#include "tests/ui/AnimatedCursorWriter.h"
#include "tests/xcb/DisplayCursor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <future>
#include <gtest/gtest.h>
#include <memory>

using namespace tolvana::ui;
namespace ani = tolvana::test::ani;
using tolvana::test::DisplayCursor;

namespace {

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kBlue = 0xff0000ff;

// What the display showed over a window while the program's thread was held: each colour in the
// middle of the cursor, in the order they first showed.
struct Held
{
    bool pointed = false;
    QList<QRgb> colours;
};

QString describe(const Held &held)
{
    QStringList names;
    for (const QRgb colour : held.colours)
        names << QColor::fromRgba(colour).name(QColor::HexArgb);
    return (held.pointed ? QString() : QStringLiteral("(the window was never mapped) ")) +
           names.join(u' ');
}

// Holds this thread, as the program's own waits do, while another thread puts the pointer over
// the window and watches the cursor on a connection of its own, until both frames have shown or
// twenty seconds have passed.
Held holdOver(QWidget &window)
{
    const quint64 id = window.winId();
    std::future<Held> watched = std::async(std::launch::async, [id] {
        Held held;
        DisplayCursor display;
        held.pointed = display.pointAt(id, 20000);
        const QDeadlineTimer deadline(20000);
        while (held.pointed && !deadline.hasExpired() &&
               !(held.colours.contains(kRed) && held.colours.contains(kBlue))) {
            const QRgb colour = display.middleColour();
            if (!held.colours.contains(colour))
                held.colours << colour;
            QThread::msleep(5);
        }
        return held;
    });
    return watched.get();
}

class ServerAnimatedCursorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DisplayCursor().isOpen()) << "no X display with XFixes to watch";
        // Red, then blue, a tenth of a second each.
        const QByteArray file =
            ani::riff(ani::header({2, 2, 6, 1}) +
                      ani::frameList({ani::cursorWithBitmap(ani::square(Qt::red), {3, 5}),
                                      ani::iconWithPng(ani::square(Qt::blue))}));
        QFile out(m_folder.filePath(QStringLiteral("espera.ani")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        ASSERT_TRUE(loadWaitCursor(out.fileName()));
    }
    void TearDown() override { useHourglass(); }

    QTemporaryDir m_folder;
};

TEST_F(ServerAnimatedCursorTest, TheFramesStepWhileAWaitHoldsTheProgramsThread)
{
    enum class Shown { BeforeTheWait, DuringTheWait, WithTheWaitCursorAsItsOwn };
    const struct
    {
        const char *name;
        Shown shown;
    } cases[] = {
        {"aWindowOpenWhenTheWaitBegins", Shown::BeforeTheWait},
        {"aWindowOpenedDuringTheWait", Shown::DuringTheWait},
        // The status window at the start-up: its own cursor is the wait cursor.
        {"aWindowWhoseOwnCursorIsTheWaitCursor", Shown::WithTheWaitCursorAsItsOwn},
    };
    int position = 0;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(QString::fromLatin1(each.name));
        window->setGeometry(100 + position, 100 + position, 240, 160);
        position += 60;
        if (each.shown != Shown::DuringTheWait) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 20000));
        }
        Held held;
        if (each.shown == Shown::WithTheWaitCursorAsItsOwn) {
            showWaitCursorOver(window.get());
            held = holdOver(*window);
        } else {
            const WaitCursor busy;
            if (each.shown == Shown::DuringTheWait)
                window->show();
            held = holdOver(*window);
        }
        EXPECT_TRUE(held.pointed);
        EXPECT_TRUE(held.colours.contains(kRed) && held.colours.contains(kBlue))
            << "seen: " << describe(held).toStdString();
        window->grab().save(tolvana::test::screenshotPath(
            QStringLiteral("server-animated-cursor-%1.png").arg(QLatin1String(each.name))));
        if (each.shown != Shown::WithTheWaitCursorAsItsOwn) {
            // Once the wait is over the window shows the toolkit's cursor again.
            DisplayCursor display;
            EXPECT_TRUE(QTest::qWaitFor(
                [&display] {
                    const QRgb colour = display.middleColour();
                    return colour != kRed && colour != kBlue;
                },
                20000));
        }
    }
}

} // namespace

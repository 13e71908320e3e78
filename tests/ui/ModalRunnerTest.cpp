#include "platform/ui/ModalRunner.h"

#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdexcept>

using namespace tolvana::ui;

namespace {

// A picking window whose close query may refuse, as an entity window does with a pending edit.
class PickWindow : public QMainWindow
{
public:
    PickWindow()
    {
        setCentralWidget(new QLabel(QStringLiteral("Personas")));
        setAttribute(Qt::WA_QuitOnClose, false);
    }

    bool refuse = false;
    int closeQueries = 0;
    // The result the close query sees while it runs.
    ModalResult resultSeenByQuery = ModalResult::None;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeQueries;
        resultSeenByQuery = modalResult(this);
        event->setAccepted(!refuse);
    }
};

// Runs the step once the modal showing's loop is running.
void whileShown(std::function<void()> step)
{
    QTimer::singleShot(0, qApp, std::move(step));
}

struct EndCase
{
    const char *name;
    std::function<void(QWidget *)> end;
    ModalResult expected;
    int closeQueries;
};

// Names the case in test listings.
void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << c.name;
}

class ModalEnd : public ::testing::TestWithParam<EndCase>
{
};

TEST_P(ModalEnd, EndsTheShowingWithItsResult)
{
    const EndCase c = GetParam();
    PickWindow window;
    bool modalWhileShown = false;
    whileShown([&] {
        modalWhileShown = isShownModal(&window) && QApplication::activeModalWidget() == &window;
        window.grab().save(
            tolvana::test::screenshotPath(QStringLiteral("modal-runner-window.png")));
        c.end(&window);
    });

    EXPECT_EQ(showModal(&window), c.expected);
    EXPECT_TRUE(modalWhileShown);
    EXPECT_EQ(window.closeQueries, c.closeQueries);
    EXPECT_EQ(modalResult(&window), c.expected);
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    EXPECT_FALSE(isShownModal(&window));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ModalEnd,
    ::testing::Values(EndCase{"resultYes", [](QWidget *w) { setModalResult(w, ModalResult::Yes); },
                              ModalResult::Yes, 1},
                      EndCase{"resultNo", [](QWidget *w) { setModalResult(w, ModalResult::No); },
                              ModalResult::No, 1},
                      EndCase{"closed", [](QWidget *w) { w->close(); }, ModalResult::Cancel, 1},
                      EndCase{"hidden", [](QWidget *w) { w->hide(); }, ModalResult::Cancel, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The close query sees the result that is closing the window; when it refuses, the result is
// dropped and the window stays up for the user.
TEST(ModalRunner, ARefusedCloseResetsTheResultAndTheShowingGoesOn)
{
    PickWindow window;
    window.refuse = true;
    ModalResult afterRefusal = ModalResult::Ok;
    bool stillShown = false;
    whileShown([&] {
        setModalResult(&window, ModalResult::Yes);
        afterRefusal = modalResult(&window);
        stillShown = isShownModal(&window) && window.isVisible();
        window.refuse = false;
        whileShown([&] { setModalResult(&window, ModalResult::No); });
    });

    EXPECT_EQ(showModal(&window), ModalResult::No);
    EXPECT_EQ(afterRefusal, ModalResult::None);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(window.closeQueries, 2);
    EXPECT_EQ(window.resultSeenByQuery, ModalResult::No);
}

// Outside a showing a result is only kept: nothing is closed, and the next showing starts from
// none.
TEST(ModalRunner, OutsideAShowingAResultIsOnlyStored)
{
    PickWindow window;
    window.show();
    setModalResult(&window, ModalResult::Yes);
    EXPECT_EQ(modalResult(&window), ModalResult::Yes);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.closeQueries, 0);

    window.hide();
    ModalResult atStart = ModalResult::Yes;
    whileShown([&] {
        atStart = modalResult(&window);
        window.close();
    });
    EXPECT_EQ(showModal(&window), ModalResult::Cancel);
    EXPECT_EQ(atStart, ModalResult::None);
}

TEST(ModalRunner, NestedShowingsOfDifferentWindows)
{
    PickWindow outer, inner;
    ModalResult innerResult = ModalResult::None;
    bool bothShown = false;
    QWidget *modalDuringInner = nullptr;
    whileShown([&] {
        whileShown([&] {
            bothShown = isShownModal(&outer) && isShownModal(&inner);
            modalDuringInner = QApplication::activeModalWidget();
            setModalResult(&inner, ModalResult::Ok);
        });
        innerResult = showModal(&inner);
        setModalResult(&outer, ModalResult::Yes);
    });

    EXPECT_EQ(showModal(&outer), ModalResult::Yes);
    EXPECT_EQ(innerResult, ModalResult::Ok);
    EXPECT_TRUE(bothShown);
    EXPECT_EQ(modalDuringInner, &inner);
    EXPECT_TRUE(inner.isHidden());
    EXPECT_TRUE(outer.isHidden());
}

// An outer window whose result is set while an inner one is still shown ends as soon as the
// inner showing returns.
TEST(ModalRunner, AnOuterShowingEndedDuringAnInnerOneReturnsAfterIt)
{
    PickWindow outer, inner;
    ModalResult innerResult = ModalResult::None;
    whileShown([&] {
        whileShown([&] {
            setModalResult(&outer, ModalResult::Yes);
            EXPECT_FALSE(isShownModal(&outer));
            setModalResult(&inner, ModalResult::No);
        });
        innerResult = showModal(&inner);
    });
    EXPECT_EQ(showModal(&outer), ModalResult::Yes);
    EXPECT_EQ(innerResult, ModalResult::No);
}

TEST(ModalRunner, AWindowDestroyedDuringItsShowingEndsItWithCancel)
{
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred);
        auto *window = new PickWindow;
        QPointer<PickWindow> guard(window);
        whileShown([window, deferred] {
            if (deferred)
                window->deleteLater();
            else
                delete window;
        });
        EXPECT_EQ(showModal(window), ModalResult::Cancel);
        EXPECT_TRUE(guard.isNull());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// A window closed by its close query's own result (a query that sets the result itself) ends
// with the result stored last.
TEST(ModalRunner, AResultSetInsideTheCloseQueryIsKept)
{
    class SelfAnswering : public PickWindow
    {
    protected:
        void closeEvent(QCloseEvent *event) override
        {
            setModalResult(this, ModalResult::Abort);
            event->accept();
        }
    } window;
    whileShown([&] { setModalResult(&window, ModalResult::Yes); });
    EXPECT_EQ(showModal(&window), ModalResult::Abort);
}

TEST(ModalRunner, AVisibleOrAlreadyModalWindowIsRefused)
{
    PickWindow window;
    window.show();
    EXPECT_THROW(showModal(&window), std::logic_error);
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    window.hide();

    bool refusedNested = false;
    whileShown([&] {
        try {
            showModal(&window);
        } catch (const std::logic_error &) {
            refusedNested = true;
        }
        setModalResult(&window, ModalResult::Ok);
    });
    EXPECT_EQ(showModal(&window), ModalResult::Ok);
    EXPECT_TRUE(refusedNested);
    EXPECT_EQ(showModal(nullptr), ModalResult::None);
}

} // namespace

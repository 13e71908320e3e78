#include "platform/ui/ScreenCursor.h"

#include "platform/ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

using namespace tolvana::ui;

namespace {

// The override stack's shapes, bottom first; left as it was found.
QList<Qt::CursorShape> stackShapes()
{
    QList<QCursor> taken;
    while (const QCursor *top = QGuiApplication::overrideCursor()) {
        taken.prepend(*top);
        QGuiApplication::restoreOverrideCursor();
    }
    QList<Qt::CursorShape> shapes;
    for (const QCursor &cursor : std::as_const(taken)) {
        shapes.append(cursor.shape());
        QGuiApplication::setOverrideCursor(cursor);
    }
    return shapes;
}

std::optional<Qt::CursorShape> shapeOf(const std::optional<QCursor> &cursor)
{
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

class ScreenCursorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        setScreenCursor(std::nullopt);
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
};

TEST_F(ScreenCursorTest, SettingReplacesItsOneEntry)
{
    EXPECT_EQ(screenCursor(), std::nullopt);
    setScreenCursor(QCursor(Qt::WaitCursor));
    setScreenCursor(QCursor(Qt::CrossCursor));
    setScreenCursor(QCursor(Qt::CrossCursor));
    EXPECT_EQ(stackShapes(), QList{Qt::CrossCursor});
    EXPECT_EQ(shapeOf(screenCursor()), Qt::CrossCursor);
    setScreenCursor(std::nullopt);
    EXPECT_TRUE(stackShapes().isEmpty());
    EXPECT_EQ(screenCursor(), std::nullopt);
}

// The wait state and its watchdog save the value and put it back when each ends, in any order:
// the value last put back is the one shown.
TEST_F(ScreenCursorTest, SavedValuesPutBackOutOfOrder)
{
    const std::optional<QCursor> first = screenCursor();
    setScreenCursor(QCursor(Qt::WaitCursor));
    const std::optional<QCursor> second = screenCursor();
    setScreenCursor(QCursor(Qt::BusyCursor));

    setScreenCursor(first);
    EXPECT_TRUE(stackShapes().isEmpty());
    setScreenCursor(second);
    EXPECT_EQ(stackShapes(), QList{Qt::WaitCursor});
    setScreenCursor(first);
    EXPECT_TRUE(stackShapes().isEmpty());
}

struct ForeignCase
{
    const char *name;
    bool foreignBelow; // pushed by other code before ours
    bool foreignAbove; // pushed by other code after ours
};

// Names the case in test listings.
void PrintTo(const ForeignCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScreenCursorForeign : public ScreenCursorTest,
                            public ::testing::WithParamInterface<ForeignCase>
{
};

// What other code pushed stays where it was, above or below ours, whatever we set; its own
// restore then removes its entry, not ours.
TEST_P(ScreenCursorForeign, OtherEntriesStayInPlace)
{
    const ForeignCase c = GetParam();
    QList<Qt::CursorShape> below, above;
    if (c.foreignBelow) {
        QGuiApplication::setOverrideCursor(Qt::IBeamCursor);
        below << Qt::IBeamCursor;
    }
    setScreenCursor(QCursor(Qt::WaitCursor));
    if (c.foreignAbove) {
        QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
        above << Qt::PointingHandCursor;
    }

    setScreenCursor(QCursor(Qt::CrossCursor));
    EXPECT_EQ(stackShapes(), below + QList{Qt::CrossCursor} + above);
    EXPECT_EQ(shapeOf(screenCursor()), Qt::CrossCursor);

    setScreenCursor(std::nullopt);
    EXPECT_EQ(stackShapes(), below + above);
    if (c.foreignAbove) {
        QGuiApplication::restoreOverrideCursor();
        EXPECT_EQ(stackShapes(), below);
    }
    setScreenCursor(QCursor(Qt::WaitCursor));
    EXPECT_EQ(stackShapes(), below + QList{Qt::WaitCursor});
}

INSTANTIATE_TEST_SUITE_P(Stacks, ScreenCursorForeign,
                         ::testing::Values(ForeignCase{"alone", false, false},
                                           ForeignCase{"below", true, false},
                                           ForeignCase{"above", false, true},
                                           ForeignCase{"aroundIt", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Other code that restores more than it pushed takes our entry away: there is then nothing of ours
// to remove, and the next setting starts a new entry.
TEST_F(ScreenCursorTest, AnEntryRemovedByOthersIsNoLongerOurs)
{
    QGuiApplication::setOverrideCursor(Qt::IBeamCursor);
    setScreenCursor(QCursor(Qt::WaitCursor));
    QGuiApplication::restoreOverrideCursor(); // meant for its own, takes ours
    EXPECT_EQ(screenCursor(), std::nullopt);
    setScreenCursor(std::nullopt);
    EXPECT_EQ(stackShapes(), QList{Qt::IBeamCursor});
    setScreenCursor(QCursor(Qt::WaitCursor));
    EXPECT_EQ(stackShapes(), (QList{Qt::IBeamCursor, Qt::WaitCursor}));
}

// A busy cursor that ends after the screen cursor was changed under it puts back what it saved,
// and one that outlives the one that saved still puts it back.
TEST_F(ScreenCursorTest, BusyCursorsShareTheScreenCursor)
{
    setScreenCursor(QCursor(Qt::CrossCursor));
    auto outer = std::make_unique<WaitCursor>();
    EXPECT_EQ(shapeOf(screenCursor()), Qt::WaitCursor);
    auto inner = std::make_unique<WaitCursor>();
    outer.reset();
    EXPECT_EQ(shapeOf(screenCursor()), Qt::WaitCursor);
    inner.reset();
    EXPECT_EQ(shapeOf(screenCursor()), Qt::CrossCursor);
    EXPECT_EQ(stackShapes(), QList{Qt::CrossCursor});
}

} // namespace

/*
 * Checks through Qt's override cursor that the busy cursor shows while a WaitCursor lives, nested
 * or not, and that the previous state then returns. The override stack belongs to the whole
 * application, so each test ends by expecting it empty.
 */
#include "platform/ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <optional>

using namespace tolvana::ui;

namespace {

std::optional<Qt::CursorShape> overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

TEST(WaitCursor, NestedOnesShowTheBusyCursorUntilTheOutermostGoes)
{
    {
        WaitCursor outer;
        EXPECT_EQ(overrideShape(), Qt::WaitCursor);
        {
            WaitCursor inner;
            EXPECT_EQ(overrideShape(), Qt::WaitCursor);
        }
        EXPECT_EQ(overrideShape(), Qt::WaitCursor);
    }
    EXPECT_EQ(overrideShape(), std::nullopt);
}

TEST(WaitCursor, AnOverrideSetBeforeComesBack)
{
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    {
        WaitCursor first;
        WaitCursor second;
    }
    EXPECT_EQ(overrideShape(), Qt::CrossCursor);
    // The test pushed the cross cursor itself, so it must also pop it.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(overrideShape(), std::nullopt);
}

} // namespace

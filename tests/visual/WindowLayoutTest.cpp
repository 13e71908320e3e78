/*
 * Checks the width arithmetic of a window with a grid on one side and an editing panel on the
 * other, using plain numbers and no widgets. Three separate rules are covered: who gives or takes
 * pixels when the window is resized, how far the editing panel may shrink, and how much room the
 * grid side keeps. In the first and the last, an empty result means that the panel keeps its
 * width.
 */
#include "visual/window/WindowLayout.h"

#include <gtest/gtest.h>

using namespace tolvana::window;

namespace {

// The grid had prevGrid pixels before the window was resized and has grid now; its columns need
// total. The panel holding grid, handle (4 px) and editing panel is panel2 wide.
TEST(WindowLayout, AfterTheWindowIsResized)
{
    const struct
    {
        const char *name;
        int grid, prevGrid, total, panel2, control;
        // The panel gets what is left once the grid has its earlier width and the handle its 4 px:
        // 1000 - 600 - 4 = 396. When that is negative, as in 500 - 600 - 4, the width is 0.
        std::optional<int> width;
    } rows[] = {
        {"narrower, grid no wider than its columns: the panel gives", 500, 600, 700, 1000, 496,
         396},
        {"narrower, grid exactly its columns: the panel gives", 500, 600, 600, 1000, 496, 396},
        {"narrower, grid wider than its columns: the grid gives", 500, 600, 500, 1000, 496, {}},
        {"wider, grid as wide as its columns: the panel takes", 700, 600, 600, 1200, 496, 596},
        {"wider, grid narrower than its columns: the grid takes", 700, 600, 900, 1200, 496, {}},
        {"same width, nothing to take", 600, 600, 500, 1100, 496, {}},
        {"far narrower than the grid was: the panel has nothing left", 100, 600, 700, 500, 496, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(controlWidthAfterFormResize(row.grid, row.prevGrid, row.total, row.panel2, 4,
                                              row.control),
                  row.width);
    }
}

TEST(WindowLayout, TheEditingPanelStopsAtItsWidestFieldFrame)
{
    // A refused resize gives back the current width. Narrowing needs at least one frame and stops
    // at the widest: 100 wanted with frames up to 250 gives 250. If the widest frame equals the
    // current width, nothing is left to give and the resize is refused.
    const struct
    {
        const char *name;
        int wanted, current;
        QList<int> frames;
        bool allowed;
        int width;
    } rows[] = {
        {"wider, without frames", 400, 300, {}, true, 400},
        {"wider, with a wider frame", 400, 300, {500}, true, 400},
        {"narrower, without frames", 200, 300, {}, false, 300},
        {"narrower, the frames fit", 200, 300, {150, 180}, true, 200},
        {"below the widest frame: stops at it", 100, 300, {150, 250, 180}, true, 250},
        {"a frame as wide as the panel", 100, 300, {150, 300}, false, 300},
        {"the same width", 300, 300, {100}, false, 300},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const ControlBoxResize resize = controlBoxCanResize(row.wanted, row.current, row.frames);
        EXPECT_EQ(resize.allowed, row.allowed);
        EXPECT_EQ(resize.width, row.width);
    }
}

TEST(WindowLayout, TheGridSideKeepsFortyPixels)
{
    const struct
    {
        int panel2, control;
        std::optional<int> width;
    } rows[] = {{500, 300, {}}, {340, 300, {}}, {339, 300, 299}, {300, 300, 260}, {20, 300, 0}};
    // At 340 the grid side has exactly 40 px left and the panel stays. At 339 it would have 39, so
    // the panel drops to 339 - 40 = 299. At 20 the subtraction is negative and the width stops at
    // 0.
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.panel2 << " wide, panel " << row.control);
        EXPECT_EQ(controlWidthAfterPanel2Resize(row.panel2, row.control), row.width);
    }
}

} // namespace

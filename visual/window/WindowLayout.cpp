/*
 * Works out widths for the grid and the editing panel from plain numbers; it keeps no state and
 * touches no widget, so applying an answer is left to the caller.
 */
#include "visual/window/WindowLayout.h"

#include <algorithm>

namespace tolvana::window {

std::optional<int> controlWidthAfterFormResize(int gridWidth, int prevGridWidth, int gridTotalWidth,
                                               int panel2ClientWidth, int splitterWidth,
                                               int controlWidth)
{
    // The width that leaves the grid as wide as before (a panel is never narrower than nothing).
    const int keepGrid = std::max(panel2ClientWidth - prevGridWidth - splitterWidth, 0);
    if (gridWidth < prevGridWidth && prevGridWidth <= gridTotalWidth)
        return keepGrid;
    // Spare room goes to the editing panel once the columns already fitted, but only if that
    // widens it.
    if (gridWidth >= prevGridWidth && prevGridWidth >= gridTotalWidth && keepGrid > controlWidth)
        return keepGrid;
    return std::nullopt;
}

ControlBoxResize controlBoxCanResize(int newWidth, int currentWidth,
                                     const QList<int> &frameMinWidths)
{
    if (newWidth > currentWidth)
        return {true, newWidth};
    if (frameMinWidths.isEmpty())
        return {false, currentWidth};
    int width = newWidth;
    // With minimums 150 and 250, going from 300 to 200 gives 250; a minimum of 300 or more refuses
    // the change.
    for (const int least : frameMinWidths) {
        width = std::max(width, least);
        if (width >= currentWidth)
            return {false, currentWidth};
    }
    return {true, width};
}

std::optional<int> controlWidthAfterPanel2Resize(int panel2Width, int controlWidth)
{
    const int most = panel2Width - GridSideLeast;
    if (most < controlWidth)
        return std::max(most, 0);
    return std::nullopt;
}

} // namespace tolvana::window

#pragma once

#include "visual/tarsine_global.h"

#include <QList>
#include <optional>

// How an entity window shares its width between the grid and the editing panel (the control box)
// beside it. Each rule answers the editing panel's new width, or none when it keeps its width.
namespace tolvana::window {

// The grid side keeps at least this much when the panel holding both narrows.
inline constexpr int GridSideLeast = 40;

// After the window was resized: while the grid is no wider than its columns need, the editing
// panel gives up (or takes) the change so the grid keeps the width it had before (prevGridWidth).
// The splitter's width is the handle between the two.
TARSINE_EXPORT std::optional<int> controlWidthAfterFormResize(int gridWidth, int prevGridWidth,
                                                              int gridTotalWidth,
                                                              int panel2ClientWidth,
                                                              int splitterWidth, int controlWidth);

struct ControlBoxResize
{
    bool allowed;
    int width; // the width the box takes when allowed, its current width when not
};

// Whether the editing panel may take a new width: a wider one always; a narrower one only down to
// the minimum width of its widest field frame, and never when it holds no field frame.
TARSINE_EXPORT ControlBoxResize controlBoxCanResize(int newWidth, int currentWidth,
                                                    const QList<int> &frameMinWidths);

// After the panel holding grid and editing panel was resized: the editing panel narrows so that
// the grid side keeps GridSideLeast pixels.
TARSINE_EXPORT std::optional<int> controlWidthAfterPanel2Resize(int panel2Width, int controlWidth);

} // namespace tolvana::window

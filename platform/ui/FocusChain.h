#pragma once

#include "platform/platform_global.h"

class QWidget;

namespace tolvana::ui {

// Moving the focus as the Tab key does, over the whole window rather than within one container:
// Enter in a field moves on to the next field even when it sits in another frame. The order is
// the window's focus chain (creation order, as rearranged by QWidget::setTabOrder). GUI thread
// only.

// The control the focus would go to after (or before) `from`: shown, enabled, taking the focus by
// Tab (or, with tabStopsOnly false, in any way), in the same window, going round at the end.
// Forward from a container (a field frame) it is the container's own first such control. Null
// when there is none besides `from`.
TOLVANA_PLATFORM_EXPORT QWidget *nextInTabOrder(QWidget *from, bool forward = true,
                                                bool tabStopsOnly = true);

// Gives the focus to nextInTabOrder(); answers whether there was one.
TOLVANA_PLATFORM_EXPORT bool selectNext(QWidget *from, bool forward = true,
                                        bool tabStopsOnly = true);

// Focuses the first control inside `parent`, going through its direct children in order: one not
// hidden itself (its own flag: the panel being opened may not be shown yet) and enabled; a control
// that takes the focus is focused, a container without a focus of its own (a panel, a frame, a
// scroll area's contents) is searched the same way. Answers whether a control was focused.
TOLVANA_PLATFORM_EXPORT bool focusFirst(QWidget *parent);

} // namespace tolvana::ui

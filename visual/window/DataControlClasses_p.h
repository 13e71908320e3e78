#pragma once

class QWidget;

namespace tolvana::window {

// The plain data-aware control classes, by class name: entries up to maxColorIndex (edit, memo,
// list box, combo box, rich edit) take the highlight colour; entries up to maxBasicIndex (also
// label, radio group, image, check box) are bound through their data source and field name.
constexpr int maxColorIndex = 4;
constexpr int maxBasicIndex = 8;

// The first entry up to Last that the control belongs to; -1 when none.
int dataControlClass(const QWidget *Control, int Last);

} // namespace tolvana::window

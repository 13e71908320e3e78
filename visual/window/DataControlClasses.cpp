/*
 * Matches a control against an ordered name table, base classes included; a lower Last narrows the
 * search to the leading entries.
 */
#include "visual/window/DataControlClasses_p.h"

#include <QWidget>

namespace tolvana::window {

namespace {
const char *const kClasses[] = {
    "tolvana::ui::DataEdit",       "tolvana::ui::DataMemo",     "tolvana::ui::DataListBox",
    "tolvana::ui::DataComboBox",   "tolvana::ui::DataRichEdit", "tolvana::ui::DataLabel",
    "tolvana::ui::DataRadioGroup", "tolvana::ui::DataImage",    "tolvana::ui::DataCheckBox",
};
} // namespace

int dataControlClass(const QWidget *Control, int Last)
{
    // A negative Last gives -1; one past the table stops at its end.
    for (int i = 0; i <= Last && i < int(std::size(kClasses)); ++i)
        if (Control->inherits(kClasses[i]))
            return i;
    return -1;
}

} // namespace tolvana::window

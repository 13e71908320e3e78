#pragma once

#include "frames/mobrin_global.h"
#include "platform/ui/DataControls.h"

// A data-aware check box that remembers a change of the user's, so that the first Esc after it
// undoes the change and is kept here, and only a second Esc reaches the owner (the frame hands
// Esc on only while `Modified` is clear). The flag is set by a toggle the record took, and
// cleared by Esc and when the record stops being edited (posted or cancelled: nothing is left to
// undo).
class MOBRIN_EXPORT TDEDBCheckBox : public tolvana::ui::DataCheckBox
{
    Q_OBJECT
public:
    explicit TDEDBCheckBox(QWidget *parent = nullptr);
    bool Modified() const { return isUserModified(); }
};

// The radio group with the same flag: a click the record took sets it.
class MOBRIN_EXPORT TDEDBRadioGroup : public tolvana::ui::DataRadioGroup
{
    Q_OBJECT
public:
    explicit TDEDBRadioGroup(QWidget *parent = nullptr);
    bool Modified() const { return isUserModified(); }
};

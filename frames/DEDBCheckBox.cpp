/*
 * Sets up a check box that stands for the texts "True" and "False", and turns on the memory of
 * user changes behind `Modified` for it and for the radio group.
 */
#include "frames/DEDBCheckBox.h"

TDEDBCheckBox::TDEDBCheckBox(QWidget *parent) : DataCheckBox(parent)
{
    setValueChecked(QStringLiteral("True"));
    setValueUnchecked(QStringLiteral("False"));
    rememberChanges();
}

TDEDBRadioGroup::TDEDBRadioGroup(QWidget *parent) : DataRadioGroup(parent)
{
    rememberChanges();
}

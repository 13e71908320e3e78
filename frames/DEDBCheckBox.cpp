#include "frames/DEDBCheckBox.h"

TDEDBCheckBox::TDEDBCheckBox(QWidget *parent)
    : DataCheckBox(parent)
{
    setValueChecked(QStringLiteral("True"));
    setValueUnchecked(QStringLiteral("False"));
    connect(this, &DataCheckBox::userToggled, this, [this] { FModified = true; });
    connect(dataLink(), &tolvana::data::DataLink::editingChanged, this, [this](bool editing) {
        if (!editing)
            FModified = false;
    });
}

TDEDBRadioGroup::TDEDBRadioGroup(QWidget *parent)
    : DataRadioGroup(parent)
{
    connect(this, &DataRadioGroup::userClicked, this, [this] { FModified = dataLink()->canModify(); });
    connect(dataLink(), &tolvana::data::DataLink::editingChanged, this, [this](bool editing) {
        if (!editing)
            FModified = false;
    });
}

/*
 * Shows a set of radio buttons and answers with the value at the chosen position. Button ids equal
 * item positions, so a click, FItemIndex and the lookup in FValues share one number. User clicks
 * go through clicked and may fire the search; setItemIndex only moves the choice.
 */
#include "visual/search/DERadioSearch.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TDERadioSearch::TDERadioSearch(QWidget *parent)
    : TDESearchControl<QGroupBox>(parent), FGroup(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    connect(FGroup, &QButtonGroup::idClicked, this, &TDERadioSearch::clicked);
}

void TDERadioSearch::setItems(const QStringList &Value)
{
    for (QAbstractButton *b : FGroup->buttons()) {
        FGroup->removeButton(b);
        delete b;
    }
    FItems = Value;
    for (int i = 0; i < Value.size(); ++i) {
        auto *button = new QRadioButton(Value[i], this);
        FGroup->addButton(button, i);
        layout()->addWidget(button);
    }
    // The choice is kept by position, not by text: index 2 survives with three items but becomes
    // -1 with two.
    const int keep = FItemIndex < Value.size() ? FItemIndex : -1;
    FItemIndex = -2;
    setItemIndex(keep);
}

QList<QRadioButton *> TDERadioSearch::buttons() const
{
    QList<QRadioButton *> out;
    for (int i = 0; i < FItems.size(); ++i)
        out << static_cast<QRadioButton *>(FGroup->button(i));
    return out;
}

void TDERadioSearch::setItemIndex(int Value)
{
    if (Value < -1 || Value >= FItems.size())
        Value = -1;
    FItemIndex = Value;
    if (Value >= 0) {
        FGroup->button(Value)->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: none is only reached with it lifted.
    FGroup->setExclusive(false);
    for (QAbstractButton *b : FGroup->buttons())
        b->setChecked(false);
    FGroup->setExclusive(true);
}

void TDERadioSearch::clicked(int Index)
{
    // The clicked button is already checked here, so the stored index is used to put the former
    // one back.
    if (FReadOnly) {
        // The choice stays as it was.
        setItemIndex(FItemIndex);
        return;
    }
    FItemIndex = Index;
    fireSearch();
}

QVariant TDERadioSearch::GetValue() const
{
    if (FItemIndex < 0 || FItemIndex >= FValues.size())
        return QVariant();
    return FValues[FItemIndex];
}

/*
 * Turns a check box's state into a search value, index 1 holding the ticked text, and fires the
 * search when the state changes.
 */
#include "visual/search/DECheckBoxSearch.h"

TDECheckBoxSearch::TDECheckBoxSearch(QWidget *parent) : TDESearchControl<QCheckBox>(parent)
{
    connect(this, &QCheckBox::stateChanged, this, [this] { fireSearch(); });
}

QVariant TDECheckBoxSearch::GetValue() const
{
    if (checkState() == Qt::PartiallyChecked)
        return QVariant();
    const QString &value = FValues[checkState() == Qt::Checked ? 1 : 0];
    return value.isEmpty() ? QVariant() : QVariant(value);
}

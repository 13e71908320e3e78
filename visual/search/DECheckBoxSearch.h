#pragma once

#include "visual/search/DESearchControl.h"
#include "visual/tarsine_global.h"

#include <QCheckBox>

// A check box with one criterion for each state: `TrueValue` ticked, `FalseValue` unticked, Null
// when grayed or when that state's text is empty. Every change of its state gives the criterion.
// Disabled while the dataset edits a record.
class TARSINE_EXPORT TDECheckBoxSearch : public TDESearchControl<QCheckBox>
{
    Q_OBJECT
    Q_INTERFACES(IDESearch)
public:
    explicit TDECheckBoxSearch(QWidget *parent = nullptr);

    QVariant GetValue() const override;
    QString GetOperation() const override { return operation(); }
    void Clear() override { setCheckState(Qt::Unchecked); }

    QString TrueValue() const { return FValues[1]; }
    void setTrueValue(const QString &Value) { FValues[1] = Value; }
    QString FalseValue() const { return FValues[0]; }
    void setFalseValue(const QString &Value) { FValues[0] = Value; }

protected:
    void editingChanged(bool Editing) override { setEnabled(!Editing); }

private:
    QString FValues[2];
};

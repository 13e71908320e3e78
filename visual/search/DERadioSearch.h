#pragma once

#include "visual/search/DESearchControl.h"
#include "visual/tarsine_global.h"

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A radio group whose choice selects the criterion: the entry of `Values` at the chosen item's
// position (Null with no choice, or past the end of `Values`). Every click gives the criterion.
// While `ReadOnly` is on (the dataset edits a record) the choice cannot change.
class TARSINE_EXPORT TDERadioSearch : public TDESearchControl<QGroupBox>
{
    Q_OBJECT
    Q_INTERFACES(IDESearch)
public:
    explicit TDERadioSearch(QWidget *parent = nullptr);

    QVariant GetValue() const override;
    QString GetOperation() const override { return operation(); }
    void Clear() override { setItemIndex(-1); }

    QStringList Items() const { return FItems; }
    void setItems(const QStringList &Value);
    QStringList Values() const { return FValues; }
    void setValues(const QStringList &Value) { FValues = Value; }
    int ItemIndex() const { return FItemIndex; }
    void setItemIndex(int Value);
    bool ReadOnly() const { return FReadOnly; }
    void setReadOnly(bool Value) { FReadOnly = Value; }
    QList<QRadioButton *> buttons() const;

protected:
    void editingChanged(bool Editing) override { setReadOnly(Editing); }

private:
    void clicked(int Index);

    QButtonGroup *FGroup;
    QStringList FItems;
    QStringList FValues;
    int FItemIndex = -1;
    bool FReadOnly = false;
};

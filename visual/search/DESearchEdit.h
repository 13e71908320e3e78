#pragma once

#include "visual/search/DESearchControl.h"
#include "visual/tarsine_global.h"

#include <QLineEdit>

// A text box for a typed criterion. Its value is the text; with "LIKE" the text followed by "%",
// with "OLIKE" the text with "%" on both sides (an empty text is no criterion whatever the
// operation). Enter gives the criterion (fires OnSearch). A character the bound field cannot hold
// is refused with a beep as it is typed, and a whole text it cannot take ("1,2,3" for a number) is
// refused with a message when Enter gives it, so a criterion is never dropped without a word.
// While the dataset edits a record the box is read-only.
class TARSINE_EXPORT TDESearchEdit : public TDESearchControl<QLineEdit>
{
    Q_OBJECT
    Q_INTERFACES(IDESearch)
public:
    enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

    explicit TDESearchEdit(QWidget *parent = nullptr);

    // The limit is looked at for the field left behind first.
    void SetDataField(const QString &Name) override;
    QVariant GetValue() const override;
    // "OLIKE" is no operator of the database's: the value already carries its "%" on both
    // sides, so the condition it gives is a LIKE.
    QString GetOperation() const override;
    void Clear() override;

    // 0: no limit.
    int MaxLength() const { return FMaxLength; }
    void setMaxLength(int Value);
    TEditCharCase CharCase() const { return FCharCase; }
    void setCharCase(TEditCharCase Value);
    bool AutoSelect() const { return FAutoSelect; }
    void setAutoSelect(bool Value) { FAutoSelect = Value; }
    // A limit as long as the bound text field is dropped: the criterion may be longer (a
    // pattern).
    void ResetMaxLength();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void editingChanged(bool Editing) override;
    // Whether the field takes the text as a value; when not, the user is told why.
    bool textFits();

private:
    void applyCharCase();

    int FMaxLength = 0;
    TEditCharCase FCharCase = ecNormal;
    bool FAutoSelect = true;
};

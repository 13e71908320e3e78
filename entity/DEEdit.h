#pragma once

#include "entity/quorel_global.h"
#include "platform/ui/DataEdit.h"

#include <QPalette>
#include <QPointer>

class TDataEntity;

// A control bound to an entity rather than to a bare data source.
class QUOREL_EXPORT IDEControl
{
public:
    virtual ~IDEControl();
    virtual TDataEntity *getDataEntity() const = 0;
    virtual void SetDataEntity(TDataEntity *Value) = 0;
    virtual bool getEnabled() const = 0;
};

// A one-field edit bound to an entity: while the record is being edited, the entity's
// invalid-field list follows what the user types, so the entity's accept action is enabled
// exactly when the typed content passes the entity's check.
//
// To be checked, a typed value has to be in the field: what the user types is written into the
// field at each change (the edit keeps the text as typed and its cursor). A text the field
// refuses for now (a half-typed number, a code no row holds) stays pending, as in any data edit,
// and is reported when the focus leaves. Esc puts back the value the field had before the typing
// began.
class QUOREL_EXPORT TDEEdit : public tolvana::ui::DataEdit, public IDEControl
{
    Q_OBJECT
public:
    explicit TDEEdit(QWidget *parent = nullptr);
    ~TDEEdit() override;

    TDataEntity *DataEntity() const { return FEntity; }
    // Binds the edit to the entity's Source (nothing without an entity).
    void SetDataEntity(TDataEntity *Value) override;
    TDataEntity *getDataEntity() const override { return FEntity; }
    bool getEnabled() const override { return isEnabled(); }

    // Esc undoing our typing is ours, even once the typing is in the field.
    bool escapePending() const override { return FTyping || DataEdit::escapePending(); }

protected:
    // The edit's change notification: the field's entry in the invalid-field list.
    virtual void Change();

    void restoreField() override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void userEdited();
    void endTyping();

    QPointer<TDataEntity> FEntity;
    // The field's value before the user began typing, for Esc.
    QVariant FValueBefore;
    bool FTyping = false;
    // Set while the edit writes into its own field: the record did not change underneath.
    bool FWriting = false;
    QPalette FPaletteBefore;
    bool FHighlighted = false;
};

#pragma once

#include "entity/DataEntity.h"
#include "entity/FieldMatchList.h"
#include "visual/search/DESearchEdit.h"
#include "visual/tarsine_global.h"

#include <QPointer>
#include <functional>

// Shows a window of the lookup entity for the user to pick a record; answers whether one was
// picked, the entity then standing on it. Set once by whoever makes the entity windows; with none
// set, asking for the list does nothing.
using TSearchLookupPicker = std::function<bool(TDataEntity *Entity, QWidget *Parent)>;
TARSINE_EXPORT void setSearchLookupPicker(TSearchLookupPicker Picker);
TARSINE_EXPORT TSearchLookupPicker searchLookupPicker();

// A code box for a lookup field. Enter resolves the typed code against the lookup entity (its
// key field, `LookupKeyField`), a description search resolves a description (`LookupSearchField`),
// and Ctrl+Enter or a double click opens the list to pick from. A resolved code stays in the box
// and is the criterion; a failure empties the box. Both fire OnSearch; so does a second Enter on
// a resolved code. While the dataset edits a record none of these gestures does anything.
// What the box shows is the criterion in force: leaving the box with a code typed but not given
// by Enter, or the dataset starting to edit a record, puts back the code last given (empty when
// none), so the filter, the box and a new record's defaults never disagree.
class TARSINE_EXPORT TDESearchLookup : public TDESearchEdit
{
    Q_OBJECT
    Q_INTERFACES(IDESearch)
public:
    explicit TDESearchLookup(QWidget *parent = nullptr);

    TDataEntity *LookupEntity() const { return FLookupEntity; }
    void setLookupEntity(TDataEntity *Value);
    QString LookupKeyField() const { return FKeyField; }
    void setLookupKeyField(const QString &Value);
    QString LookupSearchField() const { return FSearchField; }
    void setLookupSearchField(const QString &Value);
    // The last resolution: the key and the description (Null after a failure).
    QVariant KeyValue() const { return FKeyValue; }
    QVariant SearchValue() const { return FSearchValue; }

    virtual void DoFound(const QVariant &Key, const QVariant &Search);
    virtual void DoFail();
    // The list of the lookup entity, to pick from.
    virtual void DoLookup();
    // A search by description: the exact one, else the first that begins with it.
    virtual void DoLookup(const QString &Text);
    void Clear() override;
    // The code last given as the criterion (empty when none).
    QString CodeInForce() const { return FCodeInForce; }

    TSearchEvent OnLookup;
    TSearchEvent OnFound;
    TSearchEvent OnFail;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void editingChanged(bool Editing) override;

private:
    // Looks the conditions up in the lookup entity; an exception counts as not found.
    bool lookUp();
    void setResult(int Index, tolvana::data::Field *Field);
    void resolveFields();
    // Shows the code in force again when the box holds another.
    void showCodeInForce();

    QPointer<TDataEntity> FLookupEntity;
    bool FFound = false;
    QString FKeyField;
    QString FSearchField;
    QVariant FKeyValue;
    QVariant FSearchValue;
    QString FCodeInForce;
    tolvana::data::Field *FFieldKey = nullptr;
    tolvana::data::Field *FFieldSearch = nullptr;
    TFieldMatchList FfmL;
    TFieldMatchList FfmR;
};

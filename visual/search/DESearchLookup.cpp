/*
 * Resolves a typed code, a description or a record picked from a list into a key and its
 * description. Typed searches put their condition in FfmL and get the result in FfmR, key in slot
 * 0 and description in slot 1; a picked record is read from the entity's fields. A completed
 * search ends in DoFound() or DoFail(), which update the box and the code in force, call the
 * callback and then fire the search. FFound decides whether Enter resolves the text or goes on to
 * the base class.
 */
#include "visual/search/DESearchLookup.h"

#include "entity/DataEntity.h"
#include "platform/data/Field.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/DataControl.h"

#include <QKeyEvent>

using namespace tolvana;

namespace {

TSearchLookupPicker &picker()
{
    // A function-local static is built on first use, so a picker may be registered even during
    // static initialization.
    static TSearchLookupPicker thePicker;
    return thePicker;
}

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

void setSearchLookupPicker(TSearchLookupPicker Picker)
{
    picker() = std::move(Picker);
}

TSearchLookupPicker searchLookupPicker()
{
    return picker();
}

TDESearchLookup::TDESearchLookup(QWidget *parent) : TDESearchEdit(parent) {}

void TDESearchLookup::setLookupEntity(TDataEntity *Value)
{
    FLookupEntity = Value;
    // Setting the names again resolves them against the new entity, so entity and names may be
    // given in any order.
    setLookupKeyField(FKeyField);
    setLookupSearchField(FSearchField);
}

void TDESearchLookup::setResult(int Index, data::Field *Field)
{
    // Pads the list up to Index: on an empty list, Index 1 first adds slot 0 with the key field,
    // then its own slot.
    while (FfmR.Count() < Index)
        FfmR.Add(FFieldKey, QVariant());
    if (FfmR.Count() == Index)
        FfmR.Add(Field, QVariant());
    else
        FfmR.setField(Index, Field);
}

void TDESearchLookup::setLookupKeyField(const QString &Value)
{
    FKeyField = Value;
    resolveFields();
}

void TDESearchLookup::setLookupSearchField(const QString &Value)
{
    FSearchField = Value;
    resolveFields();
}

void TDESearchLookup::resolveFields()
{
    // Found again before each use: the entity's fields may have been made again since.
    FFieldKey = FLookupEntity ? FLookupEntity->Query->findField(FKeyField) : nullptr;
    FFieldSearch = FLookupEntity ? FLookupEntity->Query->findField(FSearchField) : nullptr;
    if (FFieldKey)
        setResult(0, FFieldKey);
    if (FFieldSearch)
        setResult(1, FFieldSearch);
}

bool TDESearchLookup::lookUp()
{
    // Cleared first so that the result of an earlier lookup cannot pass for this one. Callers
    // check FLookupEntity beforehand.
    FfmR.setValue(0, QVariant());
    FfmR.setValue(1, QVariant());
    try {
        return FLookupEntity->Lookup(FfmL, FfmR) && !isNull(FfmR.getValue(0));
    } catch (const std::exception &e) {
        // What the user sees is the failure: an empty box.
        sys::logFailure(QStringLiteral("TDESearchLookup"), QString::fromUtf8(e.what()));
    } catch (...) {
        sys::logFailure(QStringLiteral("TDESearchLookup"), QStringLiteral("lookup failed"));
    }
    return false;
}

void TDESearchLookup::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    // Tested before the other Enter branches, so that neither of them runs while the search is
    // locked.
    if (ui::isEnterKey(event) && searchLocked()) {
        // No criterion changes while a record is edited.
        event->accept();
        return;
    }
    if (ui::isEnterKey(event) && ctrl) {
        event->accept();
        DoLookup();
        return;
    }
    if (ui::isEnterKey(event) && !FFound) {
        event->accept();
        if (text().isEmpty()) {
            DoFail();
        } else if (FLookupEntity) {
            resolveFields();
            FfmL.Clear();
            if (FFieldKey)
                FfmL.Add(FFieldKey, text());
            else
                FfmL.Add(FKeyField, text());
            if (lookUp()) {
                FFound = true;
                DoFound(FfmR.getValue(0), FfmR.getValue(1));
            } else {
                DoFail();
            }
        }
        return;
    }
    TDESearchEdit::keyPressEvent(event);
    // Any key that gets this far, the Enter on a resolved code included, makes the next Enter
    // resolve the text again.
    FFound = false;
}

void TDESearchLookup::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (!searchLocked())
        DoLookup();
}

void TDESearchLookup::DoFound(const QVariant &Key, const QVariant &Search)
{
    // Typing "1" and resolving it to "100" selects 2 characters from position 1.
    const int before = int(text().size());
    setText(Key.toString());
    setSelection(before, int(text().size()) - before);
    FKeyValue = Key;
    FSearchValue = Search;
    // Read back from the box rather than from Key, because showCodeInForce() compares it with
    // text(). It is set before the callbacks run, so they see the new state.
    FCodeInForce = text();
    if (OnFound)
        OnFound(this);
    fireSearch();
}

void TDESearchLookup::DoFail()
{
    clear();
    FSearchValue = QVariant();
    FCodeInForce.clear();
    if (OnFail)
        OnFail(this);
    fireSearch();
}

// Unlike DoFail(), this calls no OnFail and fires no search.
void TDESearchLookup::Clear()
{
    TDESearchEdit::Clear();
    FSearchValue = QVariant();
    FCodeInForce.clear();
}

void TDESearchLookup::showCodeInForce()
{
    if (text() == FCodeInForce)
        return;
    setText(FCodeInForce);
    FFound = false;
}

void TDESearchLookup::focusOutEvent(QFocusEvent *event)
{
    // A menu or another program's window taking the focus for a moment is no leaving of the box.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        showCodeInForce();
    TDESearchEdit::focusOutEvent(event);
}

void TDESearchLookup::editingChanged(bool Editing)
{
    if (Editing)
        showCodeInForce();
    TDESearchEdit::editingChanged(Editing);
}

void TDESearchLookup::DoLookup()
{
    if (searchLocked())
        return;
    // Runs before the entity is checked, so a handler may still set one.
    if (OnLookup)
        OnLookup(this);
    const TSearchLookupPicker pick = searchLookupPicker();
    if (!FLookupEntity || !pick)
        return;
    // The entity may be destroyed while the picker runs; the QPointer then turns null and the test
    // after the call stops here.
    QPointer<TDataEntity> entity = FLookupEntity;
    if (!pick(entity, this) || !entity)
        return;
    resolveFields();
    DoFound(FFieldKey ? FFieldKey->value() : QVariant(),
            FFieldSearch ? FFieldSearch->value() : QVariant());
}

void TDESearchLookup::DoLookup(const QString &Text)
{
    if (searchLocked())
        return;
    if (Text.isEmpty()) {
        DoFail();
        return;
    }
    if (!FLookupEntity)
        return;
    resolveFields();
    FfmL.Clear();
    if (FFieldSearch)
        FfmL.Add(FFieldSearch, Text);
    else
        FfmL.Add(FSearchField, Text);
    FFound = lookUp();
    if (FFound) {
        DoFound(FfmR.getValue(0), FfmR.getValue(1));
        return;
    }
    try {
        // Without an exact match the same conditions go to Locate(), and the values are then read
        // from the entity's fields instead of FfmR.
        FFound = FLookupEntity->Locate(FfmL);
    } catch (const std::exception &e) {
        sys::logFailure(QStringLiteral("TDESearchLookup"), QString::fromUtf8(e.what()));
        FFound = false;
    } catch (...) {
        sys::logFailure(QStringLiteral("TDESearchLookup"), QStringLiteral("locate failed"));
        FFound = false;
    }
    if (FFound)
        DoFound(FFieldKey ? FFieldKey->value() : QVariant(),
                FFieldSearch ? FFieldSearch->value() : QVariant());
    else
        DoFail();
}

#include "entity/DEEdit.h"

#include "entity/DataEntity.h"
#include "platform/data/DataLink.h"

#include <QFocusEvent>
#include <QSignalBlocker>

using namespace tolvana;

IDEControl::~IDEControl() = default;

TDEEdit::TDEEdit(QWidget *parent) : ui::DataEdit(parent)
{
    // Typing writes first, so the check that follows sees what was typed; a change from the
    // record (another row, a value set elsewhere) is checked as it comes.
    connect(this, &QLineEdit::textEdited, this, [this] {
        userEdited();
        Change();
    });
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!isModified())
            Change();
    });
    // The record changed underneath, or its editing ended: Esc has nothing of ours to put back.
    connect(dataLink(), &data::DataLink::dataChanged, this, [this] {
        if (!FWriting)
            endTyping();
    });
    connect(dataLink(), &data::DataLink::editingChanged, this, [this](bool editing) {
        if (!editing)
            endTyping();
    });
}

TDEEdit::~TDEEdit() = default;

void TDEEdit::SetDataEntity(TDataEntity *Value)
{
    FEntity = Value;
    // Left on the old entity's source, the edit would go on showing a record nobody checks.
    setDataSource(Value ? Value->Source : nullptr);
}

void TDEEdit::Change()
{
    if (!FEntity)
        return;
    data::Field *f = field();
    // The list is about the record being edited; rows merely shown while browsing add nothing.
    if (!f || !f->dataset() || !f->dataset()->isEditing())
        return;
    FEntity->ValidFieldContent(f, false);
}

void TDEEdit::userEdited()
{
    data::Field *f = field();
    data::DataLink *link = dataLink();
    if (!FEntity || !f || !link->canModify())
        return;
    if (!FTyping) {
        FValueBefore = f->value();
        FTyping = true;
    }
    // The field's notification would make the edit read the field back, moving the cursor and
    // turning "1.50" into "1.5" under the user's fingers.
    FWriting = true;
    {
        const QSignalBlocker quiet(link);
        link->setModified();
        try {
            link->updateRecord();
        } catch (...) {
            // Not a value yet: it stays pending, and leaving the edit reports it.
            link->setModified();
        }
    }
    FWriting = false;
}

void TDEEdit::endTyping()
{
    FTyping = false;
    FValueBefore = QVariant();
}

void TDEEdit::restoreField()
{
    if (FTyping) {
        // What was typed is in the field already: the value from before the typing goes back.
        data::Field *f = field();
        const QVariant before = FValueBefore;
        endTyping();
        if (f && f->canModify()) {
            try {
                f->setValue(before);
            } catch (...) {
                // The field refuses its own earlier value (its rules changed meanwhile): the
                // record keeps what was typed, and the edit shows it.
            }
        }
    }
    ui::DataEdit::restoreField();
}

void TDEEdit::focusInEvent(QFocusEvent *event)
{
    if (isEnabled() && !FHighlighted) {
        FPaletteBefore = palette();
        QPalette highlighted = FPaletteBefore;
        highlighted.setColor(QPalette::Base, highlighted.color(QPalette::ToolTipBase));
        highlighted.setColor(QPalette::Text, highlighted.color(QPalette::ToolTipText));
        setPalette(highlighted);
        FHighlighted = true;
    }
    ui::DataEdit::focusInEvent(event);
}

void TDEEdit::focusOutEvent(QFocusEvent *event)
{
    // A menu or another program taking over for a moment: the focus comes back here.
    const bool leaving =
        event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
    if (leaving && FHighlighted) {
        setPalette(FPaletteBefore);
        FHighlighted = false;
    }
    ui::DataEdit::focusOutEvent(event);
    if (leaving)
        endTyping();
}

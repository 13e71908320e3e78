#include "visual/window/FormLookup.h"

#include "entity/DEGrid.h"
#include "entity/RelatedLookup.h"
#include "platform/data/DataError.h"
#include "platform/data/Field.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/FocusChain.h"
#include "platform/ui/ModalRunner.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"

#include <QScopeGuard>

TFormLookup::TFormLookup(TDEBaseForm *Form, TEntityLookup *LookupData) : FLookupData(LookupData)
{
    FForms[lmMain] = Form;
}

TFormLookup::~TFormLookup()
{
    if (FOwnsChild && !tolvana::ui::Application::isTerminating())
        delete FForms[lmChild].data();
}

TDEBaseForm *TFormLookup::FindChildForm(TDEBaseForm *Form, const QString &Clase)
{
    for (TDEBaseForm *w = Form; w; w = w->ParentForm())
        for (TChildFormData *entry : w->FormsActions())
            if (TDEBaseForm *child = entry->Pantalla(); child && child->Clase() == Clase)
                return child;
    return nullptr;
}

TDEBaseForm *TFormLookup::getForm(TLookupMember Member)
{
    if (FForms[Member] || Member == lmMain || !FLookupData)
        return FForms[Member];
    // A window made earlier and freed since is made again.
    FOwnsChild = false;
    const QString clase = FLookupData->getClase(lmChild);
    if (TDEBaseForm *found = FindChildForm(FForms[lmMain], clase)) {
        // The lookup validates against the very instance the child window shows.
        FForms[lmChild] = found;
        FLookupData->setEntity(lmChild, found->DataEntity());
        return found;
    }
    TDataEntity *entity = FLookupData->getEntity(lmChild);
    if (!entity)
        return nullptr;
    TDEBaseForm *form = FormBroker()->getForm(clase, etLookup);
    FForms[lmChild] = form;
    FOwnsChild = true;
    form->SetDataEntity(entity);
    // The owner passes its own menu, tool bar and buttons settings on to its lookup windows.
    if (TDEBaseForm *owner = FForms[lmMain])
        for (int i = 1; i <= 3; ++i)
            form->SetMTBVisible(i, owner->GetMTBVisible(i));
    return form;
}

bool TFormLookup::showModally(TDEBaseForm *Form, bool Select)
{
    if (tolvana::ui::isShownModal(Form))
        return false;
    // A child window open on its own comes up modally and goes back to being open afterwards.
    const bool wasOpen = Form->isVisible();
    if (wasOpen)
        Form->hide();
    auto reopen = qScopeGuard([&] {
        if (wasOpen && Form)
            Form->show();
    });
    if (Select)
        return Form->DoSelect();
    tolvana::ui::showModal(Form);
    return false;
}

// The lookup this one depends on: its value comes first, and the lookup window shows the records
// of the parent's value. Answers whether ShowSelect goes on.
bool TFormLookup::cascade(TFieldMatchList &Matches, TDEBaseForm *Window)
{
    auto *related = dynamic_cast<TRelatedLookup *>(FLookupData);
    TRelatedLookup *parent = related ? related->GetParent() : nullptr;
    if (!parent)
        return true;
    tolvana::data::Field *ownerKey = parent->getField(lmMain, 0);
    tolvana::data::Field *lookupKey = parent->getField(lmChild, 0);
    if (!ownerKey)
        return false;
    Matches.Add(lookupKey, ownerKey->value());
    if (ownerKey->isNull()) {
        TDataEntity *owner = FLookupData->getEntity(lmMain);
        if (!owner || !owner->ActionUpdate(owner->ACancelar))
            return false;
        TDEBaseForm *ownerForm = FForms[lmMain];
        for (int i = 0; ownerForm && i < ownerForm->getLFCount(); ++i) {
            TFormLookup *entry = ownerForm->getLForm(i);
            if (entry->LookupData() != parent)
                continue;
            TDEBaseForm *parentForm = entry->getForm(lmChild);
            if (parentForm && showModally(parentForm, true))
                ownerKey->setValue(parent->getField(lmChild, 0)->value());
            break;
        }
        if (ownerKey->isNull())
            return false;
        related->locateParent(nullptr, false);
        return true;
    }
    if (TDataEntity *parentEntity = parent->getEntity(lmChild);
        parentEntity && parentEntity->Locate(Matches))
        Window->DEGrid1->CurrentToFirstVisible();
    // The candidates are the parent value's: the owner may be on another record than when they
    // were last taken.
    related->locateParent(nullptr, false);
    return true;
}

void TFormLookup::ShowSelect(QObject *Sender)
{
    Q_UNUSED(Sender)
    TDEBaseForm *window = getForm(lmChild);
    if (!window)
        return;
    TFieldMatchList matches;
    if (!cascade(matches, window))
        return;
    // The window may have been freed while the parent value was picked.
    if (!FForms[lmChild])
        return;
    QPointer<TDataEntity> entity = FLookupData->getEntity(lmChild);
    TDataEntity *owner = FLookupData->getEntity(lmMain);
    tolvana::data::Field *key = FLookupData->getField(lmChild, 0);
    tolvana::data::Field *ownerKey = FLookupData->getField(lmMain, 0);
    if (!entity || !owner || !key || !ownerKey)
        return;
    // The sort by key is for the picking only: the lookup entity is shared (with the child
    // window that shows it, with other lookups), and gets its own sort back afterwards unless
    // the user chose another one meanwhile.
    const int sortBefore = entity->SortGroup();
    entity->SortWithField(key);
    const int sortPicking = entity->SortGroup();
    auto restoreSort = qScopeGuard([&] {
        if (entity && sortBefore >= 0 && sortPicking != sortBefore &&
            entity->SortGroup() == sortPicking)
            entity->setSortGroup(sortBefore);
    });
    matches.Clear();
    matches.Add(key, ownerKey->value());
    if (entity->Locate(matches))
        window->DEGrid1->CurrentToFirstVisible();

    if (!owner->ActionUpdate(owner->ACancelar)) {
        showModally(window, false);
        return;
    }
    if (!showModally(window, true))
        return;
    try {
        ownerKey->setValue(key->value());
    } catch (const tolvana::data::Abort &) {
        // A value the lookup refuses is not taken, as when typed.
        return;
    }
    if (TDEBaseForm *ownerForm = FForms[lmMain])
        if (QWidget *active = ownerForm->focusWidget())
            tolvana::ui::selectNext(active);
}

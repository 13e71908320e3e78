// Binding a window to an entity and unbinding it, and the enabling that follows the entity.

#include "entity/DEGrid.h"
#include "entity/EntityBroker.h"
#include "entity/RelatedDataEntity.h"
#include "frames/DEDBLookupEditFrame.h"
#include "frames/DEFrame.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionLink.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataControl.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/ReportBroker.h"
#include "visual/search/DESearch.h"
#include "visual/search/FilBusFrame.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/EntityHooks_p.h"
#include "visual/window/FormLookup.h"
#include "visual/window/WaitState.h"

#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QToolButton>

using tolvana::ui::Action;

// Binds the window to an entity, or to none when given null. A change first takes the old binding
// down, then builds the new one; passing the entity already bound only refreshes the status bar
// and the sort display at the end.
void TDEBaseForm::SetDataEntity(TDataEntity *Entity)
{
    StartWaitState(this);
    // The guard ends the wait state on the early return after a failed open as well as on the
    // normal way out.
    auto endWait = qScopeGuard([this] { EndWaitState(this); });

    if (Entity != FDataEntity) {
        // unbind() reads FDataEntity and does not clear it, so it must run before the new pointer
        // is stored.
        if (FDataEntity)
            unbind();
        // The report was made for the entity that goes: printing the next one must not show it.
        if (FReporte && !FDisposed) {
            FRepCount = 0;
            delete std::exchange(FReporte, nullptr);
        }
        FDataEntity = Entity;
        if (!Entity) {
            FOldActionsUpdate = nullptr;
            DEGrid1->SetDataEntity(nullptr);
            linkEntityActions(nullptr);
        } else {
            // Lookups are switched on only for an entity this window opens itself, and before the
            // opening; one that is already active keeps its setting.
            if (!Entity->Active()) {
                if (!Entity->CalcularLookups())
                    Entity->setCalcularLookups(true);
                try {
                    Entity->Open();
                } catch (const std::exception &e) {
                    // The window stays unbound and says nothing; the caller sees no entity. The
                    // cause goes to the error log.
                    tolvana::sys::logFailure(QStringLiteral("TDEBaseForm"),
                                             QString::fromUtf8(e.what()));
                    FDataEntity = nullptr;
                    return;
                }
            }
            if (FPrefStore)
                Entity->SetPrefSave(FPrefStore);
            tolvana::window::attachWindow(Entity, this);
            // The handler kept here is the one ActionsUpdate() calls first; unbind() drops it so
            // that it is not called for an entity that has gone.
            FOldActionsUpdate = tolvana::window::ownActionsUpdate(Entity);
            SetDEGridColumns(Entity);
            DEGrid1->SetDataEntity(Entity);
            linkEntityActions(Entity);
            buildSortMenus();
            if (FParentForm)
                buildParentAction();
            // The class test is what makes the static_cast in buildChildWindows() valid.
            if (FFormKind == etMain && safeIs(Entity, "TRelatedDataEntity"))
                buildChildWindows();
            // This must follow the parent and child steps: it copies the panel menu as it stands,
            // so an item added later would be missing from the sort menu.
            copyPanelMenuIntoSortMenu();
            // The title gives way only while it is a non-empty prefix of the object name: "Orders"
            // in a window named "Orders1" is replaced, "My orders" stays. The flag lets unbind()
            // put the object name back as title, which passes this same test at the next binding.
            if (!windowTitle().isEmpty() && objectName().startsWith(windowTitle())) {
                setWindowTitle(Entity->nombre(false));
                FCaptionFromEntity = true;
            }
            SetUpDBControls();
            ControlBoxResize();
            bindSearchControls();
            // Without a report broker the count is 0 and printing is not switched on here.
            FRepCount = ReportBroker() ? ReportBroker()->reportCount(Entity->clase()) : 0;
            if (FRepCount > 0)
                tolvana::window::setPrinting(Entity, this, true);
        }
    }
    UpdateStatus();
    SortChanged(nullptr);
}

// Takes back what SetDataEntity() built for the current entity. FDataEntity must not be null on
// entry, and the caller replaces it afterwards.
void TDEBaseForm::unbind()
{
    TDataEntity *entity = FDataEntity;
    // An instance other windows still show stays open for them.
    if (entity->Active() && !tolvana::window::boundElsewhere(entity, this))
        entity->Close();
    tolvana::window::detachWindow(entity, this);
    FOldActionsUpdate = nullptr;
    PMOrdenar->clear();
    MIOrdenar->clear();
    MIOrdenar->menuAction()->setVisible(false);
    if (FCaptionFromEntity) {
        setWindowTitle(objectName());
        FCaptionFromEntity = false;
    }
    freeChildEntries();
    freeLookupEntries();
    for (IDESearch *control : GetSearchCtrlList())
        control->SetDataSource(nullptr);
    for (IDESearch *control : GetFilterCtrlList())
        control->SetDataSource(nullptr);
    showHiddenSearchControls();
    // Only the items listed in FParentItems leave the panel menu, so its other entries survive.
    // They go before FParentAction because one of them is linked to it.
    for (QAction *item : std::as_const(FParentItems)) {
        PMFilBus->removeAction(item);
        delete item;
    }
    FParentItems.clear();
    delete FParentAction;
    FParentAction = nullptr;
    // No control is left showing the old entity's actions or rows.
    DEGrid1->SetDataEntity(nullptr);
    linkEntityActions(nullptr);
    for (const QPointer<QWidget> &control : std::as_const(FDBControls))
        if (auto *frame = qobject_cast<TDEFrame *>(control.data()))
            frame->SetDataEntity(nullptr);
}

// Links each tool button, menu entry and push button to the matching action of the entity. With
// null the actions are all null, which undoes the links, and the texts and visibility left behind
// are then reset by hand.
void TDEBaseForm::linkEntityActions(TDataEntity *Entity)
{
    using tolvana::ui::linkAction;
    Action *add = Entity ? Entity->AAgregar : nullptr;
    Action *modify = Entity ? Entity->AModificar : nullptr;
    Action *remove = Entity ? Entity->ABorrar : nullptr;
    Action *accept = Entity ? Entity->AAceptar : nullptr;
    Action *cancel = Entity ? Entity->ACancelar : nullptr;
    Action *sort = Entity ? Entity->AOrdenar : nullptr;
    Action *print = Entity ? Entity->AImprimir : nullptr;
    linkAction(TBAgregar, add);
    linkAction(MIAgregar, add);
    linkAction(BAgregar, add);
    linkAction(TBModificar, modify);
    linkAction(MIModificar, modify);
    linkAction(BModificar, modify);
    linkAction(TBBorrar, remove);
    linkAction(MIBorrar, remove);
    linkAction(BBorrar, remove);
    linkAction(TBAceptar, accept);
    linkAction(MIAceptar, accept);
    linkAction(BAceptar, accept);
    linkAction(TBCancelar, cancel);
    linkAction(MICancelar, cancel);
    linkAction(BCancelar, cancel);
    linkAction(TBOrdenar, sort);
    // MIOrdenar is a submenu, so the link goes to the action that represents it in its parent
    // menu.
    linkAction(MIOrdenar->menuAction(), sort);
    linkAction(TBImprimir, print);
    linkAction(MIImprimir, print);
    linkAction(PMImprimir, print);
    if (!Entity) {
        // Unlinked, the entries show nothing of the entity that had them.
        for (QAbstractButton *b : {BAgregar, BModificar, BBorrar, BAceptar, BCancelar})
            b->setText(QString());
        for (QAction *a : {MIAgregar, MIModificar, MIBorrar, MIAceptar, MICancelar})
            a->setVisible(false);
        MIOrdenar->menuAction()->setVisible(false);
        MIImprimir->setVisible(false);
        PMImprimir->setVisible(false);
    }
}

// Fills the popup and the submenu with the same sort actions, each menu having its own item. Needs
// a bound entity; a group without an action is left out.
void TDEBaseForm::buildSortMenus()
{
    const int count = FDataEntity->SortGroupCount();
    for (int i = 0; i < count; ++i) {
        Action *action = FDataEntity->GetSortAction(i);
        if (!action)
            continue;
        tolvana::ui::linkAction(PMOrdenar->addAction(QString()), action);
        tolvana::ui::linkAction(MIOrdenar->addAction(QString()), action);
    }
    // The separator divides the sort entries from the panel entries that
    // copyPanelMenuIntoSortMenu() appends; with no sort entries there is nothing to divide.
    if (!PMOrdenar->actions().isEmpty())
        PMOrdenar->addSeparator();
    MIOrdenar->menuAction()->setVisible(!MIOrdenar->actions().isEmpty());
}

// Creates the Ctrl+F3 action that brings the parent window to the front, and its entry in the
// panel menu. FParentForm must be set, since its title is read here for the hint; the lambdas test
// it again because they run later.
void TDEBaseForm::buildParentAction()
{
    FParentAction = new Action(QString::fromUtf8(RS_PARENT_FORM_ACCESS), this);
    FParentAction->setObjectName(QStringLiteral("AParentForm"));
    FParentAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
    FParentAction->setHint(QString::fromUtf8(RS_FORM_ACTION_HINT).arg(FParentForm->windowTitle()));
    FParentAction->onUpdate = [this](Action &action) {
        // No jumping to the parent window while picking, nor to one that is gone or hidden.
        action.setEnabled(!ASeleccionar->isVisible() && FParentForm && FParentForm->isVisible());
    };
    FParentAction->onExecute = [this](Action &) {
        if (!FParentForm)
            return;
        FParentForm->show();
        FParentForm->raise();
        FParentForm->activateWindow();
    };
    ActionList1->addAction(FParentAction);
    // The separator is recorded along with the item, so that unbind() removes both and rebinding
    // does not pile up separators.
    FParentItems.append(PMFilBus->addSeparator());
    QAction *item = PMFilBus->addAction(QString());
    tolvana::ui::linkAction(item, FParentAction);
    FParentItems.append(item);
}

// Whether a window of that entity name is this one or one of its parents: a child relation that
// runs in a circle must not build windows for ever.
bool TDEBaseForm::isOnParentChain(const QString &Clase) const
{
    // The walk starts at this window itself. If A has child B and B has child A, the window of B
    // finds A one step up and builds no second A.
    for (const TDEBaseForm *w = this; w; w = w->FParentForm)
        if (w->FDataEntity && w->FDataEntity->clase() == Clase)
            return true;
    return false;
}

// Makes a window entry for each child class that accepts this entity as filter parent, is not on
// the parent chain and has no entry yet, then lists the entries in the panel menu. The entity must
// be a TRelatedDataEntity.
void TDEBaseForm::buildChildWindows()
{
    auto *entity = static_cast<TRelatedDataEntity *>(FDataEntity.data());
    // The header has no increment on purpose: i moves on only when a child is skipped or fails.
    // With one child X, the first pass at 0 adds its entry, the second pass at 0 finds X already
    // there and moves to 1, and the loop ends.
    for (int i = 0; i < entity->GetChildCount(etChild);) {
        TRelatedDataEntity *child = entity->GetChild(etChild, i);
        const QString clase = child ? child->clase() : QString();
        // The null test comes first because the other two conditions need a child; the order of
        // the terms matters.
        bool skip =
            !child || !child->ValidFilterParent(entity->entityClass()) || isOnParentChain(clase);
        for (TChildFormData *entry : std::as_const(FFormsActions)) {
            if (entry->Pantalla() && entry->Pantalla()->DataEntity() &&
                entry->Pantalla()->DataEntity()->clase() == clase)
                skip = true;
        }
        if (skip) {
            ++i;
            continue;
        }
        try {
            TDataEntity *instance = EntityBroker()->getEntity(clase, etMain, entity, nullptr);
            auto *related = qobject_cast<TRelatedDataEntity *>(instance);
            if (!related) {
                ++i;
                continue;
            }
            // The instance gets its filter parent before the window entry is made from it.
            related->SetFilterParent(entity);
            FFormsActions.append(new TChildFormData(this, related, int(FFormsActions.size())));
            // Making the instance may have added it to the children: the same place is looked
            // at again, and a class that has its window now is passed over.
        } catch (const std::exception &e) {
            // One child that fails is logged and passed over, so the remaining children still get
            // their windows. Without the step to the next index the same child would be tried
            // again endlessly.
            tolvana::sys::logFailure(QStringLiteral("TDEBaseForm"), QString::fromUtf8(e.what()));
            ++i;
        }
    }
    if (FFormsActions.isEmpty())
        return;
    FChildItems.append(PMFilBus->addSeparator());
    for (TChildFormData *entry : std::as_const(FFormsActions)) {
        QAction *item = PMFilBus->addAction(QString());
        tolvana::ui::linkAction(item, entry->Accion());
        FChildItems.append(item);
    }
}

// Finds the action that opens the child window of the given class. The first match wins, and null
// means there is no such window.
tolvana::ui::Action *TDEBaseForm::getChildFormAction(const QString &Clase) const
{
    for (TChildFormData *entry : FFormsActions)
        if (entry->Pantalla() && entry->Pantalla()->Clase() == Clase)
            return entry->Accion();
    return nullptr;
}

TFormLookup *TDEBaseForm::getLForm(int Index) const
{
    return Index >= 0 && Index < FLookups.size() ? FLookups[Index] : nullptr;
}

// One entry per lookup of the entity, in the entity's order; their windows come when needed.
void TDEBaseForm::buildLookupEntries()
{
    // Freeing first makes a repeated call rebuild the list instead of doubling it; with no entity
    // the list simply ends up empty.
    freeLookupEntries();
    if (!FDataEntity)
        return;
    for (int i = 0; i < FDataEntity->getLCount(); ++i)
        if (TEntityLookup *lookup = FDataEntity->getLData(i))
            FLookups.append(new TFormLookup(this, lookup));
}

void TDEBaseForm::freeLookupEntries()
{
    // No lookup frame may pick through an entry that is gone.
    for (const QPointer<QWidget> &control : std::as_const(FDBControls))
        if (auto *frame = qobject_cast<TDEDBLookupEditFrame *>(control.data()))
            frame->OnLookup = nullptr;
    // The list is emptied before the entries are deleted, so code that runs during their
    // destruction finds no half-deleted entry through getLForm().
    const QList<TFormLookup *> entries = std::exchange(FLookups, {});
    qDeleteAll(entries);
}

void TDEBaseForm::freeChildEntries()
{
    // The menu items are linked to actions obtained from the entries, so the items go first and
    // the entries after them.
    for (QAction *item : std::as_const(FChildItems)) {
        PMFilBus->removeAction(item);
        delete item;
    }
    FChildItems.clear();
    const QList<TChildFormData *> entries = std::exchange(FFormsActions, {});
    qDeleteAll(entries);
}

// Appends a copy of each panel menu item to the sort popup. A copy linked to the same action keeps
// following it; an item without one passes on only its text and visibility of this moment.
void TDEBaseForm::copyPanelMenuIntoSortMenu()
{
    for (QAction *item : PMFilBus->actions()) {
        if (item->isSeparator()) {
            PMOrdenar->addSeparator();
            continue;
        }
        QAction *copy = PMOrdenar->addAction(item->text());
        if (Action *action = tolvana::ui::linkedAction(item))
            tolvana::ui::linkAction(copy, action);
        else
            copy->setVisible(item->isVisible());
    }
}

// Connects the search and filter controls to the entity's data source. A control whose field is
// missing or not visible, or whose binding throws, is hidden, and the others are still handled.
void TDEBaseForm::bindSearchControls()
{
    auto bind = [this](const QList<IDESearch *> &controls, bool filter) {
        for (IDESearch *control : controls) {
            const QString name = control->GetDataField();
            try {
                control->SetDataSource(FDataEntity->Source);
                tolvana::data::Field *field = FDataEntity->Query->findField(name);
                // The throw is caught just below, so a missing field ends in the same hiding as a
                // failure in the binding calls.
                if (!field)
                    throw std::runtime_error("no such field");
                if (!field->isVisible())
                    filter ? HideFilter(name) : HideSearcher(name);
                if (QWidget *parent = control->GetParent();
                    parent && parent->inherits("TDESearchLookupFrame"))
                    SetSearchLookupData(parent);
            } catch (const std::exception &) {
                filter ? HideFilter(name) : HideSearcher(name);
            }
        }
    };
    bind(GetSearchCtrlList(), false);
    bind(GetFilterCtrlList(), true);
}

// Lets the entity's own handler go first, then uses the update of the cancel action as the moment
// to bring the grid and the data controls in line with the entity's state. Updates of other
// actions stop after the first step.
void TDEBaseForm::ActionsUpdate(Action &Action, bool &Handled)
{
    if (FOldActionsUpdate)
        FOldActionsUpdate(Action, Handled);
    if (!FDataEntity || &Action != FDataEntity->ACancelar)
        return;
    // Cancel being unavailable is read as browsing. While browsing, the grid may be used and the
    // source's controls are off; once cancel is available, the grid is off and those controls are
    // on.
    const bool browsing = !FDataEntity->ActionUpdate(FDataEntity->ACancelar);
    bool gridOn = browsing;
    // For a related entity, browsing is not enough: its related status must also allow the grid.
    if (auto *related = qobject_cast<TRelatedDataEntity *>(FDataEntity.data()))
        gridOn = browsing && related->VerifyRelatedStatus(FDataEntity->ACancelar, false);
    // Updates come again and again, so the grid is touched only when its state really changes. A
    // disabled grid takes its parent's window colour as background, an enabled one the
    // application's normal base colour.
    if (DEGrid1->isEnabled() != gridOn) {
        DEGrid1->setEnabled(gridOn);
        QPalette palette = DEGrid1->palette();
        palette.setColor(QPalette::Base,
                         gridOn ? QApplication::palette().color(QPalette::Base)
                                : DEGrid1->parentWidget()->palette().color(QPalette::Window));
        DEGrid1->setPalette(palette);
    }
    if (FDataEntity->Source->controlsEnabled() != !browsing)
        FDataEntity->Source->SetControlsEnabled(!browsing);
}

void TDEBaseForm::OrdenarExecute()
{
    // The grid's geometry is relative to its parent, so mapping it through Panel2 puts the popup
    // at the grid's top left corner only as long as Panel2 is that parent.
    PMOrdenar->popup(Panel2->mapToGlobal(DEGrid1->geometry().topLeft()));
}

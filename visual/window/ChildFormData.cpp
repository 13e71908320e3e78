/*
 * Creates a child form for an entity and adds to the parent form an action that brings it up. The
 * action's callbacks capture this object, so it must stay alive while the action can run; the
 * destructor deletes the action before the form. Executing the action shows or raises the child,
 * and updating it enables it according to the state of the entity's own parent entity.
 */
#include "visual/window/ChildFormData.h"

#include "entity/RelatedDataEntity.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/Application.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/FormBroker.h"

#include <QKeySequence>
#include <QScopeGuard>

using tolvana::ui::Action;

TChildFormData::TChildFormData(TDEBaseForm *Form, TDataEntity *Entity, int Index)
{
    auto *action = new Action(QString());
    // The guards free both objects if a later step throws; they are dismissed once the action is
    // in the list and the members take over.
    auto freeAction = qScopeGuard([action] { delete action; });
    TDEBaseForm *child = FormBroker()->getForm(Entity->clase(), etMain);
    auto freeChild = qScopeGuard([child] { delete child; });
    child->setParentForm(Form);
    child->SetDataEntity(Entity);
    child->SetPrefSave(Form->PrefStore());

    action->setObjectName(QStringLiteral("AChild%1").arg(Entity->clase()));
    action->setCaption(child->ShortCaption());
    action->setHint(QString::fromUtf8(TDEBaseForm::RS_FORM_ACTION_HINT).arg(action->caption()));
    const QKeyCombination key = allocateShortcut(Entity->clase(), Form->ShortCuts());
    action->setShortcut(QKeySequence(key));
    // Recorded so that the next child of this form does not get the same key.
    Form->ShortCuts().append(shortcutText(key));
    action->setTag(Index);
    action->onExecute = [this](Action &) { ActionExecute(); };
    action->onUpdate = [this](Action &) { ActionUpdate(); };
    Form->ActionList1->addAction(action);

    freeAction.dismiss();
    freeChild.dismiss();
    FForm = child;
    FAction = action;
}

TChildFormData::~TChildFormData()
{
    // Nothing is deleted here once the application is terminating.
    if (tolvana::ui::Application::isTerminating())
        return;
    delete FAction.data();
    delete FForm.data();
}

QKeyCombination TChildFormData::allocateShortcut(const QString &Clase, const QStringList &Taken)
{
    const QString name = Clase.toUpper();
    QKeyCombination candidate;
    const Qt::KeyboardModifiers rounds[] = {Qt::AltModifier, Qt::AltModifier | Qt::ShiftModifier};
    for (Qt::KeyboardModifiers mods : rounds) {
        // For "AB" the tries are Alt+A, Alt+B, Alt+Shift+A and Alt+Shift+B.
        for (QChar c : name) {
            // Qt's key codes of the letters (Latin-1 ones included) are their character codes.
            candidate = QKeyCombination(mods, Qt::Key(c.unicode()));
            if (!Taken.contains(shortcutText(candidate)))
                return candidate;
        }
    }
    // With every try taken, the last one is returned all the same; an empty name gives a default
    // combination.
    return candidate;
}

QString TChildFormData::shortcutText(QKeyCombination Key)
{
    // Portable text does not depend on the language, so keys can be compared as strings.
    return QKeySequence(Key).toString(QKeySequence::PortableText);
}

void TChildFormData::ActionExecute()
{
    if (!FForm)
        return;
    if (FForm->isHidden()) {
        FForm->show();
    } else {
        FForm->raise();
        FForm->activateWindow();
    }
}

void TChildFormData::ActionUpdate()
{
    bool enabled = false;
    TDataEntity *entity = FForm ? FForm->DataEntity() : nullptr;
    // The static_cast below relies on this type check.
    if (entity && safeIs(entity, "TRelatedDataEntity")) {
        TRelatedDataEntity *parent = static_cast<TRelatedDataEntity *>(entity)->ParentEntity();
        enabled = parent && !parent->ActionUpdate(parent->ACancelar) && parent->Active() &&
                  !parent->Query->isEmpty();
    }
    FAction->setEnabled(enabled);
}

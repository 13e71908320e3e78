// The window's keys: its own dispatch order, Enter and Esc in a field, and selection mode.

#include "entity/Dialogo.h"
#include "frames/DEFrame.h"
#include "platform/ui/Action.h"
#include "platform/ui/FocusChain.h"
#include "platform/ui/ModalRunner.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/HelpRequest.h"

#include <QApplication>
#include <QScopeGuard>

using tolvana::ui::Action;

namespace {

bool matches(const QKeySequence &sequence, QKeyCombination key)
{
    return sequence.count() == 1 && sequence[0] == key;
}

} // namespace

// Runs an action as a step of the dispatch that takes the key only when the action runs.
bool TDEBaseForm::executeAction(Action *Action, bool Probe)
{
    if (!Probe)
        return Action->execute();
    Action->update();
    return Action->isEnabled() && Action->isVisible();
}

bool TDEBaseForm::FormShortCut(QKeyCombination Key, bool Probe)
{
    // 1. The entity's sort action (it shares its key with the panel menu, and comes first).
    if (FDataEntity && matches(FDataEntity->AOrdenar->shortcut(), Key) &&
        executeAction(FDataEntity->AOrdenar, Probe))
        return true;
    // 2. Expanding or collapsing the panels.
    if (ExpandCollapse(Key, Probe))
        return true;
    // 3., 4. The panel menu and the main window.
    if (matches(APMFilBus->shortcut(), Key) && executeAction(APMFilBus, Probe))
        return true;
    if (matches(AMostrarPrincipal->shortcut(), Key)) {
        // Offered by no menu or button, so hidden; its key is its only way in, and it runs
        // while enabled.
        AMostrarPrincipal->update();
        if (AMostrarPrincipal->isEnabled()) {
            if (!Probe && AMostrarPrincipal->onExecute)
                AMostrarPrincipal->onExecute(*AMostrarPrincipal);
            return true;
        }
    }
    // 5. The window's own actions, the parent window's and the child windows': the first whose
    // shortcut or secondary shortcut it is decides, and takes the key only when it runs.
    for (Action *action : ActionList1->actions()) {
        if (action->hasShortcut(Key)) {
            if (executeAction(action, Probe))
                return true;
            break;
        }
    }
    // F1: the window's own help, when it names one and the program shows help.
    if (Key == QKeyCombination(Qt::Key_F1) && !FHelpFile.isEmpty() && hasHelpRequestHandler()) {
        if (!Probe)
            requestHelp(FHelpFile, FHelpContext);
        return true;
    }
    if (!FDataEntity)
        return false;
    // 6., 7. The entity's actions, by shortcut and then by secondary shortcut: the first that
    // has it takes the key whether it runs or not (a disabled one does nothing).
    const QList<Action *> actions = FDataEntity->Actions->actions();
    for (Action *action : actions) {
        if (matches(action->shortcut(), Key)) {
            if (!Probe)
                action->execute();
            return true;
        }
    }
    for (Action *action : actions) {
        for (const QKeySequence &secondary : action->secondaryShortcuts()) {
            if (matches(secondary, Key)) {
                if (!Probe)
                    action->execute();
                return true;
            }
        }
    }
    return false;
}

void TDEBaseForm::DoReturn(TDEFrame *Sender)
{
    Q_UNUSED(Sender)
    if (!FDataEntity)
        return;
    if (FDataEntity->ActionUpdate(FDataEntity->AAceptar) &&
        MessageDlg(QString::fromUtf8(RS_ENTRAR_OPERACION), mtConfirmation, mbYes | mbNo) == mrYes) {
        FDataEntity->AAceptar->execute();
        return;
    }
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        tolvana::ui::selectNext(focus, true, true);
}

void TDEBaseForm::DoEscape(TDEFrame *Sender)
{
    Q_UNUSED(Sender)
    if (!FDataEntity)
        return;
    if (FDataEntity->ActionUpdate(FDataEntity->ACancelar) &&
        MessageDlg(QString::fromUtf8(RS_ESCAPAR_OPERACION), mtConfirmation, mbYes | mbNo) == mrYes)
        FDataEntity->ACancelar->execute();
}

bool TDEBaseForm::DoSelect()
{
    ASeleccionar->setVisible(true);
    auto hide = qScopeGuard([this] { ASeleccionar->setVisible(false); });
    return tolvana::ui::showModal(this) == tolvana::ui::ModalResult::Yes;
}

bool TDEBaseForm::DoInsert(TFieldMatchList *Values)
{
    FInInsert = Values;
    auto clear = qScopeGuard([this] { FInInsert = nullptr; });
    return DoSelect();
}

void TDEBaseForm::runPendingInsert()
{
    // Taken first: a failing add must not leave it to be tried again at the next activation.
    TFieldMatchList *values = std::exchange(FInInsert, nullptr);
    if (!values || !FDataEntity)
        return;
    if (!FDataEntity->AAgregar->execute())
        return;
    for (int i = 0; i < values->Count(); ++i) {
        tolvana::data::Field *field = values->getField(i);
        if (!field)
            field = FDataEntity->Query->findField(values->getFieldName(i));
        if (field)
            field->setValue(values->getValue(i));
    }
}

// Showing, activating, hiding and closing a window.

#include "entity/Dialogo.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/Action.h"
#include "platform/ui/WhenExposed.h"
#include "visual/ValidatedDataEntity.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"
#include "visual/window/WaitState.h"

#include <QCloseEvent>
#include <QEvent>
#include <QScreen>
#include <QWindowStateChangeEvent>

void TDEBaseForm::showEvent(QShowEvent *event)
{
    // A window without a saved place opens in the middle of its screen, where the user looks,
    // never in the corner.
    if (!FPlaced && !event->spontaneous()) {
        FPlaced = true;
        if (QScreen *screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TDEBaseForm::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TDEBaseForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        const Qt::WindowStates large = Qt::WindowMaximized | Qt::WindowFullScreen;
        if (!(old & large) && (windowState() & large)) {
            // A window not yet laid out (one that opens maximized) has no panel width of its
            // own: its normal one is the width asked for it, designed or stored.
            FNormalControlWidth = isVisible() ? controlWidth() : FControlWidth;
        } else if ((old & large) && !(windowState() & large)) {
            // The window manager may give the normal size before or after this notice.
            if (FNormalControlWidth >= 0)
                setControlWidth(FNormalControlWidth);
            FBackFromMaximized = true;
        }
        return;
    }
    if (event->type() != QEvent::ActivationChange)
        return;
    const bool active = isActiveWindow();
    if (active == FActive)
        return;
    FActive = active;
    active ? FormActivate() : FormDeactivate();
}

void TDEBaseForm::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        // A refused close leaves nothing of it behind: a later close by other means asks no
        // question about the child windows.
        FInClose = false;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TDEBaseForm::FormShow()
{
    if (!FDataEntity)
        return;
    FDataEntity->setCalcularLookups(true);
    FInClose = false;
    if (!FDataEntity->Active()) {
        try {
            FDataEntity->Open();
        } catch (const std::exception &e) {
            tolvana::sys::logFailure(QStringLiteral("TDEBaseForm"), QString::fromUtf8(e.what()));
            return;
        }
    }
    // The child windows come up over this one, as they were left: they wait until it is on the
    // screen, or the window manager would put it above them.
    if (FPrefStore && !FDataEntity->ReadOnly())
        tolvana::ui::whenExposed(this, [this] {
            if (isVisible() && FPrefStore)
                showRecordedChildren();
        });
    ControlBoxResize();
}

void TDEBaseForm::showRecordedChildren()
{
    const QString section = prefsSection() + QStringLiteral("/ChildVisible");
    for (TChildFormData *entry : std::as_const(FFormsActions)) {
        TDEBaseForm *child = entry->Pantalla();
        if (!child)
            continue;
        QString value;
        if (FPrefStore->Load(section, child->Clase(), value) && value == QLatin1String("1"))
            child->show();
    }
}

void TDEBaseForm::FormActivate()
{
    if (!FDataEntity)
        return;
    FDataEntity->setShowLookups(true);
    if (auto *validated = qobject_cast<TValidatedDataEntity *>(FDataEntity.data())) {
        validated->setOnActionStart([](TDataEntity *) { StartWaitState(); });
        validated->setOnScrollStart([](TDataEntity *) { StartWaitState(); });
        validated->setOnActionEnd([](TDataEntity *) { EndWaitState(); });
        validated->setOnScrollEnd([](TDataEntity *) { EndWaitState(); });
    }
    if (FInInsert)
        runPendingInsert();
}

void TDEBaseForm::FormDeactivate()
{
    if (!FDataEntity)
        return;
    // A window left open behind another (a child window it opened, say) still shows its record
    // whole, the descriptions of its codes included: they go only when the window does.
    if (!isVisible())
        FDataEntity->setShowLookups(false);
    if (auto *validated = qobject_cast<TValidatedDataEntity *>(FDataEntity.data())) {
        validated->setOnActionStart(nullptr);
        validated->setOnScrollStart(nullptr);
        validated->setOnActionEnd(nullptr);
        validated->setOnScrollEnd(nullptr);
    }
}

void TDEBaseForm::FormHide()
{
    if (!FDataEntity)
        return;
    FDataEntity->setCalcularLookups(false);
    FDataEntity->setShowLookups(false);
}

bool TDEBaseForm::FormCloseQuery()
{
    if (!FDataEntity || !FDataEntity->ActionUpdate(FDataEntity->ACancelar))
        return true;
    if (MessageDlg(QString::fromUtf8(RS_CANCELAR_Y_SALIR), mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    FDataEntity->ACancelar->execute();
    FDataEntity->ACancelar->update();
    return true;
}

void TDEBaseForm::FormClose()
{
    SavePrefs();
    bool closeChildren = true;
    if (FInClose && !FFormsActions.isEmpty()) {
        closeChildren = false;
        for (TChildFormData *entry : std::as_const(FFormsActions)) {
            if (entry->Pantalla() && entry->Pantalla()->isVisible()) {
                closeChildren = MessageDlg(QString::fromUtf8(RS_CLOSE_CHILD_WINDOWS),
                                           mtConfirmation, mbYes | mbNo) == mrYes;
                break;
            }
        }
    }
    if (FPrefStore) {
        const QString section = prefsSection() + QStringLiteral("/ChildVisible");
        for (TChildFormData *entry : std::as_const(FFormsActions)) {
            if (TDEBaseForm *child = entry->Pantalla())
                FPrefStore->Save(section, child->Clase(),
                                 child->isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }
    if (closeChildren) {
        for (TChildFormData *entry : std::as_const(FFormsActions))
            if (entry->Pantalla() && entry->Pantalla()->isVisible())
                entry->Pantalla()->close();
    }
}

#pragma once

#include "visual/tarsine_global.h"

#include <QKeyCombination>
#include <QPointer>
#include <QStringList>

class TDataEntity;
class TDEBaseForm;

namespace tolvana::ui {
class Action;
}

// One child window of a main window: the window showing a child entity of the main window's
// entity, and the action, with an Alt+letter shortcut, that brings it up. The entry owns both;
// the main window owns its entries.
class TARSINE_EXPORT TChildFormData
{
public:
    // Makes the child window of Entity under Form; Index is the entry's place among Form's
    // entries and the action's tag. A failure on the way leaves nothing behind and propagates.
    TChildFormData(TDEBaseForm *Form, TDataEntity *Entity, int Index);
    // Frees the action and the window, unless the program is ending (the application frees them).
    ~TChildFormData();
    TChildFormData(const TChildFormData &) = delete;
    TChildFormData &operator=(const TChildFormData &) = delete;

    TDEBaseForm *Pantalla() const { return FForm; }
    tolvana::ui::Action *Accion() const { return FAction; }

    // The action's shortcut for an entity name, given the texts of the shortcuts the main window
    // has taken: Alt with each letter of the name in upper case, then Alt+Shift with each; the
    // first not taken. When all are taken, the last one tried.
    static QKeyCombination allocateShortcut(const QString &Clase, const QStringList &Taken);
    // The text a shortcut is kept under in the window's list of taken shortcuts.
    static QString shortcutText(QKeyCombination Key);

private:
    void ActionExecute();
    void ActionUpdate();

    QPointer<TDEBaseForm> FForm;
    QPointer<tolvana::ui::Action> FAction;
};

#pragma once

#include "visual/window/DEBaseForm.h"

#include <QApplication>
#include <QList>
#include <QPointer>

namespace tolvana::test {

// Frees every entity window left open, as a test's end must: a window freed may free others (its
// child windows), so each is reached through a guard.
inline void deleteOpenForms()
{
    QList<QPointer<TDEBaseForm>> forms;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TDEBaseForm *>(w))
            forms << form;
    for (const QPointer<TDEBaseForm> &form : forms)
        delete form.data();
}

} // namespace tolvana::test

/*
 * Adds a check box for the field activa to the persons window and places it first in the editing
 * panel.
 */
#include "modules/cuentas/PersonaCuentaForm.h"

#include "frames/DEFrames.h"

#include <QVBoxLayout>

TPersonaCuentaForm::TPersonaCuentaForm(QWidget *parent) : TPersonaForm(parent)
{
    setObjectName(QStringLiteral("PersonaCuentaForm"));
    FrameActiva = new TDECheckBoxFrame(ControlPanel);
    FrameActiva->setObjectName(QStringLiteral("Frameactiva"));
    FrameActiva->DBCheckBox1->setValueChecked(QStringLiteral("1"));
    FrameActiva->DBCheckBox1->setValueUnchecked(QStringLiteral("0"));
    FrameActiva->SetDataField(0, QStringLiteral("activa"));
    // The editing box orders its controls by tag: this one goes before every other.
    FrameActiva->setProperty("Tag", -1);
    // The cast is unchecked, so the panel's layout has to be a QVBoxLayout; position 0 puts the
    // box above the inherited controls.
    static_cast<QVBoxLayout *>(ControlPanel->layout())->insertWidget(0, FrameActiva);
}

TPersonaCuentaForm::~TPersonaCuentaForm() = default;

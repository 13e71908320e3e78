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
    static_cast<QVBoxLayout *>(ControlPanel->layout())->insertWidget(0, FrameActiva);
}

TPersonaCuentaForm::~TPersonaCuentaForm() = default;

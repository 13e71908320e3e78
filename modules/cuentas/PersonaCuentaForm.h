#pragma once

#include "modules/personas/PersonaForm.h"

class TDECheckBoxFrame;

// The persons window with the active flag at the top of its editing box. It keeps the persons
// window's version: of the two windows under "Persona", the one registered first serves.
class TPersonaCuentaForm : public TPersonaForm
{
    Q_OBJECT
public:
    explicit TPersonaCuentaForm(QWidget *parent = nullptr);
    ~TPersonaCuentaForm() override;

    TDECheckBoxFrame *FrameActiva;
};

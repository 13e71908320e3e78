#pragma once

#include "modules/personas/FMovimientoCuenta.h"

class QLabel;

namespace tolvana::ui {
class DataLabel;
}

// The movements window that also shows who entered the current movement.
class TFMovimientoCuentaUsuario : public TFMovimientoCuenta
{
    Q_OBJECT
public:
    explicit TFMovimientoCuentaUsuario(QWidget *parent = nullptr);
    static double Version() { return TFMovimientoCuenta::Version() + 0.1; }
    double version() const override { return Version(); }

    void SetDataEntity(TDataEntity *Entity) override;

    QWidget *Panel4;
    QLabel *Label4;
    tolvana::ui::DataLabel *DBText2; // the name of the user who entered the movement
};

#pragma once

#include "modules/personas/RMovimientoCuenta.h"

// The account statement of one person: the movements as payments and debts, what is left to pay,
// and the custom header beside the title.
class TREstadoDeCuenta : public TRMovimientoCuenta
{
    Q_OBJECT
    TOLVANA_REPORT(TREstadoDeCuenta)
public:
    explicit TREstadoDeCuenta(QWidget *Owner = nullptr);

    static QString Nombre() { return QStringLiteral("Estado de Cuenta"); }

    // Refuses, with its message, movements that are not one person's.
    void SetEntity(TDataEntity *Entity) override;
    // The header the configuration keeps for every report, from the module's store.
    QString CabeceraPersonalizada() override;
};

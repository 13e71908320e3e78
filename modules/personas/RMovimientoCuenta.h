#pragma once

#include "modules/personas/Cents.h"
#include "visual/report/FRTemplateReport.h"

namespace tolvana::report {
class DatasetWrapper;
}

class IAccountTotals;

// The movements listing: the owner above (one person's movements), then each movement's date,
// time, concept and amounts, and the selection's totals below. Takes any entity of the movements
// family, of whichever module.
class TRMovimientoCuenta : public TFRTemplateReport
{
    Q_OBJECT
    TOLVANA_REPORT(TRMovimientoCuenta)
public:
    explicit TRMovimientoCuenta(QWidget *Owner = nullptr);

    static QString ClaseEntidad() { return QStringLiteral("MovimientoCuenta"); }
    static QString Nombre() { return QStringLiteral("Movimientos Cuenta"); }

    void SetEntity(TDataEntity *Entity) override;
    void FillBandTemplate(int Band) override;
    // The report's own values: the totals, and the current movement's amounts.
    virtual void ReporteGetValue(const QString &ParName, QVariant &Value, bool &Handled);

protected:
    // What the two ledger layouts tell apart.
    struct TDisenio
    {
        QStringList Columnas; // date, concept, credit, debit
        QString Titular;      // the owner line's expression
        QList<QStringList> Totales;
        bool Cabecera = false; // with the custom header at the right of the title
    };
    static tolvana::report::ReportTemplate movimientosTemplate(const TDisenio &Disenio);
    IAccountTotals *movimientos() const;
    // Whether the owner line prints.
    bool FTitular = false;

private:
    tolvana::report::DatasetWrapper *frDBMovimientoCuenta;
};

namespace personas {
// Throws "Clase equivocada" for an entity outside the movements family.
void requireMovimientos(TDataEntity *Entity);
} // namespace personas

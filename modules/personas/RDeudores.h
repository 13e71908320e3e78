#pragma once

#include "modules/personas/Deudores.h"
#include "visual/report/FRTemplateReport.h"

#include <QDateTime>

namespace tolvana::data {
class DataSource;
}
namespace tolvana::report {
class DatasetWrapper;
}

class IAccountTotals;

// The debtors list: each owner in debt with the means to reach them, their last movement, what
// is left to collect and their balance, in the order and within the limits the options dialog
// asks for, with the list's totals at the end.
class TRDeudores : public TFRTemplateReport
{
    Q_OBJECT
    TOLVANA_REPORT(TRDeudores)
public:
    explicit TRDeudores(QWidget *Owner = nullptr);

    static QString ClaseEntidad() { return QStringLiteral("MovimientoCuenta"); }
    static QString Nombre() { return QStringLiteral("Listado de Deudores"); }

    void SetEntity(TDataEntity *Entity) override;
    // Asks for the options, then shows the report, with the defaults when they were cancelled.
    bool Mostrar() override;
    // The options the next report is made with (limits in cents, 0: none; Desde invalid: any
    // last movement).
    void setOpciones(personas::Cents Minimo, personas::Cents Maximo, const QString &Ordenamiento,
                     const QDateTime &Desde);
    void ReporteBeginDoc() override;
    virtual void ReporteGetValue(const QString &ParName, QVariant &Value, bool &Handled);

private:
    IAccountTotals *movimientos() const;

    tolvana::data::DataSource *DSDeudores;
    tolvana::report::DatasetWrapper *frDBDeudores;
    // Summed from the list before it prints, never while it prints.
    personas::TotalesDeudores FTotales;
    QString FSorting;
    personas::Cents FMinimo = 0;
    personas::Cents FMaximo = 0;
    QDateTime FUMov;
};

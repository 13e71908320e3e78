#pragma once

#include "visual/window/DEBaseForm.h"

#include <QPointer>

class QGroupBox;
class QLabel;
class QToolButton;
class TDESearchDateTimeFrame;
class TDESearchLookupFrame;

namespace tolvana::ui {
class DataLabel;
}

// The movements window: the account's running situation (debited, credited, balance, collected,
// to collect) beside the data, the owner filter and the two date filters.
class TFMovimientoCuenta : public TDEBaseForm
{
    Q_OBJECT
public:
    explicit TFMovimientoCuenta(QWidget *parent = nullptr);
    // Unbinds while the window is still whole: its handlers must not outlive it.
    ~TFMovimientoCuenta() override;
    static QString ClaseEntidad() { return QStringLiteral("MovimientoCuenta"); }
    QString claseEntidad() const override { return ClaseEntidad(); }

    void SetDataEntity(TDataEntity *Entity) override;
    void SavePrefs() override;
    void LoadPrefs() override;

    // Shows the situation box (CollapseButton) or its thin collapsed form (ExpandButton).
    void ExpandButtonClick(QObject *Sender);
    // The situation box shows the entity's current totals; collapsed, it reads none.
    void refreshSituacion();

    tolvana::ui::DataLabel *DBText1; // the owner's name ("NombreCompleto") in a child window
    QGroupBox *gbSituacion;
    QGroupBox *gbSitCollapse;
    QLabel *LbDebitado, *lbAcreditado, *lbSaldo, *lbCobrado, *lbACobrar;
    QToolButton *ExpandButton, *CollapseButton;
    TDESearchLookupFrame *DESearchLookupFrame1;     // "Propietario", by the person's name
    TDESearchDateTimeFrame *DESearchDateTimeFrame1; // "Hasta el"
    TDESearchDateTimeFrame *DESearchDateTimeFrame2; // "A partir de"

protected:
    void FormCreate() override;

private:
    void showOwner();
    void unhook();
};

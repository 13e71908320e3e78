#pragma once

#include "visual/config/ConfiguracionModuloForm.h"

class QGroupBox;
class QLineEdit;

// The accounts settings page ("Cuentas"), docked into the program's configuration dialog: the
// payment deadline day, the enrolment fee and the months without payment before a person becomes
// inactive. It starts the module's worker, and at the first idle moment of a month not yet run it
// has the worker compute the month's fees of everyone and, when set, make inactive those who
// stopped paying.
class TConfigCuentas : public TConfiguracionModuloForm
{
    Q_OBJECT
public:
    explicit TConfigCuentas(QWidget *Parent = nullptr);
    ~TConfigCuentas() override;

    QWidget *Panel2;
    QGroupBox *GroupBox2;
    QGroupBox *GroupBox1;
    QGroupBox *GroupBox3;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;

    double MontoInscripcion() const;
    int DiaPago() const;
    int MesesInactivo() const;

    void LoadConfig() override;
    void SaveConfig() override;

    // The ranges each edit keeps, applied as it loses the focus.
    void Edit1Exit();
    void Edit2Exit();
    void Edit3Exit();

    // Has the worker compute the month's fees of everyone (the current month).
    void RecalcularCuotas();
    // Has the worker compute the instructors' payments of month Mes.
    void RecalcularPagos(int Mes);

    // The monthly check is waiting for an idle moment.
    bool esperaOcio() const { return FEsperaOcio; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FormCreate();
    void enOcio();
    void pedirOcio(int Msecs);

    bool FEsperaOcio = false;
};

namespace cuentas {

// The page of the module, when it was made.
TConfigCuentas *pagina();
// Has the worker compute the instructors' payments of month Mes; nothing without a worker.
void recalcularPagos(int Mes);

} // namespace cuentas

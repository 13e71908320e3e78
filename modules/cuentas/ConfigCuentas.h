#pragma once

#include "visual/config/ConfiguracionModuloForm.h"

#include <QDeadlineTimer>
#include <optional>

namespace tolvana::db {
class Database;
}

class QGroupBox;
class QLineEdit;
class QTimer;

// The accounts settings page ("Cuentas"), docked into the program's configuration dialog: the
// payment deadline day, the enrolment fee and the months without payment before a person becomes
// inactive. It starts the module's worker, and at the first idle moment of a month not yet run it
// has the worker compute the month's fees of everyone and, when set, make inactive those who
// stopped paying. Whether the month still needs its fee run is read from the database itself, and
// read again after a restore, when another database is opened and when a new month begins while
// the program runs; the inactivation runs once a month on each desk, the month it last ran kept
// in the desk's store, and follows the fee run when both are due.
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
    void ACancelarExecute(QObject *Sender) override;

    static const QString RS_MONTO_SOLO_DIGITOS;

    // The ranges each edit keeps, applied as it loses the focus.
    void Edit1Exit();
    void Edit2Exit();
    void Edit3Exit();
    // The enrolment fee is digits only (or empty).
    bool Edit2Valido() const;

    // Has the worker compute the month's fees of everyone (the current month).
    void RecalcularCuotas();
    // Has the worker compute the instructors' payments of month Mes.
    Q_INVOKABLE void RecalcularPagos(int Mes);

    // The monthly check is waiting for an idle moment.
    bool esperaOcio() const { return FEsperaOcio; }
    // How long the page waits before it tries again to make the indexes of the entries that the
    // engine refused (a few minutes).
    static void setReintentoIndices(int Msecs);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FormCreate();
    void mostrarMontoGuardado();
    // The month's check and the watch, once the program's start-up is over.
    void revisarMes();
    void enOcio();
    // "Máximo de cuotas pendientes" is set and the inactivation has not run on this desk this
    // month, nor is it on its way.
    bool inactivacionDebida() const;
    void pedirOcio(int Msecs);
    // Every few seconds: a database or a month not checked yet is checked at the next idle
    // moment.
    void vigilar();
    // The database the program has open now and the month of today, as one key.
    QString claveActual() const;
    // Whether the month's run is still owed: by the database (someone enrolled not computed for
    // the month) or by "UAP". Null when there is no open database with the accounts tables yet.
    // The indexes the entries need are checked here too (once per database while they are all
    // there; a failure is tried again at the next check).
    std::optional<bool> mesPendiente();
    // The indexes of the entries on Base, unless they were all found there already.
    void asegurarIndices(tolvana::db::Database &Base);
    // The same for the open database when its retry is due.
    void reintentarIndices();

    bool FEsperaOcio = false;
    // An inactivation was handed to the worker and has not ended yet.
    bool FInactivando = false;
    // The database and month last checked (the run posted or not needed).
    QString FRevisado;
    // After a failed run, no new check before this.
    QDeadlineTimer FNoAntes;
    QTimer *FReloj = nullptr;
    // The database whose indexes were all found, and when those of another may be tried again.
    QString FIndices;
    QDeadlineTimer FIndicesNoAntes;
    // The wait for the end of the program's start-up (0: none).
    int FArranque = 0;
    int FRestauraciones = -1;
};

namespace cuentas {

// The page of the module, when it was made.
TConfigCuentas *pagina();
// Has the worker compute the instructors' payments of month Mes; nothing without a worker.
void recalcularPagos(int Mes);

} // namespace cuentas

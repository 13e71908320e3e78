#include "modules/cuentas/ConfigCuentas.h"

#include "entity/Dialogo.h"
#include "entity/EntityBroker.h"
#include "modules/cuentas/AjustesCuentas.h"
#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/EntidadMovimientoCC.h"
#include "modules/cuentas/GenThread.h"
#include "modules/cuentas/MesCuentas.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/sys/LogHook.h"
#include "visual/program/RestorePause.h"
#include "visual/program/StartupGate.h"

#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

const QString TConfigCuentas::RS_MONTO_SOLO_DIGITOS = QStringLiteral(
    "El monto de inscripción se escribe sólo con dígitos, sin puntos, comas ni signos; no se "
    "guardó.");

namespace {

QPointer<TConfigCuentas> g_pagina;

QLineEdit *edit(QGroupBox *Box, const char *Name, int MaxLength)
{
    auto *e = new QLineEdit(Box);
    e->setObjectName(QString::fromLatin1(Name));
    e->setMaxLength(MaxLength);
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    auto *layout = new QVBoxLayout(Box);
    layout->addWidget(e);
    return e;
}

QGroupBox *group(QWidget *Parent, const char *Name, const char *Title)
{
    auto *box = new QGroupBox(QString::fromUtf8(Title), Parent);
    box->setObjectName(QString::fromLatin1(Name));
    return box;
}

// How often the page looks whether the database or the month changed, how soon it tries again
// without a database, and how long it waits after a failed run.
constexpr int kIntervaloVigilancia = 2000;
constexpr int kReintento = 500;
constexpr int kPausaTrasFallo = 10 * 60 * 1000;
// How long the page waits before it tries again to make the indexes the engine refused.
int g_reintentoIndices = 5 * 60 * 1000;

int entero(const QString &Text, bool *Ok)
{
    return Text.trimmed().toInt(Ok);
}

} // namespace

TConfigCuentas::TConfigCuentas(QWidget *Parent) : TConfiguracionModuloForm(Parent)
{
    setObjectName(QStringLiteral("ConfigCuentas"));
    setWindowTitle(QStringLiteral("Cuentas"));
    Panel2 = new QWidget(clientArea());
    Panel2->setObjectName(QStringLiteral("Panel2"));
    GroupBox2 = group(Panel2, "GroupBox2", "Día límite de pago");
    GroupBox1 = group(Panel2, "GroupBox1", "Monto inscripción");
    GroupBox3 = group(Panel2, "GroupBox3", "Máximo de cuotas pendientes");
    Edit1 = edit(GroupBox2, "Edit1", 2);
    Edit2 = edit(GroupBox1, "Edit2", 12);
    Edit3 = edit(GroupBox3, "Edit3", 2);
    // What is typed stays as typed: leaving the edit refuses what is not digits.
    Edit2->setValidator(nullptr);
    auto *column = new QVBoxLayout(Panel2);
    column->addWidget(GroupBox2);
    column->addWidget(GroupBox1);
    column->addWidget(GroupBox3);
    column->addStretch(1);
    auto *client = new QVBoxLayout(clientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(Panel2);
    for (QLineEdit *e : {Edit1, Edit2, Edit3})
        e->installEventFilter(this);
    FormCreate();
    g_pagina = this;
    FReloj = new QTimer(this);
    FReloj->setInterval(kIntervaloVigilancia);
    connect(FReloj, &QTimer::timeout, this, &TConfigCuentas::vigilar);
    // After a restore the database is another one under the same name: its month is checked
    // again, and the key of its entries is brought up to date as at a start.
    FRestauraciones = tolvana::restorepause::add({}, [this](bool) {
        FRevisado.clear();
        FIndices.clear();
        FIndicesNoAntes = QDeadlineTimer();
        FNoAntes = QDeadlineTimer();
        pedirOcio(0);
    });
}

TConfigCuentas::~TConfigCuentas()
{
    tolvana::startupgate::cancel(FArranque);
    tolvana::restorepause::remove(FRestauraciones);
    if (cuentas::almacen() == FPrefS)
        cuentas::setAlmacen(nullptr);
}

void TConfigCuentas::FormCreate()
{
    cuentas::iniciarTrabajador();
}

double TConfigCuentas::MontoInscripcion() const
{
    return cuentas::montoInscripcion();
}

int TConfigCuentas::DiaPago() const
{
    return cuentas::diaPago();
}

int TConfigCuentas::MesesInactivo() const
{
    return cuentas::mesesInactivo();
}

void TConfigCuentas::LoadConfig()
{
    if (!FPrefS)
        return;
    cuentas::setAlmacen(FPrefS);
    Edit1->setText(cuentas::leer(QStringLiteral("DLP")));
    Edit2->setText(cuentas::leer(QStringLiteral("MI")));
    Edit3->setText(cuentas::leer(QStringLiteral("CCP")));
    // A store of an earlier version keeps the month of its last run in "UAP" alone: the
    // inactivation, which followed that run, counts as run in that month.
    if (!cuentas::hayUltimaInactivacion())
        cuentas::setUltimaInactivacion(cuentas::ultimaInactivacion(cuentas::hoy()));
    // Nothing of the database is looked at before the program's start-up is over: the user may
    // still be unknown, and a start that ends there leaves the database as it was.
    if (FArranque == 0)
        FArranque = tolvana::startupgate::whenLoaded([this] {
            FArranque = 0;
            revisarMes();
        });
}

void TConfigCuentas::revisarMes()
{
    FRevisado.clear();
    FReloj->start();
    const std::optional<bool> pendiente = mesPendiente();
    if (!pendiente || *pendiente || inactivacionDebida())
        pedirOcio(0);
    else
        FRevisado = claveActual();
}

void TConfigCuentas::SaveConfig()
{
    if (!FPrefS)
        return;
    cuentas::setAlmacen(FPrefS);
    cuentas::guardar(QStringLiteral("DLP"), Edit1->text());
    if (Edit2Valido())
        cuentas::guardar(QStringLiteral("MI"), Edit2->text());
    else
        mostrarMontoGuardado();
    cuentas::guardar(QStringLiteral("CCP"), Edit3->text());
}

void TConfigCuentas::ACancelarExecute(QObject *Sender)
{
    TConfiguracionModuloForm::ACancelarExecute(Sender);
    if (FPrefS && !Edit2Valido())
        mostrarMontoGuardado();
}

void TConfigCuentas::mostrarMontoGuardado()
{
    // A refused fee stays on the page only while it is open for correction: once the page is
    // accepted or left, it shows the fee in force.
    cuentas::setAlmacen(FPrefS);
    Edit2->setText(cuentas::leer(QStringLiteral("MI")));
}

void TConfigCuentas::pedirOcio(int Msecs)
{
    if (FEsperaOcio && Msecs == 0)
        return;
    FEsperaOcio = true;
    QTimer::singleShot(Msecs, this, &TConfigCuentas::enOcio);
}

QString TConfigCuentas::claveActual() const
{
    TEntityBroker *broker = CurrentEntityBroker();
    const tolvana::db::Database *base = broker ? broker->DataBase() : nullptr;
    if (!base || !base->isOpen())
        return QString();
    return base->name() + QLatin1Char('|') + QString::number(cuentas::anioMes(cuentas::hoy()));
}

std::optional<bool> TConfigCuentas::mesPendiente()
{
    TEntityBroker *broker = CurrentEntityBroker();
    tolvana::db::Database *base = broker ? broker->DataBase() : nullptr;
    if (!base || !base->isOpen())
        return std::nullopt;
    const QDate today = cuentas::hoy();
    try {
        // A short transaction of its own: what the worker committed is seen, and the windows'
        // transaction is left alone.
        tolvana::db::Transaction t(*base);
        t.setReadOnly(true);
        t.start();
        if (!cuentas::tablasListas(*base, t))
            return std::nullopt;
        const bool pendiente = cuentas::mesPendiente(*base, t, today);
        t.commit();
        asegurarIndices(*base);
        return pendiente || cuentas::ultimoMesCalculado(today) < cuentas::anioMes(today);
    } catch (const std::exception &e) {
        tolvana::sys::logFailure(QStringLiteral("Cuentas: mes pendiente"),
                                 QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void TConfigCuentas::asegurarIndices(tolvana::db::Database &Base)
{
    if (FIndices == Base.name())
        return;
    FIndicesNoAntes.setRemainingTime(g_reintentoIndices);
    if (TEntidadMovimientoCC::asegurarIndices(Base))
        FIndices = Base.name();
}

void TConfigCuentas::vigilar()
{
    reintentarIndices();
    if (FEsperaOcio || (!FNoAntes.isForever() && !FNoAntes.hasExpired()))
        return;
    const QString clave = claveActual();
    if (!clave.isEmpty() && clave != FRevisado)
        pedirOcio(0);
}

void TConfigCuentas::reintentarIndices()
{
    // An index the engine refused while a transaction used the table is tried again every few
    // minutes, until it is made.
    if (!FIndicesNoAntes.hasExpired())
        return;
    TEntityBroker *broker = CurrentEntityBroker();
    tolvana::db::Database *base = broker ? broker->DataBase() : nullptr;
    if (!base || !base->isOpen() || FIndices == base->name())
        return;
    try {
        tolvana::db::Transaction t(*base);
        t.setReadOnly(true);
        t.start();
        const bool listas = cuentas::tablasListas(*base, t);
        t.commit();
        if (listas)
            asegurarIndices(*base);
    } catch (const std::exception &e) {
        tolvana::sys::logFailure(QStringLiteral("Cuentas: índices"), QString::fromUtf8(e.what()));
    }
}

bool TConfigCuentas::inactivacionDebida() const
{
    bool ok = false;
    const int meses = entero(Edit3->text(), &ok);
    const QDate today = cuentas::hoy();
    return ok && meses >= 1 && !FInactivando &&
           cuentas::ultimaInactivacion(today) < cuentas::anioMes(today);
}

void TConfigCuentas::enOcio()
{
    FEsperaOcio = false;
    const QDate today = cuentas::hoy();
    const int mes = cuentas::anioMes(today);
    const QString clave = claveActual();
    const std::optional<bool> pendiente = mesPendiente();
    // No database open yet, or one whose accounts tables are still to be made: the next idle
    // moment looks again.
    if (!pendiente) {
        pedirOcio(kReintento);
        return;
    }
    const bool inactivar = inactivacionDebida();
    if (!*pendiente && !inactivar) {
        FRevisado = clave;
        return;
    }
    TGenThread *worker = cuentas::trabajador();
    if (!worker) {
        pedirOcio(kReintento);
        return;
    }
    // A month counts as run only once its run has committed: a run that failed or was stopped
    // is tried again (after a pause, so a failing person does not fill the log). What the fee
    // run still owes is told by the database; the inactivation, once a month on this desk, by
    // the store.
    QPointer<TConfigCuentas> self(this);
    auto fallo = [self] {
        if (!self)
            return;
        self->FRevisado.clear();
        self->FNoAntes.setRemainingTime(kPausaTrasFallo);
    };
    if (*pendiente && !worker->PostThreadMessage(
                          TGenThread::WM_CUOTAS, today.month(),
                          [mes] { cuentas::setUltimoMesCalculado(mes); }, fallo)) {
        pedirOcio(kReintento);
        return;
    }
    FRevisado = clave;
    if (!inactivar)
        return;
    // After the fee run when both are due: the worker runs its jobs in order.
    FInactivando = true;
    const int meses = entero(Edit3->text(), nullptr);
    const bool puesta = worker->PostThreadMessage(
        TGenThread::WM_INACTIVAR, meses,
        [self, mes] {
            cuentas::setUltimaInactivacion(mes);
            if (self)
                self->FInactivando = false;
        },
        [self, fallo] {
            if (self)
                self->FInactivando = false;
            fallo();
        });
    if (!puesta) {
        FInactivando = false;
        FRevisado.clear();
        pedirOcio(kReintento);
    }
}

void TConfigCuentas::RecalcularCuotas()
{
    if (TGenThread *worker = cuentas::trabajador())
        worker->PostThreadMessage(TGenThread::WM_CUOTAS, cuentas::hoy().month());
}

void TConfigCuentas::RecalcularPagos(int Mes)
{
    cuentas::recalcularPagos(Mes);
}

void TConfigCuentas::Edit1Exit()
{
    bool ok = false;
    const int value = entero(Edit1->text(), &ok);
    if (!ok)
        Edit1->setText(QStringLiteral("15"));
    else if (value <= 0)
        Edit1->setText(QStringLiteral("1"));
    else if (value > 30)
        Edit1->setText(QStringLiteral("30"));
}

bool TConfigCuentas::Edit2Valido() const
{
    static const QRegularExpression digitos(QStringLiteral("^[0-9]*$"));
    return digitos.match(Edit2->text().trimmed()).hasMatch();
}

void TConfigCuentas::Edit2Exit()
{
    // The amount is whole digits; anything else is refused as typed, never turned into another
    // number ("12,5" is not 125).
    if (!Edit2Valido())
        ShowMessage(RS_MONTO_SOLO_DIGITOS);
}

void TConfigCuentas::Edit3Exit()
{
    bool ok = false;
    const int value = entero(Edit3->text(), &ok);
    if (ok && value < 0)
        Edit3->setText(QStringLiteral("0"));
    else if (!ok || value > 12)
        Edit3->clear();
}

bool TConfigCuentas::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::FocusOut) {
        if (Watched == Edit1)
            Edit1Exit();
        else if (Watched == Edit2)
            Edit2Exit();
        else if (Watched == Edit3)
            Edit3Exit();
    }
    return TConfiguracionModuloForm::eventFilter(Watched, Event);
}

void TConfigCuentas::setReintentoIndices(int Msecs)
{
    g_reintentoIndices = Msecs;
}

namespace cuentas {

TConfigCuentas *pagina()
{
    return g_pagina.data();
}

void recalcularPagos(int Mes)
{
    if (TGenThread *worker = trabajador())
        worker->PostThreadMessage(TGenThread::WM_PAGOS, Mes);
}

} // namespace cuentas

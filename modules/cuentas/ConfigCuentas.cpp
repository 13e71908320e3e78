#include "modules/cuentas/ConfigCuentas.h"

#include "modules/cuentas/AjustesCuentas.h"
#include "modules/cuentas/Calendario.h"
#include "modules/cuentas/GenThread.h"

#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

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
}

TConfigCuentas::~TConfigCuentas()
{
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
    const QDate today = cuentas::hoy();
    if (cuentas::ultimoMesCalculado(today) < cuentas::anioMes(today))
        pedirOcio(0);
}

void TConfigCuentas::SaveConfig()
{
    if (!FPrefS)
        return;
    cuentas::setAlmacen(FPrefS);
    cuentas::guardar(QStringLiteral("DLP"), Edit1->text());
    cuentas::guardar(QStringLiteral("MI"), Edit2->text());
    cuentas::guardar(QStringLiteral("CCP"), Edit3->text());
}

void TConfigCuentas::pedirOcio(int Msecs)
{
    if (FEsperaOcio && Msecs == 0)
        return;
    FEsperaOcio = true;
    QTimer::singleShot(Msecs, this, &TConfigCuentas::enOcio);
}

void TConfigCuentas::enOcio()
{
    FEsperaOcio = false;
    const QDate today = cuentas::hoy();
    const int mes = cuentas::anioMes(today);
    if (cuentas::ultimoMesCalculado(today) >= mes)
        return;
    TGenThread *worker = cuentas::trabajador();
    // The month counts as run only once its run has committed: a run that failed (a database
    // still without its tables, a refused attachment) is tried again at the next start.
    // No worker or no database open yet: the next idle moment tries again.
    if (!worker || !worker->PostThreadMessage(TGenThread::WM_CUOTAS, today.month(),
                                              [mes] { cuentas::setUltimoMesCalculado(mes); })) {
        pedirOcio(500);
        return;
    }
    bool ok = false;
    const int meses = entero(Edit3->text(), &ok);
    if (ok && meses >= 1)
        worker->PostThreadMessage(TGenThread::WM_INACTIVAR, meses);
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

void TConfigCuentas::Edit2Exit()
{
    bool ok = false;
    const double value = Edit2->text().trimmed().toDouble(&ok);
    if (!ok || value < 0)
        Edit2->clear();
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

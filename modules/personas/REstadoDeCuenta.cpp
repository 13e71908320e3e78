/*
 * Turns the movements report into one person's statement by changing its template, its entity
 * check and its custom header. The base constructor has already set its own layout, which this one
 * replaces. The amounts and totals are still answered by the inherited ReporteGetValue, under new
 * captions.
 */
#include "modules/personas/REstadoDeCuenta.h"

#include "entity/Dialogo.h"
#include "entity/EntityTypes.h"
#include "modkit/ZerboExports.h"
#include "modules/personas/EntidadMovimientoCuenta.h"
#include "platform/report/Report.h"
#include "platform/sys/Error.h"
#include "visual/AccountTotals.h"

TOLVANA_REPORT_CLASS(TREstadoDeCuenta)

TREstadoDeCuenta::TREstadoDeCuenta(QWidget *Owner) : TRMovimientoCuenta(Owner)
{
    setObjectName(QStringLiteral("REstadoDeCuenta"));
    setWindowTitle(Nombre());
    report()->setReportTemplate(movimientosTemplate(
        {{QStringLiteral("Fecha"), QStringLiteral("Concepto"), QStringLiteral("Pago"),
          QStringLiteral("Deuda")},
         QStringLiteral(
             "[MovimientoCuenta.Query.Persona] - [MovimientoCuenta.QLookup.NombrePersona]"),
         {{QStringLiteral("Total Deuda: [Debitado]"), QStringLiteral("Total Pagos: [Acreditado]"),
           QStringLiteral("Saldo a Pagar: [Saldo]")}},
         true}));
}

void TREstadoDeCuenta::SetEntity(TDataEntity *Entity)
{
    personas::requireMovimientos(Entity);
    auto *m = qobject_cast<IAccountTotals *>(Entity);
    // The user sees the message and the caller gets the exception, both before the base takes the
    // entity. A null entity passes, which clears the report.
    if (m && !m->UnaPersona()) {
        const QString message =
            QStringLiteral("El informe puede generarse únicamente para una persona. Seleccione "
                           "una persona antes de imprimir.");
        ShowMessage(message);
        throw tolvana::sys::Error(message);
    }
    // The base sets FTitular from the parent entity, so the assignment below must follow this
    // call.
    TRMovimientoCuenta::SetEntity(Entity);
    // A statement is always one person's: it says whose.
    FTitular = Entity != nullptr;
}

QString TREstadoDeCuenta::CabeceraPersonalizada()
{
    TZerboExtension *extension = zerboExtension();
    IPrefStore *store = extension ? extension->configManager() : nullptr;
    QString value;
    // No extension, no store and a failed load all give an empty header.
    if (!store ||
        !store->Load(QStringLiteral("General/Informes"), QStringLiteral("Personalizada"), value))
        return {};
    return value;
}

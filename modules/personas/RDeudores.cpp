/*
 * Prints the debtors list from a dataset the movements entity computes. Mostrar asks for the
 * options and keeps them through setOpciones. ReporteBeginDoc then has the debtors calculated
 * within the limits, sorts and sums the list, and points the detail band at it. While the report
 * prints, each name it asks for reaches ReporteGetValue, which answers from the stored totals or
 * from the list's current row. Options set after ReporteBeginDoc has run count only for the next
 * report.
 */
#include "modules/personas/RDeudores.h"

#include "modules/personas/EntidadMovimientoCuenta.h"
#include "modules/personas/FormOpcionesDeudores.h"
#include "modules/personas/RMovimientoCuenta.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemoryDataset.h"
#include "platform/report/DatasetWrapper.h"
#include "platform/report/Report.h"
#include "visual/AccountTotals.h"

#include <memory>

using namespace tolvana;
using report::BandType;
using report::ReportObject;

TOLVANA_REPORT_CLASS(TRDeudores)

namespace {

// Shared by the constructor and Mostrar, so a report made without the dialog and one whose dialog
// was cancelled sort alike.
const QString kOrdenInicial = QStringLiteral("Saldo;ACobrar;UltimoMovimiento");
// The final dot belongs to the prefix: cutting its 12 characters off "CDSDeudores.Saldo" leaves
// the field name "Saldo".
const QString kLista = QStringLiteral("CDSDeudores.");

ReportObject memo(const QString &Name, const QRectF &Rect, const QString &Text, bool Bold = false)
{
    ReportObject m = report::makeMemo(Name, Rect, Text);
    m.font.setBold(Bold);
    return m;
}

// Works on its own copy of the template, which must have at least one page. The two base objects
// are taken out before the footer is looked for, so the index found stays right.
report::ReportTemplate deudoresTemplate(report::ReportTemplate t)
{
    auto &objects = t.pages[0].objects;
    objects.removeIf(
        [](const ReportObject &o) { return o.name == u"MasterData1" || o.name == u"Memo5"; });
    QList<ReportObject> body;
    // The band spans 84 to 148, and the last row of memos ends at 140. Moving a memo means keeping
    // it within those bounds.
    ReportObject deudor =
        report::makeBand(QStringLiteral("MovimientoCuenta"), BandType::MasterData, 84, 64);
    deudor.datasetName = QStringLiteral("frDBDeudores");
    body << deudor;
    body << memo(QStringLiteral("MemoNombre"), QRectF(20, 88, 400, 16),
                 QStringLiteral("[CDSDeudores.Nombre]"), true);
    body << memo(QStringLiteral("MemoTelefono"), QRectF(20, 106, 400, 16),
                 QStringLiteral("Teléfono: [CDSDeudores.Telefono]"));
    body << memo(QStringLiteral("MemoCorreo"), QRectF(20, 124, 400, 16),
                 QStringLiteral("Correo electrónico: [CDSDeudores.CorreoE]"));
    body << memo(QStringLiteral("MemoUltimo"), QRectF(440, 88, 270, 16),
                 QStringLiteral("Último movimiento: [CDSDeudores.UltimoMovimiento]"));
    body << memo(QStringLiteral("MemoACobrar"), QRectF(440, 106, 270, 16),
                 QStringLiteral("A Cobrar: [CDSDeudores.ACobrar]"));
    body << memo(QStringLiteral("MemoSaldo"), QRectF(440, 124, 270, 16),
                 QStringLiteral("Saldo: [CDSDeudores.Saldo]"), true);

    body << report::makeBand(QStringLiteral("SumarioDel informe1"), BandType::Summary, 156, 52);
    body << report::makeLine(QStringLiteral("LineTotales"), 20, 158, 690);
    body << memo(QStringLiteral("MemoSaldoTotal"), QRectF(440, 166, 270, 16),
                 QStringLiteral("Total Saldo: [SaldoTotal]"), true);
    body << memo(QStringLiteral("MemoACobrarTotal"), QRectF(440, 184, 270, 16),
                 QStringLiteral("Total A Cobrar: [ACobrarTotal]"), true);

    // The new objects go just before "Footer" in their own order: with it at index 5 the first
    // lands at 5, the next at 6. With no such object, footer equals the size and they are
    // appended.
    qsizetype footer = 0;
    while (footer < objects.size() && objects[footer].name != u"Footer")
        ++footer;
    for (const ReportObject &o : body)
        objects.insert(footer++, o);
    return t;
}

} // namespace

TRDeudores::TRDeudores(QWidget *Owner)
    : TFRTemplateReport(Owner), DSDeudores(new data::DataSource(this)),
      frDBDeudores(new report::DatasetWrapper(QStringLiteral("frDBDeudores"), this)),
      FSorting(kOrdenInicial)
{
    setObjectName(QStringLiteral("RDeudores"));
    setWindowTitle(Nombre());
    DSDeudores->setObjectName(QStringLiteral("DSDeudores"));
    frDBDeudores->setDataSource(DSDeudores);
    report()->setReportTemplate(deudoresTemplate(templateReportTemplate()));
    report()->onGetValue = [this](const QString &Name, QVariant &Value, bool &Handled) {
        ReporteGetValue(Name, Value, Handled);
    };
}

void TRDeudores::SetEntity(TDataEntity *Entity)
{
    // Checked before the base sees it, so a refused entity never replaces the current one.
    personas::requireMovimientos(Entity);
    TFRTemplateReport::SetEntity(Entity);
}

IAccountTotals *TRDeudores::movimientos() const
{
    return qobject_cast<IAccountTotals *>(GetEntity());
}

void TRDeudores::setOpciones(personas::Cents Minimo, personas::Cents Maximo,
                             const QString &Ordenamiento, const QDateTime &Desde)
{
    FMinimo = Minimo;
    FMaximo = Maximo;
    FSorting = Ordenamiento;
    FUMov = Desde;
}

bool TRDeudores::Mostrar()
{
    // Options from an earlier showing would otherwise survive a cancelled dialog.
    setOpciones(0, 0, kOrdenInicial, QDateTime());
    {
        // The inner block destroys the dialog before the report is shown.
        auto opciones = std::make_unique<TFormOpcionesDeudores>();
        if (opciones->exec() == QDialog::Accepted)
            setOpciones(opciones->Minimo(), opciones->Maximo(), opciones->Ordenamiento(),
                        opciones->Desde());
    }
    // Cancelled, the list still shows: without limits, in the first order.
    return TFRTemplateReport::Mostrar();
}

void TRDeudores::ReporteBeginDoc()
{
    IAccountTotals *m = movimientos();
    if (m)
        m->calcularDeudores(FMinimo, FMaximo, FUMov);
    // The list is tied to the band after this call, so nothing the base does here can undo it.
    TFRTemplateReport::ReporteBeginDoc();
    // Cleared first: without movements the totals read as zero instead of repeating the last
    // report's.
    FTotales = {};
    if (!m)
        return;
    report()->setVariable(QStringLiteral("Titulo"), QStringLiteral("Deudores"));
    data::MemoryDataset *lista = m->CDSDeudores();
    lista->setIndexName(personas::deudoresIndex(FSorting));
    FTotales = personas::totalesDeudores(*lista);
    // Summing may leave the list on another row, so it goes back to the first one in the chosen
    // order.
    lista->first();
    // The band is named after the movements, so the binding gave it their rows: it walks the
    // list instead.
    DSDeudores->setDataset(lista);
    frDBDeudores->setDataSource(DSDeudores);
    if (ReportObject *band = report()->page().find(QStringLiteral("MovimientoCuenta")))
        band->datasetName = frDBDeudores->name();
}

void TRDeudores::ReporteGetValue(const QString &ParName, QVariant &Value, bool &Handled)
{
    if (ParName == u"SaldoTotal" || ParName == u"ACobrarTotal") {
        Value =
            personas::currencyText(ParName == u"SaldoTotal" ? FTotales.saldo : FTotales.aCobrar);
        Handled = true;
        return;
    }
    // Handled stays as it came for names outside the list, and likewise below when the list is
    // closed or has no such field.
    if (!ParName.startsWith(kLista))
        return;
    data::Dataset *lista = DSDeudores->dataset();
    data::Field *f =
        lista && lista->isActive() ? lista->findField(ParName.mid(kLista.size())) : nullptr;
    if (!f)
        return;
    const QString name = f->fieldName();
    // The two amounts go through cents to get the same currency text as the totals; other fields
    // print as the dataset displays them.
    Value = name == u"Saldo" || name == u"ACobrar"
                ? personas::currencyText(personas::toCents(f->value()))
                : f->displayText();
    Handled = true;
}

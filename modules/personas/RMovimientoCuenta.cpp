/*
 * Lays out and fills the movements listing, and supplies the layout the account statement shares.
 * movimientosTemplate turns a TDisenio into a template by replacing parts of the base one.
 * SetEntity decides whether the movements are one person's, and FillBandTemplate shows or hides
 * the owner line accordingly. While printing, the report's onGetValue passes names to
 * ReporteGetValue, which turns the entity's totals and the current row's amounts into currency
 * text.
 */
#include "modules/personas/RMovimientoCuenta.h"

#include "entity/RelatedDataEntity.h"
#include "modules/personas/EntidadMovimientoCuenta.h"
#include "platform/data/Dataset.h"
#include "platform/report/DatasetWrapper.h"
#include "platform/report/Report.h"
#include "platform/sys/Error.h"
#include "visual/AccountTotals.h"

using namespace tolvana;
using report::BandType;
using report::ReportObject;

TOLVANA_REPORT_CLASS(TRMovimientoCuenta)

namespace personas {

// Null is let through, so a report can be detached from its entity. The class is tested by name.
void requireMovimientos(TDataEntity *Entity)
{
    if (Entity && !safeIs(Entity, "TEntidadMovimientoCuenta"))
        throw sys::Error(QStringLiteral("Clase equivocada"));
}

} // namespace personas

namespace {

// movimientosTemplate names the owner band with this and FillBandTemplate finds it by the same
// text, so both must use the constant.
const QString kTitular = QStringLiteral("Titular");

ReportObject memo(const QString &Name, const QRectF &Rect, const QString &Text, bool Bold = false,
                  int Alignment = Qt::AlignLeft | Qt::AlignTop)
{
    ReportObject m = report::makeMemo(Name, Rect, Text);
    m.font.setBold(Bold);
    m.alignment = Alignment;
    return m;
}

} // namespace

TRMovimientoCuenta::TRMovimientoCuenta(QWidget *Owner)
    : TFRTemplateReport(Owner),
      frDBMovimientoCuenta(new report::DatasetWrapper(QStringLiteral("frDBMovimientoCuenta"), this))
{
    setObjectName(QStringLiteral("RMovimientoCuenta"));
    setWindowTitle(Nombre());
    // Each inner list is one column of totals, a string per line. The blank second line in the
    // second column keeps the pending amount level with the balance.
    report()->setReportTemplate(movimientosTemplate(
        {{QStringLiteral("Fecha"), QStringLiteral("Concepto"), QStringLiteral("Crédito"),
          QStringLiteral("Débito")},
         QStringLiteral(
             "[MovimientoCuenta.Query.persona] - [MovimientoCuenta.QLookup.NombrePersona]"),
         {{QStringLiteral("Créditos: [Acreditado]"), QStringLiteral("Débitos: [Debitado]"),
           QStringLiteral("Saldo: [Saldo]")},
          {QStringLiteral("--> [Cobrado]: Cobrado"), QString(),
           QStringLiteral("--> [ACobrar]: Pendiente de cobro")}},
         false}));
    // The call is virtual, so a derived report's override answers too.
    report()->onGetValue = [this](const QString &Name, QVariant &Value, bool &Handled) {
        ReporteGetValue(Name, Value, Handled);
    };
}

report::ReportTemplate TRMovimientoCuenta::movimientosTemplate(const TDisenio &Disenio)
{
    report::ReportTemplate t = templateReportTemplate();
    auto &objects = t.pages[0].objects;
    // The custom header's object stays only when the layout asks for it.
    objects.removeIf([&](const ReportObject &o) {
        return o.name == u"MasterData1" || o.name == u"Memo5" ||
               (!Disenio.Cabecera && o.name == u"RichCabecera");
    });
    QList<ReportObject> body;

    // One person's movements say whose they are.
    body << report::makeBand(kTitular, BandType::MasterData, 84, 24);
    body << memo(QStringLiteral("MemoPropietario"), QRectF(20, 88, 80, 16),
                 QStringLiteral("Propietario:"), true);
    body << memo(QStringLiteral("MemoTitular"), QRectF(104, 88, 600, 16), Disenio.Titular, true);

    body << report::makeBand(QStringLiteral("CabeceraMaestra1"), BandType::MasterHeader, 112, 24);
    // The two amount captions share their left edges, 510 and 614, and their width with the
    // amounts in the rows below, and both are aligned right. Move a caption and its amounts
    // together.
    const QRectF columns[] = {QRectF(20, 114, 110, 16), QRectF(150, 114, 340, 16),
                              QRectF(510, 114, 96, 16), QRectF(614, 114, 96, 16)};
    for (int i = 0; i < 4; ++i)
        body << memo(QStringLiteral("MemoColumna%1").arg(i + 1), columns[i],
                     Disenio.Columnas.value(i), true,
                     (i >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    body << report::makeLine(QStringLiteral("LineColumnas"), 20, 133, 690);

    // The band and the concept are both stretched, so a long concept can make its row taller than
    // 22.
    ReportObject movimiento =
        report::makeBand(QStringLiteral("MovimientoCuenta"), BandType::MasterData, 140, 22,
                         report::BandStretched | report::BandMayBreak);
    movimiento.datasetName = QStringLiteral("frDBMovimientoCuenta");
    body << movimiento;
    body << memo(QStringLiteral("MemoFecha"), QRectF(20, 142, 72, 16),
                 QStringLiteral("[MovimientoCuenta.Query.Fecha]"));
    body.last().format = QStringLiteral("dd/mm/yyyy");
    // Same field as the memo before it: a movement made at 14:05 shows its date there and "14:05"
    // here.
    body << memo(QStringLiteral("MemoHora"), QRectF(96, 142, 44, 16),
                 QStringLiteral("[MovimientoCuenta.Query.Fecha]"));
    body.last().format = QStringLiteral("hh:nn");
    body << report::makeRich(QStringLiteral("RichConcepto"), QRectF(150, 142, 350, 16),
                             QStringLiteral("[MovimientoCuenta.Query.Concepto]"),
                             report::ViewStretched | report::ViewWordWrap);
    body << memo(QStringLiteral("MemoCredito"), QRectF(510, 142, 96, 16),
                 QStringLiteral("[Credito]"), false, Qt::AlignRight | Qt::AlignTop);
    body << memo(QStringLiteral("MemoDebito"), QRectF(614, 142, 96, 16), QStringLiteral("[Debito]"),
                 false, Qt::AlignRight | Qt::AlignTop);

    // Three lines give a band 78 high, from 170 to 248, and memos 54 high, from 180 to 234. A
    // layout with more lines per column needs a larger number.
    const double lineas = 3;
    body << report::makeBand(QStringLiteral("Totales"), BandType::Summary, 170, 24 + 18 * lineas,
                             report::BandStretched);
    body << report::makeLine(QStringLiteral("LineTotales"), 20, 172, 690);
    for (qsizetype i = 0; i < Disenio.Totales.size(); ++i) {
        // Columns start at 20 and 380 and are 330 wide, so the second ends at 710, level with the
        // line above. A third would start at 740, past it. The first is bold.
        body << memo(QStringLiteral("MemoTotales%1").arg(i + 1),
                     QRectF(20 + 360 * i, 180, 330, 18 * lineas), Disenio.Totales[i].join('\n'),
                     i == 0);
        body.last().flags = report::ViewStretched;
    }

    // Everything is inserted ahead of the page footer, or at the end when there is none, keeping
    // the order built above.
    qsizetype footer = 0;
    while (footer < objects.size() && objects[footer].name != u"Footer")
        ++footer;
    for (const ReportObject &o : body)
        objects.insert(footer++, o);
    return t;
}

void TRMovimientoCuenta::SetEntity(TDataEntity *Entity)
{
    personas::requireMovimientos(Entity);
    TFRTemplateReport::SetEntity(Entity);
    // A null entity leaves FTitular alone; FillBandTemplate then finds no dataset and hides the
    // owner line anyway.
    if (Entity) {
        auto *related = qobject_cast<TRelatedDataEntity *>(Entity);
        // Movements hanging from a parent entity count as one person's; an entity of another kind,
        // or one without a parent, prints no owner line.
        FTitular = related && related->ParentEntity();
    }
}

void TRMovimientoCuenta::FillBandTemplate(int Band)
{
    TFRTemplateReport::FillBandTemplate(Band);
    auto &objects = fillingPage().objects;
    // Band is an index into the page being filled, checked before use. Bands other than the
    // owner's keep what the base gave them.
    if (Band < 0 || Band >= objects.size() || objects[Band].name != kTitular)
        return;
    ReportObject &band = objects[Band];
    // No entity answers to its name: it prints once, over the movement the report starts on,
    // all of them one person's.
    data::Dataset *ds = GetEntity() ? GetEntity()->Source->dataset() : nullptr;
    // An empty or closed dataset has no movement to read the owner from, so the line is dropped.
    // This overrides the base's settings and must follow its call.
    band.visible = FTitular && ds && ds->isActive() && !ds->isEmpty();
    band.datasetName.clear();
}

IAccountTotals *TRMovimientoCuenta::movimientos() const
{
    return qobject_cast<IAccountTotals *>(GetEntity());
}

void TRMovimientoCuenta::ReporteGetValue(const QString &ParName, QVariant &Value, bool &Handled)
{
    // The order is that of GetByIndex, which is asked from 1: "Cobrado" is 1 and "Saldo" is 5.
    // Reordering the names would print one total under another's caption.
    static const QString totales[] = {QStringLiteral("Cobrado"), QStringLiteral("ACobrar"),
                                      QStringLiteral("Debitado"), QStringLiteral("Acreditado"),
                                      QStringLiteral("Saldo")};
    for (int i = 0; i < 5; ++i)
        if (ParName == totales[i]) {
            IAccountTotals *m = movimientos();
            // Without an entity that offers totals, zero is printed.
            Value = personas::currencyText(m ? m->GetByIndex(i + 1) : 0);
            Handled = true;
            return;
        }
    if (ParName == u"Credito" || ParName == u"Debito") {
        data::Dataset *ds = GetEntity() ? GetEntity()->Source->dataset() : nullptr;
        // A closed dataset or an absent field also prints as zero. Names matched by neither test
        // leave Handled untouched.
        data::Field *f = ds && ds->isActive() ? ds->findField(ParName) : nullptr;
        Value = personas::currencyText(f ? personas::toCents(f->value()) : 0);
        Handled = true;
    }
}

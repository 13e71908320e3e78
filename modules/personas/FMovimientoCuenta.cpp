/*
 * Builds the movements window and keeps its situation box in step with the entity shown.
 * SetDataEntity is the centre: it releases the old entity, lets the base bind the new one, shows
 * the parent's name in a child window and hooks two notices of change, the totals handler and the
 * source's dataChanged. Both lead to refreshSituacion, which reads the totals through
 * IAccountTotals, so an entity of another class works if it offers that interface. One of the two
 * situation boxes is shown at a time, and that choice is kept in the preferences.
 */
#include "modules/personas/FMovimientoCuenta.h"

#include "entity/DEGrid.h"
#include "entity/EntityTypes.h"
#include "frames/DEDBRichEditFrame.h"
#include "frames/DEFrames.h"
#include "modules/personas/EntidadMovimientoCuenta.h"
#include "platform/ui/DataControls.h"
#include "visual/AccountTotals.h"
#include "visual/search/DEDateTimeSearch.h"
#include "visual/search/DESearchEdit.h"
#include "visual/search/DESearchFrames.h"
#include "visual/search/DESearchLookup.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kSaldosV = QStringLiteral("SaldosV");

QLabel *valueLabel(QWidget *Parent, const char *Name, bool Bold)
{
    auto *label = new QLabel(QStringLiteral("-"), Parent);
    label->setObjectName(QLatin1String(Name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (Bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

} // namespace

TFMovimientoCuenta::TFMovimientoCuenta(QWidget *parent) : TDEBaseForm(parent)
{
    setObjectName(QStringLiteral("FMovimientoCuenta"));
    setWindowTitle(QStringLiteral("Movimientos Cuenta"));
    // ControlPanel must already have a QVBoxLayout from the base, as the cast does not check it;
    // insertWidget below depends on that type.
    auto *layout = static_cast<QVBoxLayout *>(ControlPanel->layout());

    DBText1 = new tolvana::ui::DataLabel(ControlPanel);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setFieldName(QStringLiteral("NombreCompleto"));
    DBText1->setAlignment(Qt::AlignCenter);
    QFont bold = DBText1->font();
    bold.setBold(true);
    DBText1->setFont(bold);
    DBText1->hide();
    // Counts the insert position, so these widgets come first, in this order, ahead of whatever
    // the base put in the layout; the situation boxes are appended after everything.
    int at = 0;
    layout->insertWidget(at++, DBText1);

    auto *panel3 = new QWidget(ControlPanel);
    panel3->setObjectName(QStringLiteral("Panel3"));
    auto *grid = new QGridLayout(panel3);
    grid->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char *, int> amounts[] = {{"Credito", 0}, {"Debito", 1}, {"Cobrado", 2}};
    for (const auto &[name, place] : amounts) {
        auto *frame = new TDEDBEditFrame(panel3);
        frame->setObjectName(QStringLiteral("Frame") + QLatin1String(name));
        frame->SetDataField(0, QLatin1String(name));
        // Two columns: place 0 goes to row 0, column 0; place 1 to row 0, column 1; place 2 to row
        // 1, column 0.
        grid->addWidget(frame, place / 2, place % 2);
    }
    layout->insertWidget(at++, panel3);
    for (const char *name : {"Fecha", "persona"}) {
        auto *frame = new TDEDBEditFrame(ControlPanel);
        frame->setObjectName(QStringLiteral("Frame") + QLatin1String(name));
        frame->SetDataField(0, QLatin1String(name));
        layout->insertWidget(at++, frame);
    }
    auto *concepto = new TDEDBRichEditFrame(ControlPanel);
    concepto->setObjectName(QStringLiteral("FrameConcepto"));
    concepto->SetDataField(0, QStringLiteral("Concepto"));
    layout->insertWidget(at++, concepto);

    gbSituacion = new QGroupBox(QStringLiteral("Situación"), ControlPanel);
    gbSituacion->setObjectName(QStringLiteral("gbSituacion"));
    auto *form = new QFormLayout(gbSituacion);
    LbDebitado = valueLabel(gbSituacion, "LbDebitado", false);
    lbAcreditado = valueLabel(gbSituacion, "lbAcreditado", false);
    lbSaldo = valueLabel(gbSituacion, "lbSaldo", true);
    lbCobrado = valueLabel(gbSituacion, "lbCobrado", false);
    lbACobrar = valueLabel(gbSituacion, "lbACobrar", true);
    form->addRow(QStringLiteral("Debitado:"), LbDebitado);
    form->addRow(QStringLiteral("Acreditado:"), lbAcreditado);
    form->addRow(QStringLiteral("Saldo:"), lbSaldo);
    form->addRow(QStringLiteral("Cobrado:"), lbCobrado);
    form->addRow(QStringLiteral("A cobrar:"), lbACobrar);
    ExpandButton = new QToolButton(gbSituacion);
    ExpandButton->setObjectName(QStringLiteral("ExpandButton"));
    ExpandButton->setArrowType(Qt::DownArrow);
    form->addRow(QString(), ExpandButton);
    layout->addWidget(gbSituacion);

    gbSitCollapse = new QGroupBox(QStringLiteral("Situación"), ControlPanel);
    gbSitCollapse->setObjectName(QStringLiteral("gbSitCollapse"));
    auto *thin = new QHBoxLayout(gbSitCollapse);
    CollapseButton = new QToolButton(gbSitCollapse);
    CollapseButton->setObjectName(QStringLiteral("CollapseButton"));
    CollapseButton->setArrowType(Qt::UpArrow);
    thin->addStretch();
    thin->addWidget(CollapseButton);
    // The window starts with the full box; from here on the two boxes are given opposite
    // visibility.
    gbSitCollapse->hide();
    layout->addWidget(gbSitCollapse);
    connect(ExpandButton, &QToolButton::clicked, this, [this] { ExpandButtonClick(ExpandButton); });
    connect(CollapseButton, &QToolButton::clicked, this,
            [this] { ExpandButtonClick(CollapseButton); });

    auto *filters = FiltrosPanel->layout();
    if (!filters)
        filters = new QHBoxLayout(FiltrosPanel);
    // The owner by the person's name: the window gives the code box the persons lookup.
    DESearchLookupFrame1 = new TDESearchLookupFrame(FiltrosPanel);
    DESearchLookupFrame1->setObjectName(QStringLiteral("DESearchLookupFrame1"));
    DESearchLookupFrame1->Label1->setText(QStringLiteral("Propietario"));
    DESearchLookupFrame1->SearchLookup->SetDataField(QStringLiteral("persona"));
    // The person is searched by NombreCompleto, but the value compared with the persona field is
    // the chosen row's numero.
    DESearchLookupFrame1->SearchLookup->setLookupKeyField(QStringLiteral("numero"));
    DESearchLookupFrame1->SearchLookup->setLookupSearchField(QStringLiteral("NombreCompleto"));
    filters->addWidget(DESearchLookupFrame1);
    DESearchDateTimeFrame1 = new TDESearchDateTimeFrame(FiltrosPanel);
    DESearchDateTimeFrame1->setObjectName(QStringLiteral("DESearchDateTimeFrame1"));
    DESearchDateTimeFrame1->SearchLabel->setText(QStringLiteral("Hasta el"));
    DESearchDateTimeFrame1->DEDateTimeSearch1->setSearchCriteria(QStringLiteral("<="));
    DESearchDateTimeFrame2 = new TDESearchDateTimeFrame(FiltrosPanel);
    DESearchDateTimeFrame2->setObjectName(QStringLiteral("DESearchDateTimeFrame2"));
    DESearchDateTimeFrame2->SearchLabel->setText(QStringLiteral("A partir de"));
    for (TDESearchDateTimeFrame *frame : {DESearchDateTimeFrame1, DESearchDateTimeFrame2}) {
        // The time picker is on the date too, hidden: a control without a field would hide
        // its whole frame when the window binds.
        frame->DEDateTimeSearch1->SetDataField(QStringLiteral("Fecha"));
        frame->DEDateTimeSearch2->SetDataField(QStringLiteral("Fecha"));
        frame->DEDateTimeSearch2->SetVisible(false);
        filters->addWidget(frame);
    }
    // The filter's captions and dates never narrower than their texts; the owner's name box
    // narrower than the frame's usual one, so the three filters fit the window as it opens.
    for (QLabel *label : {DESearchLookupFrame1->Label1, DESearchDateTimeFrame1->SearchLabel,
                          DESearchDateTimeFrame2->SearchLabel})
        label->setMinimumWidth(qMax(label->minimumWidth(), label->sizeHint().width()));
    for (TDESearchDateTimeFrame *frame : {DESearchDateTimeFrame1, DESearchDateTimeFrame2})
        frame->DEDateTimeSearch1->setMinimumWidth(
            qMax(frame->DEDateTimeSearch1->minimumWidth(),
                 frame->DEDateTimeSearch1->sizeHint().width()));
    DESearchLookupFrame1->SearchEdit->setMinimumWidth(150);
    resize(900, 600);
}

TFMovimientoCuenta::~TFMovimientoCuenta()
{
    // Virtual calls made from here still reach this class's overrides; from the base's destructor
    // they would not.
    dispose();
}

// Must run while DataEntity() still returns the old entity, so SetDataEntity calls it before the
// base's version. The totals handler captures this window and could be called on a destroyed one
// if the entity outlived it.
void TFMovimientoCuenta::unhook()
{
    if (auto *old = qobject_cast<IAccountTotals *>(DataEntity())) {
        old->setOnAccumsChange(nullptr);
        disconnect(DataEntity()->Source, nullptr, this, nullptr);
    }
    // Outside the test, because showOwner binds the label for a related entity whether or not it
    // has totals.
    DBText1->setDataSource(nullptr);
}

void TFMovimientoCuenta::FormCreate()
{
    TDEBaseForm::FormCreate();
    // An invalid QTime with a valid date gives midnight.
    const QDateTime today(QDate::currentDate(), QTime());
    for (TDESearchDateTimeFrame *frame : {DESearchDateTimeFrame1, DESearchDateTimeFrame2}) {
        frame->DEDateTimeSearch1->setDateTime(today);
        // Unchecked after the date is set, so both filters start on today's date but unchecked.
        frame->DEDateTimeSearch1->setChecked(false);
    }
}

void TFMovimientoCuenta::SetDataEntity(TDataEntity *Entity)
{
    unhook();
    TDEBaseForm::SetDataEntity(Entity);
    if (!Entity)
        return;
    showOwner();
    // Any module's extension of the movements shows its situation here too.
    if (auto *movimientos = qobject_cast<IAccountTotals *>(Entity)) {
        movimientos->setOnAccumsChange([this](TDataEntity *) { refreshSituacion(); });
        connect(Entity->Source, &tolvana::data::DataSource::dataChanged, this,
                [this](tolvana::data::Field *Field) {
                    // A null Field means the change is not about one field alone; edits of a
                    // single field are left out here and do not reread the totals.
                    if (!Field)
                        refreshSituacion();
                });
    }
    refreshSituacion();
}

void TFMovimientoCuenta::showOwner()
{
    auto *entity = qobject_cast<TRelatedDataEntity *>(DataEntity());
    TRelatedDataEntity *parent = entity ? entity->ParentEntity() : nullptr;
    // A parent means the window lists one owner's movements, so his name is shown and the owner
    // filter, which could only repeat it, is hidden.
    DBText1->setVisible(parent != nullptr);
    DBText1->setDataSource(parent ? parent->Source : nullptr);
    if (parent)
        HideFilter(QStringLiteral("Persona"));
}

void TFMovimientoCuenta::refreshSituacion()
{
    auto *entity = qobject_cast<IAccountTotals *>(DataEntity());
    // isHidden rather than isVisible: it tells whether the box itself was collapsed, while
    // isVisible is also false whenever the window is not shown. DataEntity() is dereferenced only
    // after the cast has shown it is not null.
    if (gbSituacion->isHidden() || !entity || !DataEntity()->Active())
        return;
    // The numbers are the indexes of GetByIndex, whose order is not that of the labels: 5 is
    // Saldo, the third row.
    const std::pair<QLabel *, int> values[] = {
        {LbDebitado, 3}, {lbAcreditado, 4}, {lbSaldo, 5}, {lbCobrado, 1}, {lbACobrar, 2}};
    for (const auto &[label, index] : values)
        label->setText(personas::currencyText(entity->GetByIndex(index)));
}

// The button in each box leads to the other one: ExpandButton sits in the full box and collapses
// it.
void TFMovimientoCuenta::ExpandButtonClick(QObject *Sender)
{
    const bool show = Sender == CollapseButton;
    gbSituacion->setVisible(show);
    gbSitCollapse->setVisible(!show);
    // After the visibility change, since refreshSituacion skips a hidden box, which may hold old
    // amounts when it reopens.
    refreshSituacion();
}

void TFMovimientoCuenta::LoadPrefs()
{
    if (!PrefStore())
        return;
    TDEBaseForm::LoadPrefs();
    QString value;
    if (PrefStore()->Load(prefsSection(), kSaldosV, value)) {
        // Only "0" and "false", in any letter case, collapse the box; other text, such as the "-1"
        // SavePrefs writes, shows it.
        const bool shown = value.trimmed() != QLatin1String("0") &&
                           value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
        gbSituacion->setVisible(shown);
        gbSitCollapse->setVisible(!shown);
        refreshSituacion();
    }
}

void TFMovimientoCuenta::SavePrefs()
{
    if (!PrefStore())
        return;
    TDEBaseForm::SavePrefs();
    // isHidden again, so a window already closed or hidden is not saved as a collapsed box.
    PrefStore()->Save(prefsSection(), kSaldosV,
                      gbSituacion->isHidden() ? QStringLiteral("0") : QStringLiteral("-1"));
}

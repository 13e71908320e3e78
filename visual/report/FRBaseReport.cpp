/*
 * Builds a report template at run time from the fields of a data entity, then prepares, shows or
 * prints it. SetEntity adds a master band and SetUpBand walks the entity's elements: fields become
 * references in memos or rich views, child entities become bands below. findDataset turns those
 * references back into live datasets. Bands and views live in the template page and are tied to
 * their TDEBandView by name alone. Mostrar and Imprimir both start with prepareReport.
 */
#include "visual/report/FRBaseReport.h"

#include "entity/DataEntity.h"
#include "entity/Dialogo.h"
#include "entity/EntityLookup.h"
#include "platform/config/Folders.h"
#include "platform/data/Dataset.h"
#include "platform/report/DatasetWrapper.h"
#include "platform/report/PreviewWidget.h"
#include "platform/report/Renderer.h"
#include "platform/report/Report.h"

#include <QFile>
#include <memory>

using namespace tolvana;
using report::BandType;
using report::ObjectKind;
using report::ReportObject;

TOLVANA_REPORT_CLASS(TFRBaseReport)

namespace {

// The deployer's logo: logo.png in the user folder, when there is one.
QByteArray deployerLogo()
{
    // A missing or unreadable logo gives empty bytes; the template still gets its picture object.
    QFile file(config::userFolder() + QStringLiteral("/logo.png"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ReportObject footerMemo(const QString &name, double left, const QString &text)
{
    ReportObject m = report::makeMemo(name, QRectF(left, 1008, 56, 16), text);
    m.font.setPixelSize(9);
    return m;
}

} // namespace

// ---- TDEBandView

TDEBandView::TDEBandView(TFRBaseReport *Owner) : QObject(Owner), FOwner(Owner) {}

// Takes the wrapper, the band object and its views out of the report, but not itself out of the
// owner's FDEBands: whoever deletes bands must clear that list too.
TDEBandView::~TDEBandView()
{
    FEntity = nullptr;
    delete FDataSet.data();
    // The band and its views go from the template with it.
    auto &objects = FOwner->report()->page().objects;
    const QString name = objectName();
    objects.removeIf(
        [&](const ReportObject &o) { return o.name == name || FViews.contains(o.name); });
}

void TDEBandView::SetEntity(TDataEntity *Entity)
{
    FEntity = Entity;
    if (!Entity)
        return;
    delete FDataSet.data();
    auto *wrapper =
        new report::DatasetWrapper(QStringLiteral("frDB") + Entity->objectName(), FOwner);
    wrapper->setDataSource(Entity->Source);
    FDataSet = wrapper;
    if (ReportObject *b = band())
        b->datasetName = wrapper->name();
}

// Searched by name on every call, because the page holds its objects by value and adding one may
// move the rest. Do not keep the pointer across NewDEBand or addView: copy the object or ask
// again.
ReportObject *TDEBandView::band() const
{
    return FOwner->report()->page().find(objectName());
}

ReportObject *TDEBandView::currentView() const
{
    return FCurrentView.isEmpty() ? nullptr : FOwner->report()->page().find(FCurrentView);
}

// ---- TFRBaseReport

TFRBaseReport::TFRBaseReport(QWidget *Owner) : PreviewWindow(Owner)
{
    setObjectName(QStringLiteral("FRBaseReport"));
    report()->setReportTemplate(baseTemplate());
    report()->datasetResolver = [this](const QString &component, const QString &dataset) {
        return findDataset(component, dataset);
    };
}

TFRBaseReport::~TFRBaseReport()
{
    // The bands edit the template as they go; they go before the window's members.
    qDeleteAll(FDEBands);
    FDEBands.clear();
}

// The fixed frame around the data. SetEntity places the first band by the object named Header and
// sets the variable behind [Titulo], so both names must stay as they are.
report::ReportTemplate TFRBaseReport::baseTemplate()
{
    report::ReportTemplate t;
    t.title = QStringLiteral("Informe Quimbra");
    auto &objects = t.pages[0].objects;
    ReportObject header = report::makeBand(QStringLiteral("Header"), BandType::PageHeader, 24, 52,
                                           report::BandOnFirstPage | report::BandOnLastPage);
    header.rect.setWidth(752);
    objects << header;
    objects << report::makePicture(QStringLiteral("Picture1"), QRectF(18, 37, 238, 45),
                                   deployerLogo());
    ReportObject title = report::makeMemo(QStringLiteral("Memo1"), QRectF(328, 36, 380, 20),
                                          QStringLiteral("[Titulo]"));
    title.font.setPixelSize(16);
    title.font.setBold(true);
    objects << title;
    objects << report::makeLine(QStringLiteral("Line1"), 36, 68, 680);
    objects << report::makeBand(QStringLiteral("Footer"), BandType::PageFooter, 1000, 32,
                                report::BandOnLastPage);
    objects << report::makeLine(QStringLiteral("Line2"), 28, 1004, 680);
    objects << footerMemo(QStringLiteral("Memo2"), 318, QStringLiteral("[DATE]"));
    objects.last().format = QStringLiteral("dd/mm/yyyy");
    objects << footerMemo(QStringLiteral("Memo3"), 374, QStringLiteral("[TIME]"));
    objects << footerMemo(QStringLiteral("Memo4"), 516, QStringLiteral("Página [PAGE#]"));
    objects.last().rect.setWidth(120);
    return t;
}

QString TFRBaseReport::newName(const char *Prefix)
{
    // The prefixes share one counter, so DEBand1 may be followed by DEMemo2; names the template
    // already uses are skipped.
    QString name;
    do
        name = QString::fromLatin1(Prefix) + QString::number(++FNames);
    while (report()->page().find(name));
    return name;
}

// FDEBands keeps the order of creation, which makes the first band's entity the one GetEntity
// answers.
TDEBandView *TFRBaseReport::NewDEBand(double Top)
{
    auto *band = new TDEBandView(this);
    band->setObjectName(newName("DEBand"));
    ReportObject b = report::makeBand(band->objectName(), BandType::MasterData, Top, 20, 0x3D);
    b.rect.setWidth(0);
    report()->page().objects << b;
    FDEBands << band;
    return band;
}

// Null removes the generated bands and keeps the frame. Otherwise the new band starts 10 below the
// header, with the base template at 24 + 52 + 10 = 86, or at 10 when there is no Header object.
void TFRBaseReport::SetEntity(TDataEntity *Entity)
{
    if (!Entity) {
        qDeleteAll(FDEBands);
        FDEBands.clear();
        return;
    }
    const ReportObject *header = report()->page().find(QStringLiteral("Header"));
    const double top = header ? header->rect.top() + header->rect.height() + 10 : 10;
    TDEBandView *band = NewDEBand(top);
    band->band()->bandType = BandType::MasterData;
    band->SetEntity(Entity);
    report()->setVariable(QStringLiteral("Titulo"), Entity->nombre());
    SetUpBand(band);
}

TDataEntity *TFRBaseReport::GetEntity() const
{
    return FDEBands.isEmpty() ? nullptr : FDEBands.first()->DataEntity();
}

void TFRBaseReport::SetUpElements(TDataEntity *Entity, TReportElements &Names)
{
    Names.clear();
    if (!Entity || !Entity->Source->dataset())
        return;
    for (data::Field *f : Entity->Source->dataset()->fields())
        if (!f->isCalculated() && f->isVisible())
            Names.append({f->fieldName(), nullptr});
}

// Lays out the elements in order; current is the band that takes the next field. A child entity
// gets its own band below and is laid out by recursion, as detail under a master band and as
// subdetail under any other. Fields after the child go into a continuation band of the parent's
// type.
void TFRBaseReport::SetUpBand(TDEBandView *Band)
{
    TReportElements names;
    SetUpElements(Band->DataEntity(), names);
    TDEBandView *current = Band;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto &[name, child] = names[i];
        if (child) {
            const ReportObject b = *Band->band();
            TDEBandView *c = NewDEBand(b.rect.top() + b.rect.height() + 10);
            c->band()->bandType =
                b.bandType == BandType::MasterData ? BandType::DetailData : BandType::SubDetailData;
            c->SetEntity(child);
            SetUpBand(c);
            // A child that comes last needs no continuation band, as no field would follow in it.
            if (i + 1 < names.size()) {
                const ReportObject cb = *c->band();
                TDEBandView *next = NewDEBand(cb.rect.top() + cb.rect.height() + 10);
                next->band()->bandType = b.bandType;
                next->band()->continuesPrevious = true;
                next->continueEntity(Band->DataEntity());
                current = next;
            }
            continue;
        }
        data::Dataset *ds = Band->DataEntity()->Source->dataset();
        if (data::Field *f = ds ? ds->findField(name) : nullptr)
            current = SetUpElement(current, f);
    }
}

// Grows the band in steps of 10 until its lower edge lies more than 10 below the view's top. With
// a band at 86 of height 20 and a memo at 96, the edge 106 is not past 106, so the height becomes
// 30 and the edge 116.
void TFRBaseReport::addView(TDEBandView *Band, const ReportObject &View)
{
    ReportObject *b = Band->band();
    while (b->rect.top() + b->rect.height() <= View.rect.top() + 10)
        b->rect.setHeight(b->rect.height() + 10);
    report()->page().objects << View;
    Band->views() << View.name;
}

// Adds one field and returns the band for the next one, which is a new band after a blob. Callers
// must go on with the returned band to keep the fields in order.
TDEBandView *TFRBaseReport::SetUpElement(TDEBandView *Band, data::Field *Field)
{
    TDataEntity *e = Band->DataEntity();
    if (!e || !Field)
        return Band;
    const QString component = e->objectName();
    const QString datasetName = e->Source->dataset()->objectName();
    const auto reference = [&](const QString &dataset, const QString &field) {
        return QStringLiteral("[%1.%2.\"%3\"]").arg(component, dataset, field);
    };
    QString x = reference(datasetName, Field->fieldName());
    const ReportObject b = *Band->band();

    if (Field->dataType() == db::FieldType::BlobText ||
        Field->dataType() == db::FieldType::BlobBinary) {
        // A blob gets a continuation band with a rich view as its current view, so the next plain
        // field starts a new memo there.
        TDEBandView *n = NewDEBand(b.rect.top() + b.rect.height() + 10);
        n->band()->bandType = b.bandType;
        n->band()->continuesPrevious = true;
        n->continueEntity(e);
        // A widthTenths of 2100 gives 583 - 20 = 563; the 20 is the view's left offset.
        const double width = int(report()->page().widthTenths * 5 / 18) - 20;
        ReportObject rich = report::makeRich(newName("DERich"),
                                             QRectF(20, n->band()->rect.top(), width, 10), x, 11);
        addView(n, rich);
        n->setCurrentView(rich.name);
        return n;
    }

    const ReportObject *current = Band->currentView();
    if (!current || current->kind != ObjectKind::Memo) {
        const double top = (current ? current->rect.top() : b.rect.top()) + 10;
        ReportObject memo =
            report::makeMemo(newName("DEMemo"), QRectF(20, top, 20, 10), QString(), 11);
        // Starts with one empty line because the code below reads lines.last(), which needs a list
        // that is not empty.
        memo.lines = QStringList{QString()};
        addView(Band, memo);
        Band->setCurrentView(memo.name);
    }
    ReportObject *memo = Band->currentView();
    // A field of kind Data carries its caption, as in Nombre: [Cliente.Query."NOMBRE"]; other
    // kinds show the value alone.
    if (Field->kind() == data::FieldKind::Data)
        x = Field->displayName() + QStringLiteral(": ") + x;
    for (int i = 0; i < e->getLCount(); ++i) {
        TEntityLookup *lookup = e->getLData(i);
        if (lookup->getField(lmMain, 0) != Field)
            continue;
        // The description is named in the dataset that holds it (the lookup query, often).
        data::Field *description = lookup->getField(lmMain, 1);
        if (description) {
            const QString holder =
                description->dataset() ? description->dataset()->objectName() : datasetName;
            x += QStringLiteral(" - ") + reference(holder, description->fieldName());
        }
        if (memo->lines.last().isEmpty())
            memo->lines.last() = x;
        else
            memo->lines << x;
        // The empty line makes the next field start below; a last line with text would be extended
        // instead, four spaces on.
        memo->lines << QString();
        return Band;
    }
    if (!memo->lines.last().isEmpty())
        x = memo->lines.last() + QStringLiteral("    ") + x;
    memo->lines.last() = x;
    return Band;
}

// 0 reports all records, 1 or -1 the current one, and other values that many from the current
// record on, so -3 gives three. Only the first master band tied to a dataset is considered.
// Without an entity the value is just kept.
void TFRBaseReport::setCuantos(int Value)
{
    FCount = Value;
    if (!GetEntity())
        return;
    for (const ReportObject &o : report()->page().objects) {
        if (!o.isBand() || o.bandType != BandType::MasterData || o.datasetName.isEmpty())
            continue;
        if (report::DatasetWrapper *w = report()->findWrapper(o.datasetName)) {
            using W = report::DatasetWrapper;
            if (Value == 0)
                w->setRange(W::RangeBegin::First, W::RangeEnd::Last);
            else if (std::abs(Value) == 1)
                w->setRange(W::RangeBegin::Current, W::RangeEnd::Current);
            else
                w->setRange(W::RangeBegin::Current, W::RangeEnd::Count, std::abs(Value));
        }
        return;
    }
}

// Continuation bands share their entity with an earlier band; listing it once gives prepareReport
// one TLookupCalculation for each entity.
QList<TDataEntity *> TFRBaseReport::boundEntities() const
{
    QList<TDataEntity *> out;
    for (TDEBandView *b : FDEBands) {
        TDataEntity *e = b->DataEntity();
        if (!e || out.contains(e))
            continue;
        out << e;
    }
    return out;
}

data::Dataset *TFRBaseReport::findDataset(const QString &Component, const QString &Dataset)
{
    // The search covers the bound entities and their direct lookup entities. n is fixed before the
    // loop appends, so the lookups of lookup entities are not followed.
    QList<TDataEntity *> entities = boundEntities();
    // Lookup descriptions may name the lookup entity's own data.
    for (qsizetype i = 0, n = entities.size(); i < n; ++i)
        for (int l = 0; l < entities[i]->getLCount(); ++l)
            if (TDataEntity *lookup = entities[i]->getLData(l)->getEntity(lmChild))
                if (!entities.contains(lookup))
                    entities << lookup;
    for (TDataEntity *e : entities) {
        if (e->objectName().compare(Component, Qt::CaseInsensitive) != 0)
            continue;
        for (data::Dataset *ds : {e->Source->dataset(), static_cast<data::Dataset *>(e->Query),
                                  static_cast<data::Dataset *>(e->QLookup)})
            if (ds && ds->objectName().compare(Dataset, Qt::CaseInsensitive) == 0)
                return ds;
        // When no object name matched, Query and QLookup still serve as fixed names for the
        // entity's own two queries.
        if (Dataset.compare(QStringLiteral("Query"), Qt::CaseInsensitive) == 0)
            return e->Query;
        if (Dataset.compare(QStringLiteral("QLookup"), Qt::CaseInsensitive) == 0)
            return e->QLookup;
    }
    return nullptr;
}

bool TFRBaseReport::prepareReport()
{
    // Lookup descriptions are worked out only while their calculation is on.
    // Those read by the lookup query need it to follow the records while the report walks them.
    std::vector<std::unique_ptr<TLookupCalculation>> calculating;
    QList<TDataEntity *> following;
    for (TDataEntity *e : boundEntities()) {
        calculating.push_back(std::make_unique<TLookupCalculation>(e));
        // Only entities whose lookups are off at this point are switched on and noted, so those
        // already showing them stay as they are afterwards.
        if (e->getLCount() > 0 && !e->ShowLookups() && e->QLookup->masterSource()) {
            e->setShowLookups(true);
            following << e;
        }
    }
    // The result is held so that the lookups are off again before returning; the calculations in
    // calculating end only at the return.
    const bool prepared = report()->prepare();
    for (TDataEntity *e : following)
        e->setShowLookups(false);
    return prepared;
}

bool TFRBaseReport::Mostrar()
{
    if (!prepareReport()) {
        tellNotPrepared();
        return false;
    }
    showPrepared();
    exec();
    return true;
}

bool TFRBaseReport::Imprimir(const QString &Pages, int Copies)
{
    if (!prepareReport()) {
        tellNotPrepared();
        return false;
    }
    // The page count is read from the preview, so the prepared report goes there before the range
    // is parsed. A range that selects no page answers false without a message.
    showPrepared();
    const QList<int> pages = report::parsePageRange(Pages, preview()->pageCount());
    if (pages.isEmpty())
        return false;
    return printPrepared(pages, Copies);
}

void TFRBaseReport::tellNotPrepared()
{
    // The log keeps the cause for whoever looks later; the user who asked for the report is told
    // at once that it did not come out, and why.
    showError(QStringLiteral("No se pudo preparar el informe.\n%1").arg(report()->lastError()));
}

void TFRBaseReport::showError(const QString &message)
{
    MessageDlg(message, mtError, mbOK);
}

// Whether A is B or derives from it, compared by class name and not by the address of the
// meta-object. The walk stops before QObject, so asking for QObject itself answers false, as does
// a null on either side.
bool es(const QMetaObject *A, const QMetaObject *B)
{
    if (!B)
        return false;
    for (const QMetaObject *m = A; m && m != &QObject::staticMetaObject; m = m->superClass())
        if (qstrcmp(m->className(), B->className()) == 0)
            return true;
    return false;
}

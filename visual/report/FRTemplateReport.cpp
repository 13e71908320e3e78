/*
 * Binds a designed template to live entities whenever the report begins a document. SetEntity
 * records the starting entity; the binding itself happens in ReporteBeginDoc, reached through the
 * report's onBeginDoc hook, which walks the pages and hands their bands to FillBandTemplate. That
 * method asks FindEntity for an entity whose class fits the band's name, points a dataset wrapper
 * at its data and rewrites the expressions on the page. The entities found gather in FBound, and
 * boundEntities reports them together with the starting one.
 */
#include "visual/report/FRTemplateReport.h"

#include "entity/DataEntity.h"
#include "entity/EntityLookup.h"
#include "entity/RelatedDataEntity.h"
#include "platform/data/Dataset.h"
#include "platform/report/DatasetWrapper.h"
#include "platform/report/Report.h"

using namespace tolvana;
using report::BandType;
using report::ObjectKind;
using report::ReportObject;
using report::ReportPage;

TOLVANA_REPORT_CLASS(TFRTemplateReport)

TFRTemplateReport::TFRTemplateReport(QWidget *Owner) : TFRBaseReport(Owner)
{
    setObjectName(QStringLiteral("FRTemplateReport"));
    setWindowTitle(QStringLiteral("FRTemplateReport"));
    // Installed here but copied into FDesign when the first document starts, so a descendant that
    // sets its own template in its constructor gets that one kept as the design.
    report()->setReportTemplate(templateReportTemplate());
    report()->onBeginDoc = [this] { ReporteBeginDoc(); };
}

report::ReportTemplate TFRTemplateReport::templateReportTemplate()
{
    report::ReportTemplate t = baseTemplate();
    auto &objects = t.pages[0].objects;
    // Gives size() for a name that is not found: insert takes that as an append, but indexing with
    // it, as for Memo1, relies on the base template having the object.
    const auto indexOf = [&](const QString &name) {
        for (qsizetype i = 0; i < objects.size(); ++i)
            if (objects[i].name == name)
                return i;
        return objects.size();
    };
    objects[indexOf(QStringLiteral("Memo1"))].rect.moveLeft(288);
    // After the header's title, before its rule.
    objects.insert(
        indexOf(QStringLiteral("Line1")),
        report::makeRich(QStringLiteral("RichCabecera"), QRectF(460, 32, 256, 34), QString()));
    ReportObject master =
        report::makeBand(QStringLiteral("MasterData1"), BandType::MasterData, 100, 40);
    master.datasetName = QStringLiteral("Conjunto de datos virtual");
    // Taken once, before both inserts, so the resulting order is MasterData1, Memo5, Footer.
    const qsizetype footer = indexOf(QStringLiteral("Footer"));
    objects.insert(footer, master);
    objects.insert(footer + 1, report::makeMemo(QStringLiteral("Memo5"), QRectF(8, 110, 200, 16),
                                                QStringLiteral("[\"Campo\"]")));
    return t;
}

void TFRTemplateReport::SetEntity(TDataEntity *Entity)
{
    if (!Entity)
        return;
    // A dataset name starting with '[' marks the band as unbound, so FillBandTemplate picks or
    // creates a wrapper for the new entity's class. The first binding skips this and keeps the
    // dataset names of the design.
    if (FEntity)
        for (ReportPage &page : report()->reportTemplate().pages)
            for (ReportObject &o : page.objects)
                if (o.isBand())
                    o.datasetName = QStringLiteral("[None]");
    FEntity = Entity;
}

TDataEntity *TFRTemplateReport::GetEntity() const
{
    return FEntity;
}

bool TFRTemplateReport::NameMatches(const QString &Clase, const QString &Name)
{
    // The underscore lets several bands share a class: for class Cliente, the names Cliente and
    // Cliente_2 match, while Clientes does not.
    return Name == Clase || Name.startsWith(Clase + u'_');
}

QString TFRTemplateReport::CabeceraPersonalizada()
{
    return {};
}

void TFRTemplateReport::ReporteBeginDoc()
{
    if (!FEntity)
        return;
    // The copy must be made before any band is filled, because FillBandTemplate overwrites the
    // texts in place and the class names it searches for would be gone.
    if (!FDesign)
        FDesign = report()->reportTemplate();
    else if (FRewrittenFor != FEntity) {
        // Texts rewritten to another instance's names go back to the design, so they are
        // rewritten to this one's.
        for (int p = 0; p < report()->reportTemplate().pages.size(); ++p) {
            auto &objects = report()->reportTemplate().pages[p].objects;
            const auto &design = FDesign->pages.value(p).objects;
            for (ReportObject &o : objects)
                for (const ReportObject &d : design)
                    if (!o.isBand() && d.name == o.name)
                        o.lines = d.lines;
        }
    }
    FRewrittenFor = FEntity;
    FBound.clear();
    report()->setVariable(QStringLiteral("Titulo"), FEntity->nombre());
    auto &pages = report()->reportTemplate().pages;
    for (int p = 0; p < pages.size(); ++p) {
        // FillBandTemplate receives a bare index, so the page it refers to travels in this field;
        // fillingPage reads it.
        FFillingPage = p;
        for (int i = 0; i < pages[p].objects.size(); ++i) {
            if (!pages[p].objects[i].isBand())
                continue;
            FillBandTemplate(i);
            if (!pages[p].objects[i].visible)
                pages[p].objects[i].datasetName = QStringLiteral("[None]");
        }
    }
    FFillingPage = 0;
    ReportObject *header = report()->page().find(QStringLiteral("RichCabecera"));
    if (header && header->kind == ObjectKind::Rich) {
        const QString packed = CabeceraPersonalizada();
        if (!packed.isEmpty()) {
            QByteArray rtf = unpackCustomHeader(packed);
            // The zero bytes after the document are no part of it.
            while (rtf.endsWith('\0'))
                rtf.chop(1);
            header->richData = rtf;
            header->lines.clear();
        }
    }
}

ReportPage &TFRTemplateReport::fillingPage()
{
    auto &pages = report()->reportTemplate().pages;
    // An index out of range falls back to the first page, so the template needs at least one.
    return pages[FFillingPage >= 0 && FFillingPage < pages.size() ? FFillingPage : 0];
}

void TFRTemplateReport::FillBandTemplate(int Band)
{
    auto &objects = fillingPage().objects;
    if (Band < 0 || Band >= objects.size())
        return;
    ReportObject &band = objects[Band];
    if (!band.visible || band.name == u"Header" || band.name == u"Footer")
        return;
    TDataEntity *e = FindEntity(FEntity, band.name, nullptr, true, nullptr);
    if (e) {
        // Wrappers are looked up by entity class, so unbound bands of the same class share one. A
        // band that already names a real dataset keeps the name and has the wrapper's source
        // switched.
        if (band.datasetName.startsWith(u'[')) {
            auto *wrapper = findChild<report::DatasetWrapper *>(e->clase());
            // A template without a wrapper of that name gets one.
            if (!wrapper)
                wrapper = new report::DatasetWrapper(e->clase(), this);
            wrapper->setDataSource(e->Source);
            band.datasetName = wrapper->name();
        } else if (auto *wrapper = report()->findWrapper(band.datasetName))
            wrapper->setDataSource(e->Source);

        const QString clase = QStringLiteral("[") + e->clase() + u'.';
        const QString dataset =
            e->Source->dataset() ? e->Source->dataset()->objectName() : QStringLiteral("Query");
        for (ReportObject &o : objects) {
            if (o.isBand())
                continue;
            // With class Cliente, object name Cliente1 and dataset Ventas, [Cliente.Query.Total]
            // becomes [Cliente1.Query.Total] and then [Cliente1.Ventas.Total]. The whole page is
            // scanned, not just the objects lying in this band.
            QString text = o.text();
            if (!text.contains(clase, Qt::CaseSensitive))
                continue;
            text.replace(clase, QStringLiteral("[") + e->objectName() + u'.', Qt::CaseInsensitive);
            if (dataset != u"Query")
                text.replace(QStringLiteral(".Query."), u'.' + dataset + u'.', Qt::CaseInsensitive);
            o.setText(text);
        }
        if (!FBound.contains(e))
            FBound << e;
    }
    // Without an entity a data band is hidden, and ReporteBeginDoc then clears its dataset name;
    // other kinds of band stay visible.
    objects[Band].visible = e || !objects[Band].isDataBand();
}

// Searches depth first: the entity itself, its parent, its children, then its lookups, stopping at
// the first match. From is the neighbour the search came from and is not stepped back into; a null
// From marks the outermost call, which resets FVisiting. Overrides that recurse must pass a
// non-null From to keep that set.
TDataEntity *TFRTemplateReport::FindEntity(TDataEntity *Entity, const QString &Name,
                                           TDataEntity *From, bool WithChildren,
                                           TDataEntity *Exclude)
{
    if (!Entity || Name.isEmpty())
        return nullptr;
    if (!From) // a search starts
        FVisiting.clear();
    if (NameMatches(Entity->clase(), Name))
        return Entity;
    // An entity met again on this search (a pooled child of several parents) is not searched
    // twice, so the search ends.
    if (FVisiting.contains(Entity))
        return nullptr;
    FVisiting.insert(Entity);
    TDataEntity *found = nullptr;
    if (safeIs(Entity, "TRelatedDataEntity")) {
        auto *related = static_cast<TRelatedDataEntity *>(Entity);
        TRelatedDataEntity *parent = related->ParentEntity();
        // The parent may search its own children, which is how siblings of the starting entity are
        // reached; passing Entity keeps the branch just left from being entered again.
        if (parent && parent != From)
            found = FindEntity(parent, Name, Entity, true, Entity);
        if (!found && WithChildren)
            for (int i = 0; i < related->GetChildCount(etMain) && !found; ++i) {
                TRelatedDataEntity *child = related->GetChild(etMain, i);
                if (child && child != From && child != Exclude)
                    found = FindEntity(child, Name, Entity, true, nullptr);
            }
    }
    // Lookups are followed from the starting entity alone, and without their children, so a
    // lookup's own lookups are not reached.
    if (!found && !From)
        for (int i = 0; i < Entity->getLCount() && !found; ++i)
            if (TDataEntity *lookup = Entity->getLData(i)->getEntity(lmChild))
                found = FindEntity(lookup, Name, Entity, false, nullptr);
    return found;
}

QList<TDataEntity *> TFRTemplateReport::boundEntities() const
{
    QList<TDataEntity *> out;
    if (FEntity)
        out << FEntity;
    // An entity destroyed since it was bound reads as null here and is left out.
    for (const auto &e : FBound)
        if (e && !out.contains(e.data()))
            out << e.data();
    return out;
}

void TFRTemplateReport::showEvent(QShowEvent *event)
{
    if (FEntity)
        setWindowTitle(QStringLiteral("Presentación preliminar - %1").arg(FEntity->nombre()));
    TFRBaseReport::showEvent(event);
}

QString packCustomHeader(const QByteArray &Rtf)
{
    // The extra unit guarantees the terminator: 4 bytes give 3 units, the last one zero, and 5
    // bytes also give 3, the last holding the fifth byte and a zero high byte.
    QString out(Rtf.size() / 2 + 1, QChar(0));
    for (qsizetype k = 0; k < out.size(); ++k) {
        const quint8 low = 2 * k < Rtf.size() ? quint8(Rtf[2 * k]) : 0;
        const quint8 high = 2 * k + 1 < Rtf.size() ? quint8(Rtf[2 * k + 1]) : 0;
        out[k] = QChar(quint16(low | (high << 8)));
    }
    return out;
}

QByteArray unpackCustomHeader(const QString &Value)
{
    // The padding zeros are returned too, so 5 packed bytes come back as 6; ReporteBeginDoc trims
    // them before loading the document.
    QByteArray out(Value.size() * 2, '\0');
    for (qsizetype k = 0; k < Value.size(); ++k) {
        out[2 * k] = char(Value[k].unicode() & 0xff);
        out[2 * k + 1] = char(Value[k].unicode() >> 8);
    }
    return out;
}

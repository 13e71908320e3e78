/*
 * Lays out and feeds a printed timetable with a master band for the service and a detail band for
 * its slots. The constructor reworks the template inherited from the base class, and SetEntity
 * prepares the entity's child and lookup data before the base class gets it. During printing, the
 * master wrapper's hooks call PrestacionRecord to refresh both for the current service.
 */
#include "modules/prestaciones/RHorarios.h"

#include "modkit/DCPEntity.h"
#include "platform/data/Dataset.h"
#include "platform/report/DatasetWrapper.h"
#include "platform/report/Report.h"
#include "platform/sys/Error.h"

using namespace tolvana;
using report::BandType;

TOLVANA_REPORT_CLASS(TRHorarios)

TRHorarios::TRHorarios(QWidget *Owner) : TFRTemplateReport(Owner)
{
    setObjectName(QStringLiteral("RHorarios"));
    setWindowTitle(QStringLiteral("Horarios"));
    // These names are the prefixes in the memo texts below, such as [Prestacion.Query.nombre];
    // rename both together.
    Prestacion = new report::DatasetWrapper(QStringLiteral("Prestacion"), this);
    HorarioPrestacion = new report::DatasetWrapper(QStringLiteral("HorarioPrestacion"), this);
    Prestacion->onFirst = [this](report::DatasetWrapper &) { PrestacionRecord(); };
    Prestacion->onNext = [this](report::DatasetWrapper &) { PrestacionRecord(); };

    report::ReportTemplate t = templateReportTemplate();
    t.title = QStringLiteral("Prestaciones - Tolvana");
    auto &objects = t.pages[0].objects;
    // The inherited band and memo make way for the ones below. Memo5 is a name used again, so
    // keeping the old one would leave two objects sharing it.
    objects.removeIf([](const report::ReportObject &o) {
        return o.name == u"MasterData1" || o.name == u"Memo5";
    });
    qsizetype at = 0;
    // New objects go in front of the footer; if there is none, at ends at the list's size and they
    // are appended.
    while (at < objects.size() && objects[at].name != u"Footer")
        ++at;
    // Each insertion moves at on by one, so objects keep the order of the calls: with the footer
    // at 6, the first band lands at 6 and its memo at 7. The object just added is therefore at -
    // 1.
    const auto band = [&](const QString &Name, BandType Type, double Top, double Height) {
        report::ReportObject b = report::makeBand(Name, Type, Top, Height);
        b.datasetName = QStringLiteral("[None]");
        objects.insert(at++, b);
    };
    const auto memo = [&](const QString &Name, const QRectF &Rect, const QString &Text, bool Bold) {
        report::ReportObject m = report::makeMemo(Name, Rect, Text);
        if (Bold)
            m.font.setBold(true);
        objects.insert(at++, m);
    };
    // The band spans 100 to 144, enough for the memos at 104 to 122 and 124 to 140.
    band(QStringLiteral("Prestacion"), BandType::MasterData, 100, 44);
    // Every service prints, also one without slots yet.
    objects[at - 1].flags |= report::BandPrintIfDetailEmpty;
    memo(QStringLiteral("Memo5"), QRectF(20, 104, 400, 18),
         QStringLiteral("[Prestacion.Query.nombre]"), true);
    memo(QStringLiteral("Memo6"), QRectF(40, 124, 500, 16),
         QStringLiteral("$ [Prestacion.Query.Precio] - [Prestacion.QLookup.NombreInstructor]"),
         false);
    band(QStringLiteral("HorarioPrestacion"), BandType::DetailData, 160, 18);
    memo(QStringLiteral("Memo7"), QRectF(60, 161, 120, 16),
         QStringLiteral("[HorarioPrestacion.Query.Dia]:"), false);
    memo(QStringLiteral("Memo8"), QRectF(190, 161, 200, 16),
         QStringLiteral("[HorarioPrestacion.Query.HoraInicio] a [HorarioPrestacion.Query.HoraFin]"),
         false);
    report()->setReportTemplate(t);
}

void TRHorarios::SetEntity(TDataEntity *Entity)
{
    // Null is ignored and not passed on to the base class.
    if (!Entity)
        return;
    if (!Entity->inherits("TEntidadPrestacion"))
        throw sys::Error(QStringLiteral("Clase equivocada"));
    // The slots are the service's child; the instructor's name is in its lookup data.
    if (Entity->inherits("TValidatedDataEntity")) {
        TDataEntity *horarios = getChildEntityWithLookups(
            static_cast<TValidatedDataEntity *>(Entity), QStringLiteral("HorarioPrestacion"));
        if (horarios && !horarios->Active())
            horarios->Open();
    }
    // Memo6 reads the instructor's name from QLookup, so lookups are turned on before the base
    // class takes the entity.
    Entity->setShowLookups(true);
    TFRTemplateReport::SetEntity(Entity);
}

void TRHorarios::PrestacionRecord()
{
    data::Dataset *horarios = HorarioPrestacion->dataset();
    // Closing and reopening fetches the rows again; a dataset that is not active is left closed.
    if (horarios && horarios->isActive()) {
        horarios->close();
        horarios->open();
    }
    TDataEntity *entity = GetEntity();
    if (entity && entity->QLookup->isActive()) {
        entity->QLookup->close();
        entity->QLookup->open();
    }
}

/*
 * Keeps a registry of report classes per entity class and creates the report window to use for an
 * entity. addClass and removeClass maintain it, and getReport reads it, settling between several
 * reports by the requested use, then by the preselection from setDefault, then by asking the user.
 * An entity with one report has it in Ultimo alone and an empty Reportes; from two on, Reportes
 * lists them in order of registration and Ultimo repeats the highest version. Code that reads the
 * registry has to handle both forms.
 */
#include "visual/report/ReportBroker.h"

#include "entity/DataEntityClass.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/SelReportForm.h"

#include <QApplication>

TReportClass::~TReportClass() = default;

TDEReportBroker::TDEReportBroker() = default;

TDEReportBroker::~TDEReportBroker() = default;

TDEReportBroker::TReportRecord TDEReportBroker::record(TDEReportClass AClass)
{
    // Versions are stored and compared as versionTenths returns them, so adding and removing must
    // both build their records here.
    return TReportRecord{AClass, AClass->Nombre(),
                         TDataEntityClass::versionTenths(AClass->Version())};
}

TDEReportBroker::TReportData *TDEReportBroker::find(const QString &Entity)
{
    // The pointer returned goes into FClases and is good until an entry is added or removed.
    for (TReportData &d : FClases)
        if (d.Entidad == Entity)
            return &d;
    return nullptr;
}

const TDEReportBroker::TReportData *TDEReportBroker::find(const QString &Entity) const
{
    return const_cast<TDEReportBroker *>(this)->find(Entity);
}

void TDEReportBroker::addClass(TDEReportClass AClass)
{
    if (!AClass)
        return;
    const TReportRecord r = record(AClass);
    TReportData *d = find(AClass->ClaseEntidad());
    if (!d) {
        FClases.append(TReportData{AClass->ClaseEntidad(), r, {}, {}});
        return;
    }
    if (d->Reportes.isEmpty()) {
        // The same report registered again replaces the stored one if its version is higher; an
        // equal or lower version is ignored.
        if (d->Ultimo.Nombre == r.Nombre) {
            if (r.Version > d->Ultimo.Version)
                d->Ultimo = r;
            return;
        }
        // A second name starts the list. With A at version 10 and B at 12, Reportes becomes A, B
        // and Ultimo becomes B; at equal versions A would stay.
        d->Reportes = {d->Ultimo, r};
        if (r.Version > d->Ultimo.Version)
            d->Ultimo = r;
        return;
    }
    for (TReportRecord &item : d->Reportes)
        if (item.Clase->Nombre() == r.Nombre) {
            if (r.Version <= item.Version)
                return;
            // The item keeps its text.
            item.Clase = r.Clase;
            item.Version = r.Version;
            if (r.Version > d->Ultimo.Version)
                d->Ultimo = r;
            return;
        }
    d->Reportes.append(r);
    if (r.Version > d->Ultimo.Version)
        d->Ultimo = r;
}

void TDEReportBroker::removeClass(TDEReportClass AClass)
{
    if (!AClass)
        return;
    const TReportRecord r = record(AClass);
    TReportData *d = find(AClass->ClaseEntidad());
    if (!d)
        return;
    if (d->Reportes.isEmpty()) {
        // Both name and version must match, so removing an older class leaves the newer one that
        // replaced it registered. The entity's entry goes along with its single report.
        if (d->Ultimo.Nombre == r.Nombre && d->Ultimo.Version == r.Version)
            FClases.removeAt(d - FClases.data());
        return;
    }
    for (qsizetype i = 0; i < d->Reportes.size(); ++i) {
        if (d->Reportes[i].Clase->Nombre() != r.Nombre)
            continue;
        if (d->Reportes[i].Version != r.Version)
            return;
        const TDEReportClass removed = d->Reportes.takeAt(i).Clase;
        // No role may keep the class that went: the newest is the highest version left (the
        // first registered among equals), a preselection of it is dropped, and a single report
        // left needs no list.
        if (d->PreSel.Clase == removed)
            d->PreSel = {};
        d->Ultimo = d->Reportes.first();
        for (const TReportRecord &item : d->Reportes)
            if (item.Version > d->Ultimo.Version)
                d->Ultimo = item;
        // Returns to the single form: removing B from A, B leaves A in Ultimo and the list empty.
        if (d->Reportes.size() == 1)
            d->Reportes.clear();
        return;
    }
}

TFRBaseReport *TDEReportBroker::getReport(const QString &Entity, TReportUse Use)
{
    if (const TReportData *d = find(Entity)) {
        // Windows are created without an owner. With several reports, ruOlder gives the first one
        // registered, whatever its version.
        if (d->Reportes.isEmpty() || Use == ruNewest)
            return d->Ultimo.Clase->Create(nullptr);
        if (Use == ruOlder)
            return d->Reportes.first().Clase->Create(nullptr);
        if (d->PreSel.Clase)
            return d->PreSel.Clase->Create(nullptr);
        TReportNames names;
        for (const TReportRecord &item : d->Reportes)
            names.append({item.Nombre, item.Clase});
        return ElegirInforme(names);
    }
    // An entity without registered reports gets the generic listing if FPrintAllways is set,
    // otherwise null, which callers must expect.
    return FPrintAllways ? new TFRBaseReport(nullptr) : nullptr;
}

void TDEReportBroker::setDefault(const QString &Entity, const QString &ReportName)
{
    TReportData *d = find(Entity);
    if (!d)
        return;
    // The newest report is tried first, by exact name; the list is then searched ignoring case. A
    // name found in neither clears the preselection, so getReport goes back to asking.
    if (d->Ultimo.Nombre == ReportName) {
        d->PreSel = d->Ultimo;
        return;
    }
    d->PreSel = {};
    for (const TReportRecord &item : d->Reportes)
        if (item.Nombre.compare(ReportName, Qt::CaseInsensitive) == 0) {
            d->PreSel = item;
            return;
        }
}

int TDEReportBroker::reportCount(const QString &Entity) const
{
    const TReportData *d = find(Entity);
    return !d ? 0 : d->Reportes.isEmpty() ? 1 : int(d->Reportes.size());
}

void TDEReportBroker::reportNames(const QString &Entity, TReportNames *Names) const
{
    if (!Names)
        return;
    Names->clear();
    const TReportData *d = find(Entity);
    if (!d)
        return;
    // In the single form the report comes from Ultimo and the loop below adds nothing.
    if (d->Reportes.isEmpty())
        Names->append({d->Ultimo.Nombre, d->Ultimo.Clase});
    for (const TReportRecord &item : d->Reportes)
        Names->append({item.Nombre, item.Clase});
}

QStringList TDEReportBroker::reportNames(const QString &Entity) const
{
    TReportNames names;
    reportNames(Entity, &names);
    QStringList out;
    for (const auto &n : names)
        out << n.first;
    return out;
}

TFRBaseReport *TDEReportBroker::ElegirInforme(const TReportNames &Names)
{
    // An installed FChooser takes the place of the dialog; if it returns null, no report is
    // created.
    if (FChooser) {
        const TDEReportClass chosen = FChooser(Names);
        return chosen ? chosen->Create(nullptr) : nullptr;
    }
    TSelReportForm form(QApplication::activeWindow());
    return form.Seleccionar(Names);
}

int TDEReportBroker::GetCCount() const
{
    int count = 0;
    for (const TReportData &d : FClases)
        count += d.Reportes.isEmpty() ? 1 : int(d.Reportes.size());
    return count;
}

TDEReportClass TDEReportBroker::GetClass(int Index) const
{
    if (Index < 0)
        return nullptr;
    // Index runs through the entities' reports as one sequence, matching GetCCount. With entities
    // holding 1 and 3 reports, index 2 passes the first entity, becomes 1 and picks the second
    // report of the other.
    for (const TReportData &d : FClases) {
        const int n = d.Reportes.isEmpty() ? 1 : int(d.Reportes.size());
        if (Index < n)
            return d.Reportes.isEmpty() ? d.Ultimo.Clase : d.Reportes[Index].Clase;
        Index -= n;
    }
    return nullptr;
}

int TDEReportBroker::GetECount() const
{
    return int(FClases.size());
}

QString TDEReportBroker::GetREntity(int Index) const
{
    return Index >= 0 && Index < FClases.size() ? FClases[Index].Entidad : QString();
}

TDEReportClass TDEReportBroker::preselected(const QString &Entity) const
{
    const TReportData *d = find(Entity);
    return d ? d->PreSel.Clase : nullptr;
}

namespace {
TDEReportBroker *g_current = nullptr;
}

TDEReportBroker *ReportBroker()
{
    if (!g_current) {
        // The library's own, made on first use and kept for the process's life.
        static TDEReportBroker *own = new TDEReportBroker;
        g_current = own;
    }
    return g_current;
}

void SetReportBroker(TDEReportBroker *Broker)
{
    // Ownership stays with the caller, who must replace the broker here before destroying it.
    // After null, the next ReportBroker call goes back to the library's own, with its
    // registrations intact.
    g_current = Broker;
}

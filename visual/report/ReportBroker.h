#pragma once

#include "visual/report/ReportClass.h"
#include "visual/tarsine_global.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TFRBaseReport;

enum TReportUse { ruSelect, ruOlder, ruNewest };

// Report names with their classes, in order (the objects of the names' list).
using TReportNames = QList<QPair<QString, TDEReportClass>>;

// The report classes the modules registered, filed by entity name, one class per report name (the
// highest version); it creates the report an entity window asks for.
//
// Entries hold copies of a class's name, report name and version beside the class reference, and
// removing a class takes every reference to it out of its entry (the newest, the preselected one
// and the list of names), so nothing points into a class that was taken away.
class TARSINE_EXPORT TDEReportBroker
{
public:
    TDEReportBroker();
    virtual ~TDEReportBroker();
    TDEReportBroker(const TDEReportBroker &) = delete;
    TDEReportBroker &operator=(const TDEReportBroker &) = delete;

    void addClass(TDEReportClass AClass);
    void removeClass(TDEReportClass AClass);
    // A new report for the entity, owned by the caller; none when the user cancelled the choice,
    // or when the entity has no report and AllwaysPrint is off.
    TFRBaseReport *getReport(const QString &Entity, TReportUse Use);
    void setDefault(const QString &Entity, const QString &ReportName);
    int reportCount(const QString &Entity) const;
    void reportNames(const QString &Entity, TReportNames *Names) const;
    QStringList reportNames(const QString &Entity) const;
    // The chooser over the names; a new report of the chosen class, or none.
    virtual TFRBaseReport *ElegirInforme(const TReportNames &Names);

    int GetCCount() const;
    int ClassCount() const { return GetCCount(); }
    TDEReportClass GetClass(int Index) const;
    int GetECount() const;
    int EntityCount() const { return GetECount(); }
    QString GetREntity(int Index) const;
    // The class preselected for the entity by setDefault; none when there is none.
    TDEReportClass preselected(const QString &Entity) const;

    bool AllwaysPrint() const { return FPrintAllways; }
    void setAllwaysPrint(bool Value) { FPrintAllways = Value; }

    // Replaces the chooser (tests answer it without a window): given the names, answers the
    // chosen class or none.
    using Chooser = std::function<TDEReportClass(const TReportNames &Names)>;
    void setChooser(Chooser Value) { FChooser = std::move(Value); }

private:
    struct TReportRecord
    {
        TDEReportClass Clase = nullptr;
        QString Nombre;
        int Version = 0; // in tenths
    };
    struct TReportData
    {
        QString Entidad;
        TReportRecord Ultimo;
        TReportRecord PreSel;          // Clase none: no preselection
        QList<TReportRecord> Reportes; // two or more names, else empty
    };

    TReportData *find(const QString &Entity);
    const TReportData *find(const QString &Entity) const;
    static TReportRecord record(TDEReportClass AClass);

    QList<TReportData> FClases;
    bool FPrintAllways = true;
    Chooser FChooser;
};

// The process-wide broker: the library's own from its start, until the program swaps in another.
TARSINE_EXPORT TDEReportBroker *ReportBroker();
TARSINE_EXPORT void SetReportBroker(TDEReportBroker *Broker);

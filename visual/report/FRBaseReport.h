#pragma once

#include "entity/DataEntity.h"
#include "platform/report/DatasetWrapper.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/ReportTemplate.h"
#include "visual/report/ReportClass.h"
#include "visual/tarsine_global.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

class TFRBaseReport;

// The names SetUpElements gives: field names, and child entities to list under each record.
using TReportElements = QList<QPair<QString, TDataEntity *>>;

// A band the report window generated for an entity (the generic listing): it names its band in
// the window's template, and holds the entity, the dataset wrapper over the entity's data and the
// view being filled.
class TARSINE_EXPORT TDEBandView : public QObject
{
    Q_OBJECT
public:
    explicit TDEBandView(TFRBaseReport *Owner);
    ~TDEBandView() override;

    TDataEntity *DataEntity() const { return FEntity; }
    virtual void SetEntity(TDataEntity *Entity);
    // The band in the window's template (page 0).
    tolvana::report::ReportObject *band() const;
    tolvana::report::ReportObject *currentView() const;
    void setCurrentView(const QString &Name) { FCurrentView = Name; }
    // A band that continues another's records: their entity, without a dataset of its own.
    void continueEntity(TDataEntity *Entity) { FEntity = Entity; }
    // The views generated into the band; they go with it.
    QStringList &views() { return FViews; }
    tolvana::report::DatasetWrapper *dataSet() const { return FDataSet; }

private:
    TFRBaseReport *FOwner;
    QPointer<TDataEntity> FEntity;
    QPointer<tolvana::report::DatasetWrapper> FDataSet;
    QString FCurrentView;
    QStringList FViews;
};

// The base of the program's report windows: the report ("Reporte") with its template, its own
// preview, and the binding to an entity. Given an entity, a plain one lays out a generic listing of
// it: one band per entity and, per record, the values of its fields.
class TARSINE_EXPORT TFRBaseReport : public tolvana::report::PreviewWindow
{
    Q_OBJECT
public:
    explicit TFRBaseReport(QWidget *Owner = nullptr);
    static TDEReportClass classRef();
    // This instance's class, through its descriptor.
    virtual TDEReportClass reportClass() const { return classRef(); }
    ~TFRBaseReport() override;

    static QString ClaseEntidad() { return QStringLiteral("DataEntity"); }
    static double Version() { return 1.0; }
    static QString Nombre() { return QStringLiteral("Informe genérico"); }

    tolvana::report::Report *Reporte() const { return report(); }

    virtual TDEBandView *NewDEBand(double Top);
    virtual void SetEntity(TDataEntity *Entity);
    virtual TDataEntity *GetEntity() const;
    TDataEntity *DataEntity() const { return GetEntity(); }
    virtual void SetUpElements(TDataEntity *Entity, TReportElements &Names);
    virtual void SetUpBand(TDEBandView *Band);
    virtual TDEBandView *SetUpElement(TDEBandView *Band, tolvana::data::Field *Field);

    // Prepares and shows the report modally; false when it could not be prepared (nothing is
    // shown, the user is told why, and the cause is in the error log).
    virtual bool Mostrar();
    // Prepares and prints those pages ("": all; "1,3-5") and copies, without preview.
    virtual bool Imprimir(const QString &Pages, int Copies);

    int Cuantos() const { return FCount; }
    void setCuantos(int Value);

    // The generated bands, in order.
    const QList<TDEBandView *> &deBands() const { return FDEBands; }
    // Prepares the report for the bound entities (their lookup descriptions computed meanwhile).
    bool prepareReport();

protected:
    // The template of the plain report window, with the page header and footer of every report.
    static tolvana::report::ReportTemplate baseTemplate();
    // The dataset an expression "[Component.Dataset.Field]" names, among the entities the report
    // is bound to and their lookups.
    virtual tolvana::data::Dataset *findDataset(const QString &Component, const QString &Dataset);
    // The entities expressions may name.
    virtual QList<TDataEntity *> boundEntities() const;
    void showError(const QString &message) override;

private:
    void tellNotPrepared();
    friend class TDEBandView;
    QString newName(const char *Prefix);
    // Appends a view to page 0, growing the band until it holds it.
    void addView(TDEBandView *Band, const tolvana::report::ReportObject &View);

    QList<TDEBandView *> FDEBands;
    int FCount = 0;
    int FNames = 0;
};

// Whether class A, or one of its ancestors below QObject, has the class name of B: class
// membership by name, which holds across modules.
TARSINE_EXPORT bool es(const QMetaObject *A, const QMetaObject *B);

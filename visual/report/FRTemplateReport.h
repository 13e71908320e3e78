#pragma once

#include "visual/report/FRBaseReport.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSet>
#include <optional>

// The base of the designed reports of the modules. Their templates name bands after entity
// classes (`Clase`, or `Clase` + "_" + anything) and fields as [Clase.Query.Field]; when the
// report starts a document each band is bound to the entity of that name around the one given
// (its parents, their children, its lookups), the expressions are rewritten to the running
// entities' names, data bands that found no entity are hidden, and the custom header is loaded
// into "RichCabecera".
class TARSINE_EXPORT TFRTemplateReport : public TFRBaseReport
{
    Q_OBJECT
    TOLVANA_REPORT(TFRTemplateReport)
public:
    explicit TFRTemplateReport(QWidget *Owner = nullptr);

    void SetEntity(TDataEntity *Entity) override;
    TDataEntity *GetEntity() const override;

    // Binds one band of the page being filled (by its index in that page's objects).
    virtual void FillBandTemplate(int Band);
    virtual TDataEntity *FindEntity(TDataEntity *Entity, const QString &Name, TDataEntity *From,
                                    bool WithChildren, TDataEntity *Exclude);
    // The custom header to load, packed as the preference store keeps it; empty: none.
    virtual QString CabeceraPersonalizada();
    // The report starts a document.
    virtual void ReporteBeginDoc();

    static bool NameMatches(const QString &Clase, const QString &Name);

protected:
    // The page whose bands are being bound: each page's in turn as a document starts.
    tolvana::report::ReportPage &fillingPage();
    // The template every designed report starts from; descendants replace it with theirs.
    static tolvana::report::ReportTemplate templateReportTemplate();
    QList<TDataEntity *> boundEntities() const override;
    void showEvent(QShowEvent *event) override;

private:
    QPointer<TDataEntity> FEntity;
    // The template as designed, and the entity whose names its texts were last rewritten to: a
    // report bound to another instance starts again from the design.
    std::optional<tolvana::report::ReportTemplate> FDesign;
    QPointer<TDataEntity> FRewrittenFor;
    int FFillingPage = 0;
    QList<QPointer<TDataEntity>> FBound;
    QSet<TDataEntity *> FVisiting;
};

// The custom header as the preference store keeps it: the RTF bytes two to a UTF-16 unit, low
// byte first, ending in one or two zero bytes.
TARSINE_EXPORT QString packCustomHeader(const QByteArray &Rtf);
TARSINE_EXPORT QByteArray unpackCustomHeader(const QString &Value);

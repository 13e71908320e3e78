/*
 * Replaces the template set up by the base constructor with a default-constructed one carrying
 * just a title, so the window starts blank.
 */
#include "visual/report/FRDummyReport.h"

#include "platform/report/Report.h"

TOLVANA_REPORT_CLASS(TFRDummyReport)

TFRDummyReport::TFRDummyReport(QWidget *Owner) : TFRBaseReport(Owner)
{
    setObjectName(QStringLiteral("FRDummyReport"));
    setWindowTitle(QStringLiteral("Presentación Preliminar"));
    tolvana::report::ReportTemplate empty;
    empty.title = QStringLiteral("Presentación Preliminar");
    report()->setReportTemplate(empty);
}

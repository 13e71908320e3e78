#pragma once

#include "visual/report/FRBaseReport.h"

// The program's viewer of saved prepared reports: a report window with an empty report of its
// own and no entity, from whose preview a saved report is opened.
class TARSINE_EXPORT TFRDummyReport : public TFRBaseReport
{
    Q_OBJECT
    TOLVANA_REPORT(TFRDummyReport)
public:
    explicit TFRDummyReport(QWidget *Owner = nullptr);
};

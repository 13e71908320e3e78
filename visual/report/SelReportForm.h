#pragma once

#include "visual/report/ReportBroker.h"
#include "visual/tarsine_global.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;

// The chooser among an entity's reports.
class TARSINE_EXPORT TSelReportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelReportForm(QWidget *Owner = nullptr);

    // Lists the names, the first chosen; shown modally. OK gives a new report of the chosen
    // class (owned by the caller), anything else none.
    TFRBaseReport *Seleccionar(const TReportNames &Names);
    // The set-up Seleccionar shows: the names listed and the height for them.
    void setNames(const TReportNames &Names);
    // The class of the name chosen now.
    TDEReportClass chosenClass() const;

    QGroupBox *RadioGroup1;
    QButtonGroup *Buttons;
    QWidget *Panel1;
    QPushButton *Button1;
    QPushButton *Button2;
    QWidget *Panel2;

private:
    TReportNames FNames;
};

#pragma once

#include "modules/personas/Cents.h"

#include <QDateTime>
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;

// The debtors list's options: amount limits, the order and its direction, and the earliest last
// movement.
class TFormOpcionesDeudores : public QDialog
{
    Q_OBJECT
public:
    explicit TFormOpcionesDeudores(QWidget *parent = nullptr);

    // The limits in cents; 0 (or no number) is no limit.
    personas::Cents Minimo() const;
    personas::Cents Maximo() const;
    // The list's field order, in brackets when from greater to smaller.
    QString Ordenamiento() const;
    // The earliest last movement, invalid when not asked for.
    QDateTime Desde() const;

    QLineEdit *Edit1, *Edit2;
    QButtonGroup *RadioGroup1, *RadioGroup2;
    QCheckBox *CheckBox1;
    QDateEdit *DateTimePicker1;
};

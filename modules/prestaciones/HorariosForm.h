#pragma once

#include "visual/window/DEBaseForm.h"

class TDEDateTimeFrame;
class TDERadioGroupFrame;

// The schedules window of one service: the day as a group of radio buttons, the start and the
// end as times of day.
class THorariosForm : public TDEBaseForm
{
    Q_OBJECT
public:
    explicit THorariosForm(QWidget *parent = nullptr);
    ~THorariosForm() override;
    static QString ClaseEntidad() { return QStringLiteral("HorarioPrestacion"); }
    QString claseEntidad() const override { return ClaseEntidad(); }

    TDERadioGroupFrame *DERadioGroupFrame1;
    TDEDateTimeFrame *DEDateTimeFrame1; // inicio
    TDEDateTimeFrame *DEDateTimeFrame2; // fin
};

#pragma once

#include "visual/window/DEBaseForm.h"

class TDEGrid;

// The services window: a frame per field and, below them, the service's weekly timetable; a
// double click on the timetable opens the schedules window of the service.
class TPrestacionForm : public TDEBaseForm
{
    Q_OBJECT
public:
    explicit TPrestacionForm(QWidget *parent = nullptr);
    // Unbinds while the window is still whole: its handlers must not outlive it.
    ~TPrestacionForm() override;
    static QString ClaseEntidad() { return QStringLiteral("Prestacion"); }
    QString claseEntidad() const override { return ClaseEntidad(); }

    void SetDataEntity(TDataEntity *Entity) override;

    TDEGrid *DEGrid2;

private:
    void DEGrid2DblClick();
};

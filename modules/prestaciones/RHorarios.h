#pragma once

#include "visual/report/FRTemplateReport.h"

namespace tolvana::report {
class DatasetWrapper;
}

// The timetable: every service with its price and instructor, and under it its weekly slots.
class TRHorarios : public TFRTemplateReport
{
    Q_OBJECT
    TOLVANA_REPORT(TRHorarios)
public:
    explicit TRHorarios(QWidget *Owner = nullptr);
    static QString ClaseEntidad() { return QStringLiteral("Prestacion"); }
    static QString Nombre() { return QStringLiteral("Horarios"); }

    // Refuses any entity but a services entity with "Clase equivocada".
    void SetEntity(TDataEntity *Entity) override;

    tolvana::report::DatasetWrapper *Prestacion;
    tolvana::report::DatasetWrapper *HorarioPrestacion;

private:
    // The slots and the instructor's name follow the service being printed.
    void PrestacionRecord();
};

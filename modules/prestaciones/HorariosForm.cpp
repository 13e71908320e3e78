/*
 * Builds the window that edits a service's timetable lines: a radio group bound to diasemana, two
 * time editors bound to inicio and fin, and a grid listing the lines. The binding is by field
 * name, so these names must match the entity's fields.
 */
#include "modules/prestaciones/HorariosForm.h"

#include "entity/DEGrid.h"
#include "frames/DEFrames.h"

#include <QVBoxLayout>

namespace {

TDEDateTimeFrame *timeFrame(QWidget *Parent, const char *Name, const char *Field)
{
    auto *frame = new TDEDateTimeFrame(Parent);
    frame->setObjectName(QLatin1String(Name));
    frame->SetDataField(0, QLatin1String(Field));
    frame->DBDTPFecha->hide();
    // The time alone, where the date would be.
    frame->DBDTPHora->setGeometry(frame->DBDTPFecha->geometry().adjusted(0, 0, -30, 0));
    frame->SetTimeFormat(QStringLiteral("HH:mm"));
    return frame;
}

} // namespace

THorariosForm::THorariosForm(QWidget *parent) : TDEBaseForm(parent)
{
    setObjectName(QStringLiteral("HorariosForm"));
    setWindowTitle(QStringLiteral("Horarios Prestación"));
    // The cast is unchecked: ControlPanel must already have a QVBoxLayout when this constructor
    // runs.
    auto *layout = static_cast<QVBoxLayout *>(ControlPanel->layout());
    DERadioGroupFrame1 = new TDERadioGroupFrame(ControlPanel);
    DERadioGroupFrame1->setObjectName(QStringLiteral("DERadioGroupFrame1"));
    DERadioGroupFrame1->DBRadioGroup1->setItems(
        {"Domingo", "Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado"});
    // Values pair with the captions by position: "Domingo" stores 1 and "Sábado" stores 7, so both
    // lists must keep the same order and length.
    DERadioGroupFrame1->DBRadioGroup1->setValues({"1", "2", "3", "4", "5", "6", "7"});
    DERadioGroupFrame1->SetDataField(0, QStringLiteral("diasemana"));
    DERadioGroupFrame1->setMinimumHeight(200);
    DEDateTimeFrame1 = timeFrame(ControlPanel, "DEDateTimeFrame1", "inicio");
    DEDateTimeFrame2 = timeFrame(ControlPanel, "DEDateTimeFrame2", "fin");
    // Inserting from position 0 puts the day, start and end, in that order, above whatever the
    // layout already holds.
    int at = 0;
    for (QWidget *w :
         {static_cast<QWidget *>(DERadioGroupFrame1), static_cast<QWidget *>(DEDateTimeFrame1),
          static_cast<QWidget *>(DEDateTimeFrame2)})
        layout->insertWidget(at++, w);
    DEGrid1->setColumns({{QStringLiteral("Dia"), QStringLiteral("Día"), 80},
                         {QStringLiteral("HoraInicio"), QStringLiteral("Inicio"), 60},
                         {QStringLiteral("HoraFin"), QStringLiteral("Finalización"), 60}});
}

THorariosForm::~THorariosForm()
{
    dispose();
}

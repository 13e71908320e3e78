/*
 * Builds a services window that adds a timetable grid below the inherited field frames and binds
 * it to the schedules child of whatever entity the window holds. The constructor makes the grid,
 * SetDataEntity rebinds it once the base class has taken the entity, and the destructor unbinds it
 * before the rest is disposed of.
 */
#include "modules/prestaciones/PrestacionForm.h"

#include "entity/DEGrid.h"
#include "modkit/DCPEntity.h"
#include "platform/ui/Action.h"

#include <QVBoxLayout>

TPrestacionForm::TPrestacionForm(QWidget *parent) : TDEBaseForm(parent)
{
    setObjectName(QStringLiteral("PrestacionForm"));
    setWindowTitle(QStringLiteral("Prestaciones"));
    DEGrid2 = new TDEGrid(ControlPanel);
    DEGrid2->setObjectName(QStringLiteral("DEGrid2"));
    DEGrid2->setToolTip(QStringLiteral("Registros que cumplen los criterios de búsqueda"));
    DEGrid2->setColumns({{QStringLiteral("Dia"), QStringLiteral("Día")},
                         {QStringLiteral("HoraInicio"), QStringLiteral("Inicio")},
                         {QStringLiteral("HoraFin"), QStringLiteral("Finalización")}});
    DEGrid2->setMinimumHeight(120);
    // Below the field frames, whatever their tags.
    DEGrid2->setProperty("Tag", 10000);
    static_cast<QVBoxLayout *>(ControlPanel->layout())->addWidget(DEGrid2);
    connect(DEGrid2, &QAbstractItemView::doubleClicked, this, [this] { DEGrid2DblClick(); });
}

TPrestacionForm::~TPrestacionForm()
{
    DEGrid2->SetDataEntity(nullptr);
    dispose();
}

void TPrestacionForm::SetDataEntity(TDataEntity *Entity)
{
    TDEBaseForm::SetDataEntity(Entity);
    TDataEntity *horarios = nullptr;
    // Through the shared base: the entity may come from another module's copy of the class.
    if (Entity && Entity->inherits("TValidatedDataEntity"))
        horarios = getChildEntityWithLookups(static_cast<TValidatedDataEntity *>(Entity),
                                             QStringLiteral("HorarioPrestacion"));
    // The grid needs an open child to show rows. With a null entity, or one of another base class,
    // horarios stays null and the grid is unbound.
    if (horarios && !horarios->Active())
        horarios->Open();
    DEGrid2->SetDataEntity(horarios);
}

void TPrestacionForm::DEGrid2DblClick()
{
    // Without an action for the schedules child, the double click does nothing.
    if (tolvana::ui::Action *action = getChildFormAction(QStringLiteral("HorarioPrestacion")))
        action->execute();
}

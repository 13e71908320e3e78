#include "modules/usuarios/FMovimientoCuentaUsuario.h"

#include "platform/ui/DataControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TFMovimientoCuentaUsuario::TFMovimientoCuentaUsuario(QWidget *parent) : TFMovimientoCuenta(parent)
{
    setObjectName(QStringLiteral("FMovimientoCuentaUsuario"));
    // The caption is the component's name, so the window shows the entity's own.
    setWindowTitle(objectName());
    Panel4 = new QWidget(ControlPanel);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *row = new QHBoxLayout(Panel4);
    row->setContentsMargins(0, 0, 0, 0);
    Label4 = new QLabel(QStringLiteral("Registró:"), Panel4);
    Label4->setObjectName(QStringLiteral("Label4"));
    DBText2 = new tolvana::ui::DataLabel(Panel4);
    DBText2->setObjectName(QStringLiteral("DBText2"));
    DBText2->setFieldName(QStringLiteral("NombreUsuario"));
    row->addWidget(Label4);
    row->addWidget(DBText2, 1);
    // Below the amounts: the editing panel lays its controls out in the order of its children.
    auto *layout = static_cast<QVBoxLayout *>(ControlPanel->layout());
    layout->addWidget(Panel4);
    if (QWidget *fecha = ControlPanel->findChild<QWidget *>(QStringLiteral("FrameFecha"),
                                                            Qt::FindDirectChildrenOnly)) {
        Panel4->stackUnder(fecha);
        layout->insertWidget(layout->indexOf(fecha), Panel4);
    }
}

void TFMovimientoCuentaUsuario::SetDataEntity(TDataEntity *Entity)
{
    TFMovimientoCuenta::SetDataEntity(Entity);
    DBText2->setDataSource(DataEntity() ? DataEntity()->LookupSource : nullptr);
}

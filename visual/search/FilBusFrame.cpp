#include "visual/search/FilBusFrame.h"

#include "visual/search/DESearch.h"

#include <QHBoxLayout>
#include <QLabel>

TFilBusFrame::TFilBusFrame(QWidget *parent) : QFrame(parent)
{
    StaticText1 = new QLabel(QStringLiteral("Filtrar/Buscar:"), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(StaticText1);
    layout->addStretch();
}

// Direct and nested children alike, in child order: frames hold their control one level down.
static void collect(QObject *parent, QList<IDESearch *> &out)
{
    for (QObject *child : parent->children()) {
        if (auto *search = qobject_cast<IDESearch *>(child))
            out.append(search);
        else
            collect(child, out);
    }
}

void TFilBusFrame::SetControlsPanel(QWidget *Panel)
{
    FControlsPanel = Panel;
    FSearchCtrls.clear();
    if (Panel)
        collect(Panel, FSearchCtrls);
}

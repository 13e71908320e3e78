/*
 * Builds a modal dialog of radio buttons from report names paired with classes, and turns the
 * button left checked into a new report. Seleccionar drives it: setNames fills the group, exec
 * waits for the answer, and chosenClass maps the checked button back to its class. The link
 * between the two is the button id, which equals the position in FNames, so the list and the
 * buttons must be replaced together.
 */
#include "visual/report/SelReportForm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TSelReportForm::TSelReportForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("SelReportForm"));
    setWindowTitle(QStringLiteral("Elija el informe a utilizar"));
    resize(313, 93);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The height follows the number of names, as set below.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(4);
    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // Built with the group box as parent, so it becomes the layout that setNames fetches through
    // layout().
    new QVBoxLayout(RadioGroup1);
    Buttons = new QButtonGroup(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(107);
    auto *buttons = new QVBoxLayout(Panel1);
    Button1 = new QPushButton(QStringLiteral("&Aceptar"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Cancelar"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    layout->addWidget(Panel2);
    layout->addWidget(RadioGroup1, 1);
    layout->addWidget(Panel1);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TSelReportForm::setNames(const TReportNames &Names)
{
    FNames = Names;
    // buttons() hands back a separate list, so taking buttons out of the group does not disturb
    // the loop.
    for (QAbstractButton *b : Buttons->buttons()) {
        Buttons->removeButton(b);
        delete b;
    }
    for (int i = 0; i < Names.size(); ++i) {
        auto *item = new QRadioButton(Names[i].first, RadioGroup1);
        Buttons->addButton(item, i);
        RadioGroup1->layout()->addWidget(item);
    }
    if (!Names.isEmpty())
        Buttons->button(0)->setChecked(true);
    // Twenty pixels a name and forty for the frame (three names: 100), over the minimum height
    // of the window.
    resize(width(), int(Names.size()) * 20 + 40);
}

TDEReportClass TSelReportForm::chosenClass() const
{
    // checkedId() is -1 when nothing is checked, as after an empty list, and the range test then
    // yields no class.
    const int chosen = Buttons->checkedId();
    return chosen >= 0 && chosen < FNames.size() ? FNames[chosen].second : nullptr;
}

TFRBaseReport *TSelReportForm::Seleccionar(const TReportNames &Names)
{
    setNames(Names);
    if (exec() != QDialog::Accepted)
        return nullptr;
    const TDEReportClass chosen = chosenClass();
    return chosen ? chosen->Create(nullptr) : nullptr;
}

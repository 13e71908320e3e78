/*
 * Asks for the options of the debtors report and turns the widgets' state into values the caller
 * reads. The constructor builds the controls and connects the buttons to accept and reject; the
 * getters then convert on each call, keeping nothing. Zero, for an amount, and an invalid date
 * stand for no limit, the same convention calcularDeudores uses.
 */
#include "modules/personas/FormOpcionesDeudores.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Empty text passes the validator too, and amount reads it as 0. Twelve digits at most keep the
// later product by 100 far inside 64 bits: 999999999999 becomes 99999999999900.
QLineEdit *amountEdit(QWidget *Parent, const char *Name)
{
    auto *edit = new QLineEdit(QStringLiteral("0"), Parent);
    edit->setObjectName(QLatin1String(Name));
    edit->setMaxLength(12);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QButtonGroup *radioGroup(QWidget *Parent, const QString &Title, const QStringList &Items,
                         QVBoxLayout *Into)
{
    auto *box = new QGroupBox(Title, Parent);
    auto *layout = new QVBoxLayout(box);
    auto *group = new QButtonGroup(box);
    for (int i = 0; i < Items.size(); ++i) {
        auto *button = new QRadioButton(Items[i], box);
        // The id is the item's position, which Ordenamiento tests, so reordering the texts changes
        // the meaning of each choice.
        group->addButton(button, i);
        layout->addWidget(button);
    }
    // Items must not be empty, as button 0 is used without a test.
    group->button(0)->setChecked(true);
    Into->addWidget(box);
    return group;
}

personas::Cents amount(const QLineEdit *Edit)
{
    // Whole units, as typed; no number is no limit.
    bool ok = false;
    const qint64 units = Edit->text().trimmed().toLongLong(&ok);
    // "1500" gives 150000 cents; empty text fails to convert and gives 0.
    return ok && units > 0 ? units * 100 : 0;
}

} // namespace

TFormOpcionesDeudores::TFormOpcionesDeudores(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormOpcionesDeudores"));
    setWindowTitle(QStringLiteral("Opciones Reporte de Deudores"));
    auto *layout = new QVBoxLayout(this);

    auto *montos = new QGroupBox(QStringLiteral("Montos"), this);
    auto *form = new QFormLayout(montos);
    Edit1 = amountEdit(montos, "Edit1");
    Edit2 = amountEdit(montos, "Edit2");
    form->addRow(QStringLiteral("Mayor o igual a"), Edit1);
    form->addRow(QStringLiteral("Menor o igual a"), Edit2);
    layout->addWidget(montos);

    RadioGroup1 = radioGroup(this, QStringLiteral("Ordenamiento"),
                             {QStringLiteral("Saldo - A cobrar - Último movimiento"),
                              QStringLiteral("Último movimiento - Saldo - A cobrar"),
                              QStringLiteral("A cobrar - Saldo - Último movimiento")},
                             layout);
    RadioGroup2 = radioGroup(
        this, QStringLiteral("Dirección"),
        {QStringLiteral("De menor a mayor"), QStringLiteral("De mayor a menor")}, layout);

    auto *ultimo = new QGroupBox(QStringLiteral("Último Movimiento"), this);
    auto *row = new QHBoxLayout(ultimo);
    CheckBox1 = new QCheckBox(QStringLiteral("A partir de"), ultimo);
    DateTimePicker1 = new QDateEdit(ultimo);
    DateTimePicker1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DateTimePicker1->setCalendarPopup(true);
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDateRange(today.addDays(-3650), today);
    DateTimePicker1->setDate(today.addDays(-30));
    row->addWidget(CheckBox1);
    row->addWidget(DateTimePicker1);
    layout->addWidget(ultimo);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *aceptar =
        buttons->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    aceptar->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

personas::Cents TFormOpcionesDeudores::Minimo() const
{
    return amount(Edit1);
}

personas::Cents TFormOpcionesDeudores::Maximo() const
{
    return amount(Edit2);
}

QString TFormOpcionesDeudores::Ordenamiento() const
{
    QString order;
    switch (RadioGroup1->checkedId()) {
    case 1:
        order = QStringLiteral("UltimoMovimiento;Saldo;ACobrar");
        break;
    case 2:
        order = QStringLiteral("ACobrar;Saldo;UltimoMovimiento");
        break;
    // Item 0, and also no checked button, whose id is -1.
    default:
        order = QStringLiteral("Saldo;ACobrar;UltimoMovimiento");
    }
    // Parentheses around the list mark the second direction, from larger to smaller:
    // "(Saldo;ACobrar;UltimoMovimiento)".
    return RadioGroup2->checkedId() == 1 ? QLatin1Char('(') + order + QLatin1Char(')') : order;
}

QDateTime TFormOpcionesDeudores::Desde() const
{
    // The invalid QTime makes it midnight, so the limit falls at the start of the chosen day.
    // Unchecked, the invalid QDateTime sets no date limit.
    return CheckBox1->isChecked() ? QDateTime(DateTimePicker1->date(), QTime()) : QDateTime();
}

/*
 * Reduces a list of reports and a check box to a single string: the chosen report while the box is
 * checked, an empty string otherwise. loadChoice and choice convert between that string and the
 * controls.
 */
#include "shell/config/ConfigInformeFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>

TConfigInformeFrame::TConfigInformeFrame(const QString &Entity, const QString &Caption,
                                         const QStringList &Reports, QWidget *parent)
    : QGroupBox(Caption, parent), FName(Entity)
{
    setObjectName(QStringLiteral("cif") + Entity);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    QStringList sorted = Reports;
    sorted.sort(Qt::CaseInsensitive);
    ComboBox1->addItems(sorted);
    // Filling an empty combo box selects its first item, so the selection is taken back here.
    ComboBox1->setCurrentIndex(-1);
    CheckBox1 = new QCheckBox(QStringLiteral("Utilizar siempre"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(ComboBox1, 1);
    layout->addWidget(CheckBox1);

    // setChecked emits no clicked signal, so loadChoice does not set this off.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool checked) {
        if (!checked)
            ComboBox1->setCurrentIndex(-1);
        else if (ComboBox1->currentIndex() < 0 && ComboBox1->count() > 0)
            ComboBox1->setCurrentIndex(0);
    });
}

void TConfigInformeFrame::loadChoice(const QString &Report)
{
    CheckBox1->setChecked(!Report.isEmpty());
    // An unknown name gives -1, and choice then answers an empty string although the box is
    // checked.
    ComboBox1->setCurrentIndex(Report.isEmpty() ? -1 : ComboBox1->findText(Report));
}

QString TConfigInformeFrame::choice() const
{
    return CheckBox1->isChecked() ? ComboBox1->currentText() : QString();
}

#pragma once

#include <QGroupBox>
#include <QStringList>

class QCheckBox;
class QComboBox;

// The report choice of one entity on the configuration dialog: its reports, and whether one of
// them is always used. Checking "Utilizar siempre" with nothing chosen chooses the first report;
// unchecking it clears the choice.
class TConfigInformeFrame : public QGroupBox
{
    Q_OBJECT

public:
    TConfigInformeFrame(const QString &Entity, const QString &Caption, const QStringList &Reports,
                        QWidget *parent = nullptr);

    QComboBox *ComboBox1;
    QCheckBox *CheckBox1;

    QString entityName() const { return FName; }
    // Checked, and the list on that report, for a non-empty name; no choice for a name the list
    // does not hold.
    void loadChoice(const QString &Report);
    // The report chosen while checked, else "".
    QString choice() const;

private:
    QString FName;
};

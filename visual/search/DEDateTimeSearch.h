#pragma once

#include "visual/search/DESearchControl.h"
#include "visual/tarsine_global.h"

#include <QDateTime>
#include <QWidget>

class QCheckBox;

namespace tolvana::ui {
class DateTimePicker;
}

// A date or a time picker with a check box: the criterion is given only while the box is ticked.
// A date picker yields the whole days of its date as the system's date number (days since
// 30/12/1899), a time picker the fraction of the day. Every change of the value or of the tick
// gives the criterion. Disabled while the dataset edits a record.
//
// A date criterion stands for the whole day, also against a field that holds a time of day: "up
// to" a date ("<=") is asked as "before the next day" and "after" it (">") as "from the next
// day", so the day's own records are all in, or all out.
class TARSINE_EXPORT TDEDateTimeSearch : public TDESearchControl<QWidget>
{
    Q_OBJECT
    Q_INTERFACES(IDESearch)
public:
    enum TDateTimeKind { dtkDate, dtkTime };

    explicit TDEDateTimeSearch(QWidget *parent = nullptr, TDateTimeKind Kind = dtkDate);

    QVariant GetValue() const override;
    QString GetOperation() const override;
    // The date-time goes back to 0 (no criterion).
    void Clear() override;

    TDateTimeKind Kind() const { return FKind; }
    void setKind(TDateTimeKind Value);
    QString Format() const;
    void setFormat(const QString &Value);
    bool ShowCheckbox() const;
    void setShowCheckbox(bool Value);
    bool Checked() const;
    void setChecked(bool Value);
    // A wall-clock value; the system's day 0 (30/12/1899 0:00) is no criterion.
    QDateTime DateTime() const;
    void setDateTime(const QDateTime &Value);
    // Changing the operation gives the criterion anew when the value is 0.
    void setSearchCriteria(const QString &Value) override;

    QCheckBox *checkBox() const { return FCheckBox; }
    tolvana::ui::DateTimePicker *picker() const { return FPicker; }

protected:
    QString defaultOperation() const override { return QStringLiteral(">="); }
    void editingChanged(bool Editing) override { setEnabled(!Editing); }
    virtual void DoSearch();

private:
    void Change();
    // The date-time as the system's date number.
    double serial() const;

    QCheckBox *FCheckBox;
    tolvana::ui::DateTimePicker *FPicker;
    TDateTimeKind FKind;
    double FLastSearch = 0;
};

#pragma once

#include "frames/mobrin_global.h"
#include "platform/ui/DataControl.h"
#include "platform/ui/DateTimePicker.h"

#include <functional>

// A date or a time picker bound to a date-time field. It changes only the part it shows: a date
// picker keeps the field's time of day, a time picker keeps the field's date (an empty field
// counts as day 0, 1899-12-30, at 0:00). A date picker shows `EmptyFormat` for an empty field.
//
// As every data-aware control: a change asks to edit the record and is undone on the spot when
// the record cannot be edited (the field is not marked and nothing is written); the change stays
// pending until the focus leaves; Esc with `Modified` set undoes it and is kept; Del clears the
// field. A time picker set to keep the date (the date-and-time frame sets it while its date picker
// is shown) answers Del by setting the time to 0:00 on the same date. A field of a type the picker
// cannot show (not a date, time or timestamp of the picker's kind) is shown and never written.
class MOBRIN_EXPORT TDBDateTimePicker : public tolvana::ui::DateTimePicker,
                                        public tolvana::ui::DataControl
{
    Q_OBJECT
public:
    explicit TDBDateTimePicker(QWidget *parent = nullptr, Kind kind = Kind::Date);

    QString DataField() const { return fieldName(); }
    void SetDataField(const QString &Name) { setFieldName(Name); }
    tolvana::data::DataSource *DataSource() const { return dataSource(); }
    void SetDataSource(tolvana::data::DataSource *Source) { setDataSource(Source); }
    tolvana::data::Field *Field() const { return field(); }

    QString Format() const { return FFormat; }
    void SetFormat(const QString &Value);
    QString EmptyFormat() const { return emptyFormat(); }
    void SetEmptyFormat(const QString &Value) { setEmptyFormat(Value); }
    void switchKind(Kind Value);

    // The user changed the value since the last Esc (or since the record was last edited).
    bool Modified() const { return isUserModified(); }
    bool deleteKeepsDate() const { return FDeleteKeepsDate; }
    void setDeleteKeepsDate(bool Value) { FDeleteKeepsDate = Value; }

    std::function<void(TDBDateTimePicker *Sender)> OnDataChange;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void readField() override { DataChange(); }
    void writeField(tolvana::data::Field &F) override { DataUpdate(F); }

private:
    void DataChange();
    void DataUpdate(tolvana::data::Field &Field);
    void Change();
    bool fieldFits() const;
    void deleteValue();
    void showReadOnly();

    bool FDeleteKeepsDate = false;
    QString FFormat;
};

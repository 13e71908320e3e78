#pragma once

#include "frames/DBDateTimePicker.h"
#include "frames/DBValueComboBox.h"
#include "frames/DEDBCheckBox.h"
#include "frames/DEFrame.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/DataEdit.h"

// The simple frames: one control each (two pickers for the date-and-time frame), placed as the
// frames are designed (caption 60 pixels wide at the left, control at its designed place). The
// frames whose controls keep their designed widths ask their layout for the room they take.

// A line edit. Its width follows the frame's, up to what the field's display width needs in the
// edit's font; it takes no Tab stop while its field is read-only.
class MOBRIN_EXPORT TDEDBEditFrame : public TDEFrame
{
    Q_OBJECT
public:
    explicit TDEDBEditFrame(QWidget *parent = nullptr);
    tolvana::ui::DataEdit *DBEdit1;

    void SetEntity(TDataEntity *Entity) override;
    void SetDataSource(tolvana::data::DataSource *Source) override;
    void SetDataField(int Index, const QString &Name) override;

protected:
    void FrameResize() override;

private:
    void tabStopRule();
    int FMaxEditWidth = 0;
};

// A memo under its caption. With `OnReturn` assigned a plain Enter goes to the owner and Shift or
// Ctrl with Enter breaks the line.
class MOBRIN_EXPORT TDEDBMemoFrame : public TDEFrame
{
    Q_OBJECT
public:
    explicit TDEDBMemoFrame(QWidget *parent = nullptr);
    tolvana::ui::DataMemo *DBMemo1;

protected:
    void FrameResize() override;
};

// A check box ("True"/"False" unless the form says otherwise), centred in the frame's height.
class MOBRIN_EXPORT TDECheckBoxFrame : public TDEFrame
{
    Q_OBJECT
public:
    explicit TDECheckBoxFrame(QWidget *parent = nullptr);
    TDEDBCheckBox *DBCheckBox1;

protected:
    void FrameResize() override;
};

// A radio group filling the frame right of the caption. Every button's keys pass through the
// frame, also those of buttons made after the frame was built (items set later).
class MOBRIN_EXPORT TDERadioGroupFrame : public TDEFrame
{
    Q_OBJECT
public:
    explicit TDERadioGroupFrame(QWidget *parent = nullptr);
    TDEDBRadioGroup *DBRadioGroup1;

protected:
    void FrameResize() override;

private:
    void SetUpItems();
};

// A combo box holding its text, centred in the frame's height.
class MOBRIN_EXPORT TDEComboBoxFrame : public TDEFrame
{
    Q_OBJECT
public:
    explicit TDEComboBoxFrame(QWidget *parent = nullptr);
    tolvana::ui::DataComboBox *DBComboBox1;

protected:
    bool controlKeyDown(QWidget *Control, QKeyEvent *Key) override;
    void keyPressEvent(QKeyEvent *event) override;
    void FrameResize() override;
};

// A date picker and a time picker over one date-time field; a form may hide either.
class MOBRIN_EXPORT TDEDateTimeFrame : public TDEFrame
{
    Q_OBJECT
public:
    explicit TDEDateTimeFrame(QWidget *parent = nullptr);
    TDBDateTimePicker *DBDTPFecha;
    TDBDateTimePicker *DBDTPHora;

    QString DateFormat() const { return DBDTPFecha->Format(); }
    void SetDateFormat(const QString &Value) { DBDTPFecha->SetFormat(Value); }
    QString TimeFormat() const { return DBDTPHora->Format(); }
    void SetTimeFormat(const QString &Value) { DBDTPHora->SetFormat(Value); }
    QString EmptyFormat() const { return DBDTPFecha->EmptyFormat(); }
    void SetEmptyFormat(const QString &Value) { DBDTPFecha->SetEmptyFormat(Value); }

protected:
    bool controlKeyDown(QWidget *Control, QKeyEvent *Key) override;
};

// A combo box that shows `Items` and stores the entry of `Values` at the same place.
class MOBRIN_EXPORT TDEDBComboValueFrame : public TDEFrame
{
    Q_OBJECT
public:
    explicit TDEDBComboValueFrame(QWidget *parent = nullptr);
    TDBIndirectComboBox *DBIndirectComboBox1;

    QStringList Items() const { return DBIndirectComboBox1->Items(); }
    void SetItems(const QStringList &Value) { DBIndirectComboBox1->SetItems(Value); }
    QStringList Values() const { return DBIndirectComboBox1->Values(); }
    void SetValues(const QStringList &Value) { DBIndirectComboBox1->setValues(Value); }

    // The combo's field only: never one found by name.
    tolvana::data::Field *getField(int Index) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

#pragma once

#include "frames/mobrin_global.h"
#include "platform/ui/DataControl.h"

#include <QComboBox>
#include <QStringList>
#include <functional>

// What the two value combo boxes share: the list shows `Items`, the field holds the entry of
// `Values` at the chosen position. A field text absent from `Values` shows no choice; with no
// choice (or `Values` shorter than the list) the value is empty text. Choosing asks to edit the
// record: while it cannot be edited the choice goes back at once and nothing is marked or written.
// Opening the list, the arrow keys and the wheel ask the same, and are dropped when refused. The
// choice is written when the focus leaves; a refused write keeps the focus here and shows why.
class MOBRIN_EXPORT TValueComboBase : public QComboBox, public tolvana::ui::DataControl
{
    Q_OBJECT
public:
    explicit TValueComboBase(QWidget *parent = nullptr);

    QString DataField() const { return fieldName(); }
    void SetDataField(const QString &Name) { setFieldName(Name); }
    tolvana::data::DataSource *DataSource() const { return dataSource(); }
    void SetDataSource(tolvana::data::DataSource *Source) { setDataSource(Source); }
    tolvana::data::Field *Field() const { return field(); }

    QStringList Items() const;
    void SetItems(const QStringList &Value);
    QStringList Values() const { return FValues; }
    void setValues(const QStringList &Value);
    QString getValue() const;
    void setValue(const QString &Value);

    void showPopup() override;

protected:
    // The field's value or the record changed: the choice follows the field.
    virtual void DataChange();

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void readField() override { DataChange(); }
    void writeField(tolvana::data::Field &F) override;

    // Asks to edit the record for a change of the user's; never while the control is read-only.
    bool askToChange();

    QStringList FValues;
    bool FReadOnly = false;

private:
    void userChose();
};

// The value combo box: `Modified` is set by a choice the record took and cleared by Esc (which
// then puts the field's value back and is kept) and when the record stops being edited.
class MOBRIN_EXPORT TDBValueComboBox : public TValueComboBase
{
    Q_OBJECT
public:
    explicit TDBValueComboBox(QWidget *parent = nullptr);
    bool Modified() const { return isUserModified(); }
    QString Value() const { return getValue(); }
    void SetValue(const QString &V) { setValue(V); }

    std::function<void(TDBValueComboBox *Sender)> OnDataChange;

protected:
    void DataChange() override;
};

// The indirect combo box: the same mapping, with `ReadOnly` and an optional edit part. The edit
// part is read-only while the record is not being edited; text typed into it chooses the entry
// of `Items` it matches. Closing the list while the record is not being edited shows the field's
// value again.
class MOBRIN_EXPORT TDBIndirectComboBox : public TValueComboBase
{
    Q_OBJECT
public:
    explicit TDBIndirectComboBox(QWidget *parent = nullptr);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    QString Value() const { return getValue(); }
    void SetValue(const QString &V) { setValue(V); }

    void hidePopup() override;

protected:
    void DataChange() override;
    void restoreField() override;

private:
    void updateEditPart();
};

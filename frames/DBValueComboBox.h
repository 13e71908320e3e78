#pragma once

#include "frames/mobrin_global.h"
#include "platform/data/DataLink.h"

#include <QComboBox>
#include <QStringList>
#include <functional>

// What the two value combo boxes share: the list shows `Items`, the field holds the entry of
// `Values` at the chosen position. A field text absent from `Values` shows no choice; with no
// choice (or `Values` shorter than the list) the value is empty text. Choosing asks to edit the
// record: while it cannot be edited the choice goes back at once and nothing is marked or written.
// Opening the list, the arrow keys and the wheel ask the same, and are dropped when refused. The
// choice is written when the focus leaves; a refused write keeps the focus here and shows why.
class MOBRIN_EXPORT TValueComboBase : public QComboBox
{
    Q_OBJECT
public:
    explicit TValueComboBase(QWidget *parent = nullptr);
    ~TValueComboBase() override;

    QString DataField() const { return FDataLink->fieldName(); }
    void SetDataField(const QString &Name) { FDataLink->setFieldName(Name); }
    tolvana::data::DataSource *DataSource() const { return FDataLink->dataSource(); }
    void SetDataSource(tolvana::data::DataSource *Source) { FDataLink->setDataSource(Source); }
    tolvana::data::Field *Field() const { return FDataLink->field(); }
    tolvana::data::DataLink *DataLink() const { return FDataLink; }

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
    // The user chose an entry that the record took.
    virtual void Changed() {}
    virtual bool EscapePending() const { return FDataLink->isModified(); }
    virtual void Escaped() {}

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // Asks to edit the record for a change of the user's; never while the control is read-only.
    bool AskEdit();

    tolvana::data::DataLink *FDataLink;
    QStringList FValues;
    bool FInternalChange = false;
    bool FReadOnly = false;

private:
    void UserChose();
};

// The value combo box: `Modified` is set by a choice the record took and cleared by Esc (which
// then puts the field's value back and is kept) and when the record stops being edited.
class MOBRIN_EXPORT TDBValueComboBox : public TValueComboBase
{
    Q_OBJECT
public:
    explicit TDBValueComboBox(QWidget *parent = nullptr);
    bool Modified() const { return FModified; }
    QString Value() const { return getValue(); }
    void SetValue(const QString &V) { setValue(V); }

    std::function<void(TDBValueComboBox *Sender)> OnDataChange;

protected:
    void DataChange() override;
    void Changed() override { FModified = true; }
    bool EscapePending() const override { return FModified || TValueComboBase::EscapePending(); }
    void Escaped() override { FModified = false; }

private:
    bool FModified = false;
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
    void Escaped() override;

private:
    void UpdateEditPart();
};

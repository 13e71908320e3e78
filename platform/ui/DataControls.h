#pragma once

#include "platform/platform_global.h"
#include "platform/ui/DataControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace tolvana::ui {

// The data-aware memo, check box, radio group and combo box. Each shows one field through its own
// link (DataControl) and behaves as the data-aware line edit (DataEdit) does; written down once
// here:
//
// - Reading: the control shows the field of the current record and reads it again whenever the
//   record or the field changes; it is empty (nothing checked, nothing selected) while the dataset
//   is closed or the field is missing.
// - Changing: the control changes only while the record is being edited and the field can be
//   written. Any user change (a typed key that alters text, Space or a click on a check box or a
//   radio button, a choice in a list, opening the list, the wheel) first asks the link to edit;
//   with auto-edit off (every entity's source) or a refusing dataset, the change is dropped and
//   the control goes on showing the field. Keys that only move the cursor work as usual.
// - Pending: a change stays in the control, marked on the link as modified, until the focus
//   leaves or the record is posted; then it is written into the field. A value the field refuses
//   keeps the focus in the control with the value as the user left it, and the refusal's message
//   is shown (Abort stays silent).
// - Esc: with a change pending, Esc puts the field's value back and goes no further (no shortcut
//   of the window takes it first); with nothing pending it is left to the owner. Only Esc alone
//   counts (DataControl::escape()).
// - Text controls limit their text to the field's size; a longer text is refused as typed. A
//   character that Windows-1252 cannot carry is refused as typed, pasted or dropped, with a
//   message naming it, and the text stays as it was (Cp1252Input.h).
// - Plain Enter is not the controls' business (the memo breaks lines on it only when its owner
//   does not take it: see the field frames).

// A memo over a text field. Line breaks are stored as CR LF and shown as line breaks; Ctrl+Enter
// and Shift+Enter break the line too.
class TOLVANA_PLATFORM_EXPORT DataMemo : public QPlainTextEdit, public DataControl
{
    Q_OBJECT
public:
    explicit DataMemo(QWidget *parent = nullptr);

    // The text as it goes into the field.
    QString storedText() const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void readField() override;
    void writeField(data::Field &field) override;

private:
    void textEdited();

    QString m_lastAccepted;
};

// A check box over a field: checked when the field's text is one of `valueChecked` (a ";" list,
// compared without regard to case), unchecked otherwise (an empty field too). Checking writes the
// first entry of `valueChecked`, unchecking the first of `valueUnchecked`; a boolean field takes
// true and false. Space and a click toggle it (after asking to edit); Backspace asks to edit.
class TOLVANA_PLATFORM_EXPORT DataCheckBox : public QCheckBox, public DataControl
{
    Q_OBJECT
public:
    explicit DataCheckBox(QWidget *parent = nullptr);

    QString valueChecked() const { return m_checked; }
    void setValueChecked(const QString &value);
    QString valueUnchecked() const { return m_unchecked; }
    void setValueUnchecked(const QString &value);

protected:
    bool event(QEvent *event) override;
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void readField() override;
    void writeField(data::Field &field) override;

private:
    QString m_checked = QStringLiteral("True");
    QString m_unchecked = QStringLiteral("False");
};

// A group of radio buttons over a field, one per entry of `items`; the field holds the entry of
// `values` at the button's position (the item itself where `values` is shorter). A field text
// found in neither leaves every button unchecked.
class TOLVANA_PLATFORM_EXPORT DataRadioGroup : public QGroupBox, public DataControl
{
    Q_OBJECT
public:
    explicit DataRadioGroup(QWidget *parent = nullptr);

    QStringList items() const { return m_items; }
    void setItems(const QStringList &items);
    QStringList values() const { return m_values; }
    void setValues(const QStringList &values);
    QList<QRadioButton *> buttons() const;
    // The checked button's position, -1 for none.
    int itemIndex() const;
    // The value the checked button stands for; empty with none checked.
    QString value() const;

signals:
    // The buttons were made again (the items changed).
    void buttonsChanged();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void readField() override;
    void writeField(data::Field &field) override;

private:
    void check(int index);
    void clicked(int index);
    void showReadOnly();

    QButtonGroup *m_group;
    QStringList m_items;
    QStringList m_values;
};

// An editable combo box over a text field: the field holds the text shown, whether chosen from
// the list or typed.
class TOLVANA_PLATFORM_EXPORT DataComboBox : public QComboBox, public DataControl
{
    Q_OBJECT
public:
    explicit DataComboBox(QWidget *parent = nullptr);

    void showPopup() override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void readField() override;
    void writeField(data::Field &field) override;

private:
    void updateReadOnly();
};

// A text that shows a field and never changes it: the field's display text of the current
// record, nothing while the dataset is closed.
class TOLVANA_PLATFORM_EXPORT DataLabel : public QLabel, public DataControl
{
    Q_OBJECT
public:
    explicit DataLabel(QWidget *parent = nullptr);

protected:
    void readField() override;
    void writeField(data::Field &field) override;
};

// A list over a text field: the entry whose text the field holds is the current one (none when
// no entry has it). Choosing another entry (a click, the arrows, a page key) asks to edit first
// and writes its text.
class TOLVANA_PLATFORM_EXPORT DataListBox : public QListWidget, public DataControl
{
    Q_OBJECT
public:
    explicit DataListBox(QWidget *parent = nullptr);

    QStringList items() const;
    void setItems(const QStringList &items);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void readField() override;
    void writeField(data::Field &field) override;

private:
    void chosen();
};

// A picture kept in a binary field, shown scaled to the control. Ctrl+V pastes a picture from
// the clipboard and Delete removes it, each after asking to edit; the field then holds the
// picture as PNG, or NULL. A stored picture is read within bounds (readPicture): one that is
// damaged or breaks a bound shows no picture.
class TOLVANA_PLATFORM_EXPORT DataImage : public QLabel, public DataControl
{
    Q_OBJECT
public:
    explicit DataImage(QWidget *parent = nullptr);

    QPixmap picture() const { return m_picture; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void readField() override;
    void writeField(data::Field &field) override;

private:
    void showPicture();

    QPixmap m_picture;
};

} // namespace tolvana::ui

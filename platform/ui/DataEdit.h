#pragma once

#include "platform/data/DataLink.h"
#include "platform/platform_global.h"

#include <QLineEdit>

namespace tolvana::ui {

// The data-aware line edit; the other data-aware controls behave the same way.
//
// - It shows one field of the current record: its display text while the edit does not have the
//   focus, its editing text while it has it. It reads the field again whenever the record or the
//   field changes, and stays empty while the dataset is closed.
// - It is read-only whenever the field cannot be changed now: the record is not being edited, or
//   the field is read-only or calculated. A key that would change the text asks the link to edit
//   the record; where the data source has auto-edit off (the default) or the dataset refuses, the
//   key is dropped. Keys that only move or copy work as usual.
// - What the user types stays in the edit, pending, until the focus leaves it or the record is
//   posted; then it is written into the field. A value the field refuses (text that does not
//   convert, a validate handler that throws) keeps the focus in the edit with the text as typed,
//   and its message is shown (Abort stays silent).
// - Esc with a value pending puts the field's value back and goes no further; Esc with nothing
//   pending goes on to the owner (the dialog closes, the owner's cancel runs). A first Esc undoes,
//   a second reaches the owner.
// - Text fields limit the length to the field's size; numbers are aligned right.
// - A character that Windows-1252 cannot carry is refused as it is typed, pasted or dropped, with
//   a message naming it; the text stays as it was (Cp1252Input.h).
class TOLVANA_PLATFORM_EXPORT DataEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DataEdit(QWidget *parent = nullptr);
    ~DataEdit() override;

    data::DataSource *dataSource() const { return m_link->dataSource(); }
    void setDataSource(data::DataSource *source) { m_link->setDataSource(source); }
    QString fieldName() const { return m_link->fieldName(); }
    void setFieldName(const QString &name) { m_link->setFieldName(name); }
    data::Field *field() const { return m_link->field(); }
    data::DataLink *dataLink() const { return m_link; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void readField();
    void updateReadOnly();
    bool askEdit();
    bool changesText(const QKeyEvent *event) const;

    data::DataLink *m_link;
};

// Tells the user why a value or an operation was refused: a warning box over the parent, or
// nothing where the environment variable TOLVANA_SILENT_MESSAGES is set (tests).
TOLVANA_PLATFORM_EXPORT void showDataError(QWidget *parent, const QString &message);

// Runs the function, catching what it throws: a DataError or any other error is shown with
// showDataError, Abort stays silent. Answers whether it completed.
TOLVANA_PLATFORM_EXPORT bool runReportingErrors(QWidget *parent, const std::function<void()> &function);

} // namespace tolvana::ui

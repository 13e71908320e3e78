#include "platform/ui/DataEdit.h"

#include "platform/data/DataError.h"
#include "platform/db/DatabaseError.h"
#include "platform/ui/Cp1252Input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>

namespace tolvana::ui {

namespace {

struct Outcome
{
    bool done = false;
    bool silent = false;
    QString message;
};

Outcome attempt(const std::function<void()> &function)
{
    Outcome out;
    try {
        function();
        out.done = true;
    } catch (const data::Abort &) {
        out.silent = true;
    } catch (const data::DataError &e) {
        out.message = e.message();
    } catch (const db::Error &e) {
        out.message = e.message();
    } catch (const std::exception &e) {
        out.message = QString::fromLocal8Bit(e.what());
    }
    return out;
}

} // namespace

void showDataError(QWidget *parent, const QString &message)
{
    if (qEnvironmentVariableIsSet("TOLVANA_SILENT_MESSAGES"))
        return;
    QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), message);
}

bool runReportingErrors(QWidget *parent, const std::function<void()> &function)
{
    const Outcome out = attempt(function);
    if (!out.done && !out.silent)
        showDataError(parent, out.message);
    return out.done;
}

DataEdit::DataEdit(QWidget *parent)
    : QLineEdit(parent), m_link(new data::DataLink(this))
{
    m_link->setControl(this);
    m_link->onUpdateData = [this](data::Field &field) { field.setText(text()); };
    connect(m_link, &data::DataLink::dataChanged, this, &DataEdit::readField);
    connect(m_link, &data::DataLink::editingChanged, this, &DataEdit::updateReadOnly);
    connect(m_link, &data::DataLink::controlsEnabledChanged, this, &QWidget::setEnabled);
    connect(this, &QLineEdit::textEdited, m_link, [this] { m_link->setModified(); });
    refuseNonCp1252Input(this);
    readField();
}

DataEdit::~DataEdit()
{
    // Before QWidget's destructor, which the link's signals must not reach.
    delete m_link;
}

void DataEdit::readField()
{
    const data::Field *f = m_link->isActive() ? m_link->field() : nullptr;
    QString shown;
    if (f) {
        try {
            shown = hasFocus() ? f->text() : f->displayText();
        } catch (...) {
            // A get-text handler that fails leaves the edit empty rather than stale.
        }
    }
    setMaxLength(f && f->isText() && f->size() > 0 ? f->size() : 32767);
    setAlignment((f && f->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Setting the same text would only move the cursor to the end.
    if (text() != shown)
        setText(shown);
    setModified(false);
    updateReadOnly();
}

void DataEdit::updateReadOnly()
{
    setReadOnly(!m_link->canModify());
}

bool DataEdit::askEdit()
{
    if (m_link->canModify())
        return true;
    bool editing = false;
    runReportingErrors(window(), [&] { editing = m_link->edit(); });
    updateReadOnly();
    return editing;
}

bool DataEdit::changesText(const QKeyEvent *event) const
{
    for (const QKeySequence::StandardKey key :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::Delete, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteCompleteLine})
        if (event->matches(key))
            return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString typed = event->text();
    return !typed.isEmpty() && typed.at(0).isPrint() && !(event->modifiers() & Qt::ControlModifier);
}

bool DataEdit::event(QEvent *event)
{
    // Esc with a value pending is ours: no shortcut of the owner's may take it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && m_link->isModified()) {
            key->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void DataEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        const bool pending = m_link->isModified();
        m_link->reset();
        selectAll();
        if (pending)
            event->accept();
        else
            event->ignore();
        return;
    }
    if (changesText(event) && !askEdit()) {
        event->accept(); // dropped: the record cannot be edited now
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DataEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !askEdit()) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void DataEdit::focusInEvent(QFocusEvent *event)
{
    // Text refused on the way out is still there to be corrected.
    if (!m_link->isModified())
        readField();
    QLineEdit::focusInEvent(event);
}

void DataEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A menu opening or another program's window taking over: the focus comes back here.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (!m_link->isModified()) {
        readField();
        return;
    }
    const Outcome out = attempt([this] { m_link->updateRecord(); });
    if (out.done) {
        readField(); // now as displayed
        return;
    }
    // The focus is still on its way to the next widget: it comes back once it has arrived.
    QPointer<DataEdit> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, out] {
            if (!self)
                return;
            self->setFocus(Qt::OtherFocusReason);
            if (!out.silent)
                showDataError(self->window(), out.message);
        },
        Qt::QueuedConnection);
}

} // namespace tolvana::ui

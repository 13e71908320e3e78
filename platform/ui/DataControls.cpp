#include "platform/ui/DataControls.h"

#include "platform/data/DataError.h"
#include "platform/db/DatabaseError.h"
#include "platform/ui/Cp1252Input.h"
#include "platform/ui/DataEdit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace tolvana::ui {

namespace {

bool changesText(const QKeyEvent *event)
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

// Esc with a change pending belongs to the control: no shortcut of the window may take it.
bool claimEscape(QEvent *event, bool pending)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (isPlainKey(key, Qt::Key_Escape) && pending) {
        key->accept();
        return true;
    }
    return false;
}

// Esc: undoes a pending change and is taken; otherwise left to the owner.
void escape(QKeyEvent *event, data::DataLink *link, bool pending)
{
    link->reset();
    if (pending)
        event->accept();
    else
        event->ignore();
}

QString fieldText(const data::Field *f)
{
    try {
        return f ? f->text() : QString();
    } catch (...) {
        // A get-text handler that fails leaves the control empty rather than stale.
        return QString();
    }
}

} // namespace

bool isPlainKey(const QKeyEvent *event, int key)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Return)
        return mods == Qt::NoModifier && isEnterKey(event);
    return mods == Qt::NoModifier && event->key() == key;
}

bool isEnterKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool askDataEdit(QWidget *control, data::DataLink *link)
{
    if (link->canModify())
        return true;
    bool editing = false;
    runReportingErrors(control->window(), [&] { editing = link->edit(); });
    return editing;
}

bool writeDataOnExit(QWidget *control, data::DataLink *link, QFocusEvent *event)
{
    // A menu or a list opening, or another program's window taking over: the focus comes back.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return !link->isModified();
    if (!link->isModified())
        return true;
    bool silent = false;
    QString message;
    try {
        link->updateRecord();
        return true;
    } catch (const data::Abort &) {
        silent = true;
    } catch (const data::DataError &e) {
        message = e.message();
    } catch (const db::Error &e) {
        message = e.message();
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    }
    // The focus is still on its way to the next widget: it comes back once it has arrived.
    QPointer<QWidget> self(control);
    QMetaObject::invokeMethod(
        control,
        [self, silent, message] {
            if (!self)
                return;
            self->setFocus(Qt::OtherFocusReason);
            if (!silent)
                showDataError(self->window(), message);
        },
        Qt::QueuedConnection);
    return false;
}

// ---- DataMemo

DataMemo::DataMemo(QWidget *parent)
    : QPlainTextEdit(parent), m_link(new data::DataLink(this))
{
    m_link->setControl(this);
    m_link->onUpdateData = [this](data::Field &field) { field.setText(storedText()); };
    connect(m_link, &data::DataLink::dataChanged, this, &DataMemo::readField);
    connect(m_link, &data::DataLink::editingChanged, this, [this] { setReadOnly(!m_link->canModify()); });
    connect(m_link, &data::DataLink::controlsEnabledChanged, this, &QWidget::setEnabled);
    connect(this, &QPlainTextEdit::textChanged, this, &DataMemo::textEdited);
    setTabChangesFocus(true);
    readField();
}

DataMemo::~DataMemo()
{
    delete m_link;
}

QString DataMemo::storedText() const
{
    QString t = toPlainText();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

void DataMemo::readField()
{
    const data::Field *f = m_link->isActive() ? m_link->field() : nullptr;
    QString shown = fieldText(f);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_reading = true;
    if (toPlainText() != shown)
        setPlainText(shown);
    m_reading = false;
    m_lastAccepted = toPlainText();
    setReadOnly(!m_link->canModify());
}

void DataMemo::textEdited()
{
    if (m_reading)
        return;
    const data::Field *f = m_link->field();
    const int limit = f && f->isText() ? f->size() : 0;
    if (limit > 0 && storedText().size() > limit) {
        // Too long for the column: the text goes back to what it was before this change.
        QTextCursor cursor = textCursor();
        const int at = qMin(cursor.position(), int(m_lastAccepted.size()));
        m_reading = true;
        setPlainText(m_lastAccepted);
        m_reading = false;
        cursor = textCursor();
        cursor.setPosition(at);
        setTextCursor(cursor);
        QApplication::beep();
        return;
    }
    m_lastAccepted = toPlainText();
    m_link->setModified();
}

bool DataMemo::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && claimEscape(event, m_link->isModified()))
        return true;
    return QPlainTextEdit::event(event);
}

void DataMemo::keyPressEvent(QKeyEvent *event)
{
    if (isPlainKey(event, Qt::Key_Escape)) {
        escape(event, m_link, m_link->isModified());
        return;
    }
    const bool enter = isEnterKey(event);
    if ((enter || changesText(event)) && !askDataEdit(this, m_link)) {
        event->accept();
        return;
    }
    // A read-only memo drops the key anyway: nothing to say about it.
    if (!isReadOnly() && !acceptsCp1252Input(this, event->text())) {
        event->accept();
        return;
    }
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DataMemo::inputMethodEvent(QInputMethodEvent *event)
{
    const QString committed = event->commitString();
    if (!committed.isEmpty() &&
        (!askDataEdit(this, m_link) || !acceptsCp1252Input(this, committed))) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void DataMemo::insertFromMimeData(const QMimeData *source)
{
    // Paste (keys or menu) and drops alike come this way.
    if (askDataEdit(this, m_link) && acceptsCp1252Input(this, source->text()))
        QPlainTextEdit::insertFromMimeData(source);
}

void DataMemo::focusInEvent(QFocusEvent *event)
{
    if (!m_link->isModified())
        readField();
    QPlainTextEdit::focusInEvent(event);
}

void DataMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (writeDataOnExit(this, m_link, event) && !m_link->isModified())
        readField();
}

// ---- DataCheckBox

DataCheckBox::DataCheckBox(QWidget *parent)
    : QCheckBox(parent), m_link(new data::DataLink(this))
{
    m_link->setControl(this);
    m_link->onUpdateData = [this](data::Field &field) {
        if (field.dataType() == db::FieldType::Boolean)
            field.setValue(isChecked());
        else
            field.setText((isChecked() ? m_checked : m_unchecked).section(QLatin1Char(';'), 0, 0));
    };
    connect(m_link, &data::DataLink::dataChanged, this, &DataCheckBox::readField);
    connect(m_link, &data::DataLink::controlsEnabledChanged, this, &QWidget::setEnabled);
    readField();
}

DataCheckBox::~DataCheckBox()
{
    delete m_link;
}

void DataCheckBox::setValueChecked(const QString &value)
{
    m_checked = value;
    readField();
}

void DataCheckBox::setValueUnchecked(const QString &value)
{
    m_unchecked = value;
    readField();
}

void DataCheckBox::readField()
{
    const data::Field *f = m_link->isActive() ? m_link->field() : nullptr;
    bool on = false;
    if (f && !f->isNull()) {
        if (f->dataType() == db::FieldType::Boolean) {
            on = f->asBoolean();
        } else {
            const QString text = fieldText(f);
            for (const QString &v : m_checked.split(QLatin1Char(';')))
                if (text.compare(v, Qt::CaseInsensitive) == 0)
                    on = true;
        }
    }
    setChecked(on);
}

void DataCheckBox::nextCheckState()
{
    if (!askDataEdit(this, m_link))
        return;
    QCheckBox::nextCheckState();
    m_link->setModified();
    emit userToggled();
}

bool DataCheckBox::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && claimEscape(event, escapePending()))
        return true;
    return QCheckBox::event(event);
}

void DataCheckBox::keyPressEvent(QKeyEvent *event)
{
    if (isPlainKey(event, Qt::Key_Escape)) {
        const bool pending = escapePending();
        escape(event, m_link, pending);
        escaped();
        if (pending)
            event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        askDataEdit(this, m_link);
        event->accept();
        return;
    }
    QCheckBox::keyPressEvent(event);
}

void DataCheckBox::focusOutEvent(QFocusEvent *event)
{
    QCheckBox::focusOutEvent(event);
    writeDataOnExit(this, m_link, event);
}

// ---- DataRadioGroup

DataRadioGroup::DataRadioGroup(QWidget *parent)
    : QGroupBox(parent), m_link(new data::DataLink(this)), m_group(new QButtonGroup(this))
{
    m_link->setControl(this);
    m_link->onUpdateData = [this](data::Field &field) { field.setText(value()); };
    connect(m_link, &data::DataLink::dataChanged, this, &DataRadioGroup::readField);
    connect(m_link, &data::DataLink::controlsEnabledChanged, this, &QWidget::setEnabled);
    connect(m_group, &QButtonGroup::idClicked, this, &DataRadioGroup::clicked);
    new QVBoxLayout(this);
    setFocusPolicy(Qt::NoFocus);
    readField();
}

DataRadioGroup::~DataRadioGroup()
{
    delete m_link;
}

void DataRadioGroup::setItems(const QStringList &items)
{
    for (QAbstractButton *b : m_group->buttons())
        delete b;
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        button->installEventFilter(this);
        m_group->addButton(button, i);
        layout()->addWidget(button);
        button->show(); // at once, not when the layout gets round to it
    }
    readField();
    emit buttonsChanged();
}

void DataRadioGroup::setValues(const QStringList &values)
{
    m_values = values;
    readField();
}

QList<QRadioButton *> DataRadioGroup::buttons() const
{
    QList<QRadioButton *> out;
    for (int i = 0; i < m_items.size(); ++i)
        out << static_cast<QRadioButton *>(m_group->button(i));
    return out;
}

int DataRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

QString DataRadioGroup::value() const
{
    const int i = itemIndex();
    if (i < 0)
        return QString();
    return i < m_values.size() ? m_values.at(i) : m_items.value(i);
}

void DataRadioGroup::check(int index)
{
    // An exclusive group cannot be left with none checked.
    m_group->setExclusive(false);
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(m_group->id(b) == index);
    m_group->setExclusive(true);
}

void DataRadioGroup::readField()
{
    const data::Field *f = m_link->isActive() ? m_link->field() : nullptr;
    int index = -1;
    if (f && !f->isNull()) {
        const QString text = fieldText(f);
        for (int i = 0; i < m_items.size() && index < 0; ++i)
            if ((i < m_values.size() ? m_values.at(i) : m_items.at(i)) == text)
                index = i;
    }
    check(index);
}

void DataRadioGroup::clicked(int index)
{
    Q_UNUSED(index)
    if (!askDataEdit(this, m_link)) {
        readField();
        return;
    }
    m_link->setModified();
    emit userClicked();
}

bool DataRadioGroup::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && claimEscape(event, escapePending()))
        return true;
    return QGroupBox::event(event);
}

bool DataRadioGroup::eventFilter(QObject *watched, QEvent *event)
{
    // The buttons have the focus; the group's own rules apply to their keys.
    if (event->type() == QEvent::ShortcutOverride && claimEscape(event, escapePending()))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isPlainKey(key, Qt::Key_Escape) || key->key() == Qt::Key_Backspace) {
            keyPressEvent(key);
            return key->isAccepted();
        }
    }
    if (event->type() == QEvent::FocusOut)
        writeDataOnExit(static_cast<QWidget *>(watched), m_link, static_cast<QFocusEvent *>(event));
    return QGroupBox::eventFilter(watched, event);
}

void DataRadioGroup::keyPressEvent(QKeyEvent *event)
{
    if (isPlainKey(event, Qt::Key_Escape)) {
        const bool pending = escapePending();
        escape(event, m_link, pending);
        escaped();
        if (pending)
            event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        askDataEdit(this, m_link);
        event->accept();
        return;
    }
    QGroupBox::keyPressEvent(event);
}

void DataRadioGroup::focusOutEvent(QFocusEvent *event)
{
    QGroupBox::focusOutEvent(event);
    writeDataOnExit(this, m_link, event);
}

// ---- DataComboBox

DataComboBox::DataComboBox(QWidget *parent)
    : QComboBox(parent), m_link(new data::DataLink(this))
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    refuseNonCp1252Input(lineEdit());
    m_link->setControl(this);
    m_link->onUpdateData = [this](data::Field &field) { field.setText(currentText()); };
    connect(m_link, &data::DataLink::dataChanged, this, &DataComboBox::readField);
    connect(m_link, &data::DataLink::editingChanged, this, &DataComboBox::updateReadOnly);
    connect(m_link, &data::DataLink::controlsEnabledChanged, this, &QWidget::setEnabled);
    connect(lineEdit(), &QLineEdit::textEdited, m_link, [this] { m_link->setModified(); });
    connect(this, &QComboBox::activated, this, [this] {
        if (m_reading)
            return;
        if (m_link->canModify())
            m_link->setModified();
        else
            readField();
    });
    readField();
}

DataComboBox::~DataComboBox()
{
    delete m_link;
}

void DataComboBox::updateReadOnly()
{
    lineEdit()->setReadOnly(!m_link->canModify());
}

void DataComboBox::readField()
{
    const data::Field *f = m_link->isActive() ? m_link->field() : nullptr;
    const QString shown = fieldText(f);
    m_reading = true;
    setCurrentIndex(findText(shown));
    if (currentText() != shown)
        setEditText(shown);
    m_reading = false;
    lineEdit()->setMaxLength(f && f->isText() && f->size() > 0 ? f->size() : 32767);
    updateReadOnly();
}

void DataComboBox::showPopup()
{
    if (askDataEdit(this, m_link))
        QComboBox::showPopup();
}

bool DataComboBox::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && claimEscape(event, m_link->isModified()))
        return true;
    return QComboBox::event(event);
}

void DataComboBox::keyPressEvent(QKeyEvent *event)
{
    if (isPlainKey(event, Qt::Key_Escape)) {
        escape(event, m_link, m_link->isModified());
        return;
    }
    static const int choosing[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown};
    const bool chooses = std::find(std::begin(choosing), std::end(choosing), event->key()) != std::end(choosing);
    if ((chooses || changesText(event)) && !askDataEdit(this, m_link)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DataComboBox::wheelEvent(QWheelEvent *event)
{
    if (!m_link->canModify()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void DataComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    if (writeDataOnExit(this, m_link, event) && !m_link->isModified())
        readField();
}

} // namespace tolvana::ui

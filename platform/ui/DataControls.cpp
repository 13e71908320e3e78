/*
 * Binds stock Qt widgets to one field each. A value comes in through readField(), run by the link
 * or by showField(), and goes out through writeField() once a pending change is written. In
 * between, the event handlers put keys, clicks and focus changes to the shared base first, and
 * hand them to Qt only where the change may go ahead. Qt signals such as textChanged and
 * currentRowChanged fire for the program's changes as well as the user's, so their slots return at
 * once while the control is reading.
 */
#include "platform/ui/DataControls.h"

#include "platform/ui/Cp1252Input.h"
#include "platform/ui/PictureReader.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace tolvana::ui {

namespace {

// Takes null, so a caller can pass the result of shownField() unchecked.
QString fieldText(const data::Field *f)
{
    try {
        return f ? f->text() : QString();
    } catch (...) {
        // A get-text handler that fails leaves the control empty rather than stale.
        return QString();
    }
}

// The field a control shows now: none while the dataset is closed.
const data::Field *shownField(const DataControl &control)
{
    return control.dataLink()->isActive() ? control.field() : nullptr;
}

} // namespace

// ---- DataMemo

DataMemo::DataMemo(QWidget *parent) : QPlainTextEdit(parent), DataControl(this)
{
    connect(dataLink(), &data::DataLink::editingChanged, this,
            [this] { setReadOnly(!dataLink()->canModify()); });
    connect(this, &QPlainTextEdit::textChanged, this, &DataMemo::textEdited);
    // Tab leaves the memo instead of typing a tab, so it leads to focusOutEvent() and a pending
    // text is written.
    setTabChangesFocus(true);
    // Done by each control's own constructor, since readField() is still pure virtual while the
    // DataControl part is being built.
    showField();
}

QString DataMemo::storedText() const
{
    // Makes the stored text longer than the shown one, by one character for each line break: "a",
    // break, "b" is 3 characters here and 4 in the field.
    QString t = toPlainText();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

void DataMemo::readField()
{
    QString shown = fieldText(shownField(*this));
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // An equal text is not set again, because setPlainText() moves the cursor to the start and
    // empties the undo history.
    if (toPlainText() != shown)
        setPlainText(shown);
    // The point textEdited() goes back to when a change is too long, so it must follow each
    // reading; otherwise a refused key would bring back the text of an earlier record.
    m_lastAccepted = toPlainText();
    setReadOnly(!dataLink()->canModify());
}

void DataMemo::writeField(data::Field &field)
{
    field.setText(storedText());
}

// Runs after the widget has already changed, so a text that is too long has to be undone here and
// cannot be prevented.
void DataMemo::textEdited()
{
    if (isReading())
        return;
    const data::Field *f = field();
    // 0 stands for no limit: no field, a field that is not text, or one without a size.
    const int limit = f && f->isText() ? f->size() : 0;
    // Measures the stored form. With a size of 10, "abcd", a break and "efghi" look like 10
    // characters but make 11 with CR LF, and are refused.
    if (limit > 0 && storedText().size() > limit) {
        // Too long for the column: the text goes back to what it was before this change.
        QTextCursor cursor = textCursor();
        // The cursor may stand beyond the end of the shorter text: at 14 after a paste, with 10
        // characters accepted before, it goes to 10.
        const int at = qMin(cursor.position(), int(m_lastAccepted.size()));
        {
            // setPlainText() emits textChanged again; without the guard this method would be
            // entered once more and the restored text marked as the user's change.
            const Reading reading(*this);
            setPlainText(m_lastAccepted);
        }
        cursor = textCursor();
        cursor.setPosition(at);
        setTextCursor(cursor);
        QApplication::beep();
        return;
    }
    m_lastAccepted = toPlainText();
    changedByUser();
}

bool DataMemo::event(QEvent *event)
{
    if (claimEscape(event))
        return true;
    return QPlainTextEdit::event(event);
}

void DataMemo::keyPressEvent(QKeyEvent *event)
{
    if (escape(event))
        return;
    const bool enter = isEnterKey(event);
    // Asks to edit before the read-only state is looked at below, as a granted edit may change it.
    if (dropsChange(event, enter || changesText(event)))
        return;
    // A read-only memo drops the key anyway: nothing to say about it.
    if (!isReadOnly() && !acceptsCp1252Input(this, event->text())) {
        event->accept();
        return;
    }
    // Ctrl+Enter is put in by hand; the other Enter keys go to Qt. The insertion emits
    // textChanged, so the size limit holds for it too.
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DataMemo::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text counts as a change. While a character is still being composed this is
    // empty, and the event passes without asking to edit.
    const QString committed = event->commitString();
    if (dropsChange(event, !committed.isEmpty()))
        return;
    if (!acceptsCp1252Input(this, committed)) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// The edit is asked for first, so the characters are not looked at once it is refused. What goes
// in still passes through textEdited() and its size limit.
void DataMemo::insertFromMimeData(const QMimeData *source)
{
    // Paste (keys or menu) and drops alike come this way.
    if (askEdit() && acceptsCp1252Input(this, source->text()))
        QPlainTextEdit::insertFromMimeData(source);
}

void DataMemo::focusInEvent(QFocusEvent *event)
{
    // A pending text must survive the focus coming back, for instance after a refused value; only
    // an unmodified memo is read again.
    if (!dataLink()->isModified())
        showField();
    QPlainTextEdit::focusInEvent(event);
}

void DataMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // Reading again is right only when nothing is pending; after a refusal it would wipe the text
    // the user still has to correct.
    if (leave(event))
        showField();
}

// ---- DataCheckBox

DataCheckBox::DataCheckBox(QWidget *parent) : QCheckBox(parent), DataControl(this)
{
    showField();
}

void DataCheckBox::setValueChecked(const QString &value)
{
    m_checked = value;
    showField();
}

void DataCheckBox::setValueUnchecked(const QString &value)
{
    m_unchecked = value;
    showField();
}

void DataCheckBox::readField()
{
    const data::Field *f = shownField(*this);
    bool on = false;
    if (f && !f->isNull()) {
        if (f->dataType() == db::FieldType::Boolean) {
            on = f->asBoolean();
        } else {
            const QString text = fieldText(f);
            // With "Y;J" a field text of "j" checks the box; checking it by hand later writes "Y",
            // the first entry.
            for (const QString &v : m_checked.split(QLatin1Char(';')))
                if (text.compare(v, Qt::CaseInsensitive) == 0)
                    on = true;
        }
    }
    // setChecked() does not go through nextCheckState(), so showing the field neither asks to edit
    // nor marks a change.
    setChecked(on);
}

void DataCheckBox::writeField(data::Field &field)
{
    if (field.dataType() == db::FieldType::Boolean)
        field.setValue(isChecked());
    else
        field.setText((isChecked() ? m_checked : m_unchecked).section(QLatin1Char(';'), 0, 0));
}

// Qt calls this for a click and for Space alike, before the state changes; returning without the
// base call leaves the box as it was.
void DataCheckBox::nextCheckState()
{
    if (!askEdit())
        return;
    QCheckBox::nextCheckState();
    changedByUser();
}

bool DataCheckBox::event(QEvent *event)
{
    if (claimEscape(event))
        return true;
    return QCheckBox::event(event);
}

void DataCheckBox::keyPressEvent(QKeyEvent *event)
{
    if (!buttonKey(event))
        QCheckBox::keyPressEvent(event);
}

void DataCheckBox::focusOutEvent(QFocusEvent *event)
{
    QCheckBox::focusOutEvent(event);
    leave(event);
}

// ---- DataRadioGroup

DataRadioGroup::DataRadioGroup(QWidget *parent)
    : QGroupBox(parent), DataControl(this), m_group(new QButtonGroup(this))
{
    // idClicked comes from clicks and not from setChecked(), so check() can set the buttons
    // without being taken for the user.
    connect(m_group, &QButtonGroup::idClicked, this, &DataRadioGroup::clicked);
    connect(dataLink(), &data::DataLink::stateUpdated, this, &DataRadioGroup::showReadOnly);
    new QVBoxLayout(this);
    // The group takes no focus itself; its buttons do, and eventFilter() applies the group's rules
    // to them.
    setFocusPolicy(Qt::NoFocus);
    showField();
}

void DataRadioGroup::setItems(const QStringList &items)
{
    // Deleting a button also takes it out of the button group and the layout. The loop runs over
    // the copy buttons() returned, so it is not disturbed.
    for (QAbstractButton *b : m_group->buttons())
        delete b;
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        button->installEventFilter(this);
        // The id is the item's position; itemIndex(), value(), buttons() and readField() all rely
        // on that to index the items and values.
        m_group->addButton(button, i);
        layout()->addWidget(button);
        button->show(); // at once, not when the layout gets round to it
    }
    showField();
    // Emitted last, so a receiver finds the new buttons complete and already showing the field.
    emit buttonsChanged();
}

void DataRadioGroup::setValues(const QStringList &values)
{
    m_values = values;
    showField();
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
    // With items "Yes", "No", "Other" and values "Y", "N", position 1 gives "N" and position 2,
    // past the values, gives "Other".
    return i < m_values.size() ? m_values.at(i) : m_items.value(i);
}

void DataRadioGroup::check(int index)
{
    // An exclusive group cannot be left with none checked.
    m_group->setExclusive(false);
    // The ids start at 0, so an index of -1 matches none and clears every button.
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(m_group->id(b) == index);
    m_group->setExclusive(true);
}

void DataRadioGroup::readField()
{
    const data::Field *f = shownField(*this);
    int index = -1;
    if (f && !f->isNull()) {
        const QString text = fieldText(f);
        // Compares with the same value-or-item choice as value(), so what was written finds its
        // button again. The match is exact, case included, and the first of equal entries wins.
        for (int i = 0; i < m_items.size() && index < 0; ++i)
            if ((i < m_values.size() ? m_values.at(i) : m_items.at(i)) == text)
                index = i;
    }
    check(index);
    showReadOnly();
}

void DataRadioGroup::showReadOnly()
{
    // A read-only field's buttons are shown disabled: a click on them would change nothing.
    const data::Field *f = field();
    const bool readOnly = f && f->isReadOnly();
    for (QAbstractButton *b : m_group->buttons())
        b->setEnabled(!readOnly);
}

void DataRadioGroup::writeField(data::Field &field)
{
    field.setText(value());
}

void DataRadioGroup::clicked(int index)
{
    Q_UNUSED(index)
    if (!askEdit()) {
        // The clicked button is already checked by now; reading the field again moves the mark
        // back.
        showField();
        return;
    }
    changedByUser();
}

bool DataRadioGroup::event(QEvent *event)
{
    if (claimEscape(event))
        return true;
    return QGroupBox::event(event);
}

bool DataRadioGroup::eventFilter(QObject *watched, QEvent *event)
{
    // The buttons have the focus; the group's own rules apply to their keys.
    if (claimEscape(event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (buttonKey(key))
            return key->isAccepted();
    }
    // The button that lost the focus is named as the one to get it back on a refusal, since the
    // group cannot take it. The event itself still reaches the button.
    if (event->type() == QEvent::FocusOut)
        leave(static_cast<QFocusEvent *>(event), static_cast<QWidget *>(watched));
    return QGroupBox::eventFilter(watched, event);
}

void DataRadioGroup::keyPressEvent(QKeyEvent *event)
{
    if (!buttonKey(event))
        QGroupBox::keyPressEvent(event);
}

void DataRadioGroup::focusOutEvent(QFocusEvent *event)
{
    QGroupBox::focusOutEvent(event);
    leave(event);
}

// ---- DataComboBox

DataComboBox::DataComboBox(QWidget *parent) : QComboBox(parent), DataControl(this)
{
    setEditable(true);
    // Otherwise Enter would add the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    refuseNonCp1252Input(lineEdit());
    connect(dataLink(), &data::DataLink::editingChanged, this, &DataComboBox::updateReadOnly);
    // textEdited is emitted for typing only, not when readField() sets the text, so it needs no
    // check of the guard.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { changedByUser(); });
    connect(this, &QComboBox::activated, this, [this] {
        if (isReading())
            return;
        // Only checks, without asking: opening the list, the keys and the wheel have their own
        // check before a choice gets this far.
        if (dataLink()->canModify())
            changedByUser();
        else
            showField();
    });
    showField();
}

void DataComboBox::updateReadOnly()
{
    lineEdit()->setReadOnly(!dataLink()->canModify());
}

void DataComboBox::readField()
{
    const data::Field *f = shownField(*this);
    const QString shown = fieldText(f);
    // A text missing from the list gives -1. With "Red" and "Blue" listed and "Green" in the
    // field, no entry is current and the text is then set by hand below.
    setCurrentIndex(findText(shown));
    if (currentText() != shown)
        setEditText(shown);
    // Set at each reading, as the size belongs to the field; 32767 is Qt's default for a line
    // edit.
    lineEdit()->setMaxLength(f && f->isText() && f->size() > 0 ? f->size() : 32767);
    updateReadOnly();
}

void DataComboBox::writeField(data::Field &field)
{
    field.setText(currentText());
}

void DataComboBox::showPopup()
{
    // A refused edit keeps the list closed, so there is nothing to choose from.
    if (askEdit())
        QComboBox::showPopup();
}

bool DataComboBox::event(QEvent *event)
{
    if (claimEscape(event))
        return true;
    return QComboBox::event(event);
}

void DataComboBox::keyPressEvent(QKeyEvent *event)
{
    if (escape(event))
        return;
    if (!dropsChange(event, choosesInList(event) || changesText(event)))
        QComboBox::keyPressEvent(event);
}

void DataComboBox::wheelEvent(QWheelEvent *event)
{
    if (!passesWheel(event))
        QComboBox::wheelEvent(event);
}

void DataComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    if (leave(event))
        showField();
}

// ---- DataLabel

DataLabel::DataLabel(QWidget *parent) : QLabel(parent), DataControl(this)
{
    showField();
}

void DataLabel::readField()
{
    const data::Field *f = shownField(*this);
    QString text;
    try {
        text = f ? f->displayText() : QString();
    } catch (...) {
        // As fieldText(): a failing get-text handler leaves the text empty rather than stale.
    }
    // Set before the sizing below, which measures the new text. A label that its parent's layout
    // manages keeps the size the layout gives it.
    setText(text);
    // Placed by hand, it takes the width its text needs.
    if (QWidget *holder = parentWidget();
        holder && (!holder->layout() || holder->layout()->indexOf(this) < 0))
        adjustSize();
}

void DataLabel::writeField(data::Field &field)
{
    Q_UNUSED(field) // shows the field only
}

// ---- DataListBox

DataListBox::DataListBox(QWidget *parent) : QListWidget(parent), DataControl(this)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::currentRowChanged, this, [this] { chosen(); });
    showField();
}

QStringList DataListBox::items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

void DataListBox::setItems(const QStringList &items)
{
    // Clearing and filling move the current row, which would reach chosen() as a choice. The guard
    // counts, so the one inside showField() does not end this one early.
    Reading reading(*this);
    clear();
    addItems(items);
    showField();
}

void DataListBox::readField()
{
    const data::Field *f = shownField(*this);
    // An empty text selects nothing, even if the list has an empty entry.
    const QString text = f && !f->isNull() ? fieldText(f) : QString();
    int row = -1;
    for (int i = 0; i < count() && !text.isEmpty(); ++i)
        if (item(i)->text() == text) {
            row = i;
            break;
        }
    setCurrentRow(row);
    // Current and selected are separate states in Qt, so without a match the highlight is removed
    // too.
    if (row < 0)
        clearSelection();
}

void DataListBox::writeField(data::Field &field)
{
    QListWidgetItem *current = currentItem();
    field.setText(current ? current->text() : QString());
}

void DataListBox::chosen()
{
    if (isReading())
        return;
    // The keys and clicks that choose asked to edit already; anything else that moved the row
    // while the field cannot be written is put back.
    if (!askEdit()) {
        // The row moves back inside the reading guard, so the signal this causes returns at the
        // top of chosen().
        showField();
        return;
    }
    changedByUser();
}

bool DataListBox::event(QEvent *event)
{
    if (claimEscape(event))
        return true;
    return QListWidget::event(event);
}

void DataListBox::keyPressEvent(QKeyEvent *event)
{
    if (escape(event))
        return;
    if (!dropsChange(event, choosesInList(event)))
        QListWidget::keyPressEvent(event);
}

void DataListBox::mousePressEvent(QMouseEvent *event)
{
    QListWidgetItem *at = itemAt(event->position().toPoint());
    // A press on empty space or on the current entry chooses nothing new and does not ask. For
    // another entry the question comes before Qt moves the row.
    if (at && at != currentItem() && !askEdit()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void DataListBox::wheelEvent(QWheelEvent *event)
{
    // The wheel scrolls the list; it chooses nothing.
    QListWidget::wheelEvent(event);
}

void DataListBox::focusOutEvent(QFocusEvent *event)
{
    QListWidget::focusOutEvent(event);
    leave(event);
}

// ---- DataImage

DataImage::DataImage(QWidget *parent) : QLabel(parent), DataControl(this)
{
    setAlignment(Qt::AlignCenter);
    // A label takes no focus by default; without this neither the keys nor the focus-out that
    // writes the picture would arrive.
    setFocusPolicy(Qt::StrongFocus);
    // An explicit minimum replaces the label's own hint, which follows the pixmap shown; otherwise
    // a layout could enlarge the control but not shrink it again.
    setMinimumSize(16, 16);
    showField();
}

void DataImage::readField()
{
    const data::Field *f = shownField(*this);
    m_picture = QPixmap();
    if (f && !f->isNull())
        m_picture = QPixmap::fromImage(readPicture(f->value().toByteArray(), kLargestPicture));
    showPicture();
}

void DataImage::writeField(data::Field &field)
{
    if (m_picture.isNull()) {
        field.clear();
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saves m_picture at its full size, not the scaled copy on the screen.
    m_picture.save(&buffer, "PNG");
    field.setValue(bytes);
}

void DataImage::showPicture()
{
    // Scales from the kept picture each time, so repeated resizing loses no quality. A 400 by 200
    // picture in a 100 by 100 area is shown at 100 by 50.
    setPixmap(m_picture.isNull() ? QPixmap()
                                 : m_picture.scaled(contentsRect().size(), Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation));
}

bool DataImage::event(QEvent *event)
{
    if (claimEscape(event))
        return true;
    return QLabel::event(event);
}

void DataImage::keyPressEvent(QKeyEvent *event)
{
    if (escape(event))
        return;
    const bool paste = event->matches(QKeySequence::Paste);
    const bool remove = isPlainKey(event, Qt::Key_Delete);
    if (!paste && !remove) {
        QLabel::keyPressEvent(event);
        return;
    }
    // The key is taken even if the clipboard holds no picture or the edit is refused.
    event->accept();
    // Stays null for Delete, which writeField() later turns into a cleared field.
    QPixmap next;
    if (paste) {
        next = QGuiApplication::clipboard()->pixmap();
        if (next.isNull())
            return; // nothing to paste: nothing changes
    }
    // Asked only once there is something to paste, so an empty clipboard does not put the record
    // into edit.
    if (!askEdit())
        return;
    // Assigned after askEdit(), because a reading set off by the edit would replace m_picture.
    m_picture = next;
    showPicture();
    changedByUser();
}

void DataImage::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showPicture();
}

void DataImage::focusOutEvent(QFocusEvent *event)
{
    QLabel::focusOutEvent(event);
    leave(event);
}

} // namespace tolvana::ui

#include "frames/DBValueComboBox.h"

#include "platform/data/Field.h"
#include "platform/ui/DataControls.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

using namespace tolvana;

TValueComboBase::TValueComboBase(QWidget *parent)
    : QComboBox(parent), FDataLink(new data::DataLink(this))
{
    FDataLink->setControl(this);
    FDataLink->onUpdateData = [this](data::Field &f) { f.setText(getValue()); };
    connect(FDataLink, &data::DataLink::dataChanged, this, [this] { DataChange(); });
    connect(FDataLink, &data::DataLink::controlsEnabledChanged, this, &QWidget::setEnabled);
    connect(this, &QComboBox::activated, this, &TValueComboBase::UserChose);
}

TValueComboBase::~TValueComboBase()
{
    delete FDataLink;
}

QStringList TValueComboBase::Items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void TValueComboBase::SetItems(const QStringList &Value)
{
    FInternalChange = true;
    clear();
    addItems(Value);
    FInternalChange = false;
    DataChange();
}

void TValueComboBase::setValues(const QStringList &Value)
{
    FValues = Value;
    DataChange();
}

QString TValueComboBase::getValue() const
{
    const int i = currentIndex();
    return i >= 0 && i < FValues.size() ? FValues.at(i) : QString();
}

void TValueComboBase::setValue(const QString &Value)
{
    const bool before = FInternalChange;
    FInternalChange = true;
    setCurrentIndex(FValues.indexOf(Value));
    FInternalChange = before;
}

void TValueComboBase::DataChange()
{
    const data::Field *f = FDataLink->isActive() ? FDataLink->field() : nullptr;
    QString text;
    if (f) {
        try {
            text = f->text();
        } catch (...) {
            // A get-text handler that fails shows no choice rather than a stale one.
        }
    }
    setValue(f && !f->isNull() ? text : QString());
    if (!f || f->isNull() || !FValues.contains(text))
        setCurrentIndex(-1);
}

void TValueComboBase::UserChose()
{
    if (FInternalChange || !FDataLink->field())
        return;
    if (!AskEdit()) {
        DataChange();
        return;
    }
    FDataLink->setModified();
    Changed();
}

bool TValueComboBase::AskEdit()
{
    return !FReadOnly && ui::askDataEdit(this, FDataLink);
}

void TValueComboBase::showPopup()
{
    if (AskEdit())
        QComboBox::showPopup();
}

bool TValueComboBase::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (ui::isPlainKey(key, Qt::Key_Escape) && EscapePending()) {
            key->accept();
            return true;
        }
    }
    return QComboBox::event(event);
}

void TValueComboBase::keyPressEvent(QKeyEvent *event)
{
    if (ui::isPlainKey(event, Qt::Key_Escape)) {
        const bool pending = EscapePending();
        FDataLink->reset();
        Escaped();
        if (pending)
            event->accept();
        else
            event->ignore();
        return;
    }
    const int key = event->key();
    const bool chooses = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                         key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End ||
                         key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                         (!event->text().isEmpty() && event->text().at(0).isPrint() &&
                          !(event->modifiers() & Qt::ControlModifier));
    if (chooses && !AskEdit()) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TValueComboBase::wheelEvent(QWheelEvent *event)
{
    if (!FDataLink->canModify()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void TValueComboBase::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    ui::writeDataOnExit(this, FDataLink, event);
}

// ---- TDBValueComboBox

TDBValueComboBox::TDBValueComboBox(QWidget *parent)
    : TValueComboBase(parent)
{
    connect(FDataLink, &data::DataLink::editingChanged, this, [this](bool editing) {
        if (!editing)
            FModified = false;
    });
}

void TDBValueComboBox::DataChange()
{
    FInternalChange = true;
    TValueComboBase::DataChange();
    FInternalChange = false;
    update();
    if (OnDataChange)
        OnDataChange(this);
}

// ---- TDBIndirectComboBox

TDBIndirectComboBox::TDBIndirectComboBox(QWidget *parent)
    : TValueComboBase(parent)
{
    connect(FDataLink, &data::DataLink::editingChanged, this, &TDBIndirectComboBox::UpdateEditPart);
}

void TDBIndirectComboBox::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    UpdateEditPart();
}

void TDBIndirectComboBox::UpdateEditPart()
{
    if (QLineEdit *edit = lineEdit())
        edit->setReadOnly(FReadOnly || !FDataLink->canModify());
}

void TDBIndirectComboBox::DataChange()
{
    // An open list is the user's: it is brought up to date when it closes.
    if (view() && view()->isVisible())
        return;
    TValueComboBase::DataChange();
    UpdateEditPart();
}

void TDBIndirectComboBox::hidePopup()
{
    TValueComboBase::hidePopup();
    if (!FDataLink->canModify())
        DataChange();
}

void TDBIndirectComboBox::Escaped()
{
    if (QLineEdit *edit = lineEdit())
        edit->selectAll();
}

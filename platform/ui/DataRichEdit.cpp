/*
 * Ties a rich-text edit to a blob field. readField() loads the stored bytes into the document, and
 * writeField() turns the document back into RTF. Keys, committed input-method text and pastes must
 * first get leave to edit the record. The change itself then arrives through textChanged at
 * contentsEdited(), which marks it pending unless the control is changing the document itself.
 */
#include "platform/ui/DataRichEdit.h"

#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfText.h"
#include "platform/rtf/RtfWriter.h"
#include "platform/text/Cp1252.h"

#include <QKeyEvent>
#include <QMimeData>

namespace tolvana::ui {

namespace {

QByteArray bytesOf(const data::Field *f)
{
    if (!f || f->isNull())
        return QByteArray();
    const QVariant v = f->value();
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    const QString text = v.toString();
    // A text blob was read from Windows-1252 bytes; a value set otherwise may hold more.
    return text::isCp1252(text) ? text::toCp1252(text) : text.toUtf8();
}

} // namespace

DataRichEdit::DataRichEdit(QWidget *parent) : QTextEdit(parent), DataControl(this)
{
    setTabChangesFocus(true);
    connect(dataLink(), &data::DataLink::editingChanged, this, &DataRichEdit::updateReadOnly);
    connect(this, &QTextEdit::textChanged, this, &DataRichEdit::contentsEdited);
    showField();
}

QByteArray DataRichEdit::richText() const
{
    return rtf::writeRtf(*document());
}

// The Reading guard lasts to the end of the call, so a textChanged emitted by the merge finds
// isReading() true and leaves nothing pending.
void DataRichEdit::mergeTypingFormat(const QTextCharFormat &format)
{
    const Reading setting(*this);
    mergeCurrentCharFormat(format);
}

void DataRichEdit::readField()
{
    const data::Field *f = dataLink()->isActive() ? field() : nullptr;
    m_stored = bytesOf(f);
    // Empty bytes, as from a NULL field, count as not plain.
    m_plain = !m_stored.isEmpty() && !rtf::isRtf(m_stored);
    // Reading is no step the user could undo.
    document()->setUndoRedoEnabled(false);
    // Switching undo off has also cleared its stack, so Ctrl+Z cannot bring the previous record's
    // text into this one.
    rtf::readRtf(m_stored, document());
    document()->setUndoRedoEnabled(true);
    document()->setModified(false);
    updateReadOnly();
}

void DataRichEdit::writeField(data::Field &field)
{
    if (document()->isEmpty()) {
        field.clear();
        return;
    }
    const QByteArray bytes = richText(); // ASCII: every other character is escaped
    if (field.dataType() == db::FieldType::BlobBinary)
        field.setValue(bytes);
    else
        field.setValue(QString::fromLatin1(bytes));
}

void DataRichEdit::updateReadOnly()
{
    setReadOnly(!dataLink()->canModify());
}

void DataRichEdit::contentsEdited()
{
    if (!isReading())
        changedByUser();
}

bool DataRichEdit::event(QEvent *event)
{
    if (claimEscape(event))
        return true;
    return QTextEdit::event(event);
}

void DataRichEdit::keyPressEvent(QKeyEvent *event)
{
    if (escape(event))
        return;
    // Enter counts as a change here because it starts a new paragraph.
    if (dropsChange(event, isEnterKey(event) || changesText(event)))
        return;
    QTextEdit::keyPressEvent(event);
}

void DataRichEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // A composition still under way has an empty commit string and passes without asking to edit.
    if (dropsChange(event, !event->commitString().isEmpty()))
        return;
    QTextEdit::inputMethodEvent(event);
}

void DataRichEdit::insertFromMimeData(const QMimeData *source)
{
    // Paste (keys or menu) and drops alike come this way.
    if (askEdit())
        QTextEdit::insertFromMimeData(source);
}

void DataRichEdit::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    leave(event);
}

} // namespace tolvana::ui

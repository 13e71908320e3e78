#pragma once

#include "platform/platform_global.h"
#include "platform/ui/DataControl.h"

#include <QByteArray>
#include <QTextEdit>

namespace tolvana::ui {

// A rich-text editor over a blob field that holds rich text (RTF in Windows-1252 bytes, as
// rtf::readRtf() and rtf::writeRtf() read and write it). It behaves as the other data-aware
// controls do (DataControls.h): it changes only while the record is being edited, keeps a change
// pending until the focus leaves or the record is posted, and gives the first Esc after a change
// to putting the field back.
//
// - Bytes that are not rich text (a plain text some other part of the system stored) are shown
//   as plain text. Whatever the field holds is written back only when the user changed the
//   text: until then the stored bytes stay as they were, also what the reader could not show.
// - A change writes the whole document as rich text; an empty document stores NULL. A binary
//   blob takes the bytes, a text blob the same bytes as text.
// - Any character can be typed: rich text carries those Windows-1252 lacks as \u.
// - Formatting the text goes through beginChange() first, as a typed key does.
class TOLVANA_PLATFORM_EXPORT DataRichEdit : public QTextEdit, public DataControl
{
    Q_OBJECT
public:
    explicit DataRichEdit(QWidget *parent = nullptr);

    // The bytes the field held when it was last read.
    QByteArray storedBytes() const { return m_stored; }
    // Whether those bytes were text that is not rich text.
    bool showsPlainText() const { return m_plain; }
    // The rich text a change would store now.
    QByteArray richText() const;

    // Asks to edit the record before the text or its format changes; answers whether it may.
    bool beginChange() { return askEdit(); }
    // Gives the text typed next this format, as a setting of the editor's and no change of the
    // user's: nothing becomes pending.
    void mergeTypingFormat(const QTextCharFormat &format);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void focusOutEvent(QFocusEvent *event) override;
    void readField() override;
    void writeField(data::Field &field) override;

private:
    void contentsEdited();
    void updateReadOnly();

    QByteArray m_stored;
    bool m_plain = false;
};

} // namespace tolvana::ui

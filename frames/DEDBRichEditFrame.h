#pragma once

#include "frames/DEFrame.h"
#include "frames/RichEditDefaults.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/DataRichEdit.h"

#include <QKeyCombination>

class QComboBox;
class QFontDialog;
class QLineEdit;
class QMenu;
class QToolBar;

namespace tolvana::data {
class DataLink;
}

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A formatted-text (blob) field in a rich-text editor under its caption. While the field is being
// edited and ShowFrameToolbar() holds, a tool bar above the text offers the font, its size, the
// clipboard, bold, italic, underline and the alignment; an empty field starts with DefaultFont()
// while its UseIt holds.
//
// Formatting reads and writes the "attributes in use": those new text takes while the editor is
// empty, those of the selection (or of the text typed next) otherwise.
//
// Keys, while the editor has the focus:
// - The frame's own shortcuts (its actions' keys, Ctrl+F5 for the context menu) are the frame's:
//   it claims them when the editor gets their ShortcutOverride (the event is accepted), so no
//   window or entity shortcut with the same key takes them first; then their key press runs the
//   frame's action. Ctrl+A is claimed only while the field is being edited: while browsing it is
//   the window's.
// - A plain Enter makes a paragraph; Ctrl+Enter goes to OnReturn as a plain Enter would.
// - The first plain Esc goes to the editor (which puts back the field's value when it was
//   changed), a second one in a row to OnEscape; leaving the editor breaks the row.
class MOBRIN_EXPORT TDEDBRichEditFrame : public TDEFrame
{
    Q_OBJECT
public:
    explicit TDEDBRichEditFrame(QWidget *parent = nullptr);
    ~TDEDBRichEditFrame() override;

    QToolBar *ToolBar1 = nullptr;
    QComboBox *ComboBox1 = nullptr; // font names
    QComboBox *ComboBox2 = nullptr; // sizes
    tolvana::ui::DataRichEdit *DBRichEdit1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    tolvana::ui::ActionList *ActionList1 = nullptr;
    tolvana::ui::Action *EditCopy1;
    tolvana::ui::Action *EditCut1;
    tolvana::ui::Action *EditDelete1;
    tolvana::ui::Action *EditPaste1;
    tolvana::ui::Action *EditSelectAll1;
    tolvana::ui::Action *EditUndo1;
    tolvana::ui::Action *ANegrita;
    tolvana::ui::Action *AItalica;
    tolvana::ui::Action *ASubrayado;
    tolvana::ui::Action *AFuente;
    tolvana::ui::Action *RichEditAlignLeft1;
    tolvana::ui::Action *RichEditAlignCenter1;
    tolvana::ui::Action *RichEditAlignRight1;

    // The font dialog "&Letra" shows (made at its first use).
    QFontDialog *FontDialog1();

    void SetDataSource(tolvana::data::DataSource *Source) override;
    void SetDataField(int Index, const QString &Name) override;

    // The field started or stopped being edited: the tool bar, the default font and the lists
    // follow.
    void StateChanged();
    void SetComboFont();
    void SetComboSize();
    void SetFontStyle(bool Add, TFontStyle Style);
    bool IsFontStyle(TFontStyle Style) const;

    // Whether the frame takes this key for itself while its editor has the focus.
    bool ownsKey(QKeyCombination Key) const;

    // The caption, the tool bar while it shows, and room for a few lines of text: a layout that
    // gives the frame what is left never squeezes the editor to a strip under its tool bar.
    QSize minimumSizeHint() const override;

protected:
    void FrameResize() override;
    bool controlKeyDown(QWidget *Control, QKeyEvent *Key) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // An Esc the editor left goes no further: only OnEscape hands it on.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void makeActions();
    void makeToolBar();
    void makeMenu();
    void ComboBox1Change();
    void ComboBox2Change();
    void DBRichEdit1SelectionChange();
    void ANegritaExecute(tolvana::ui::Action &Sender, TFontStyle Style);
    void AFuenteExecute();
    void alignExecute(tolvana::ui::Action &Sender);
    void popupMenuAtEditor();
    QTextCharFormat attributesInUse() const;
    void setAttributesInUse(const QTextCharFormat &Format);

    tolvana::data::DataLink *FDataLink;
    QFontDialog *FFontDialog = nullptr;
    QLineEdit *FSizeEdit = nullptr; // ComboBox2's text, whose Enter applies the size
    bool FLastEscape = false;
    bool FDestroying = false;
};

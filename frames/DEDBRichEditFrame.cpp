/*
 * Builds an editor for a formatted-text field, with a tool bar and a context menu that run the
 * same set of actions, and keeps them in step with the record and the cursor. Record state comes
 * in through FDataLink to StateChanged, cursor and format changes come in through
 * DBRichEdit1SelectionChange, and both refresh the font lists. Character formatting goes through
 * setAttributesInUse, whose callers first ask the editor's beginChange. Keys reach eventFilter
 * before the editor, which lets the frame claim its own shortcuts. The editor must exist before
 * the actions, and the actions before the bar and the menu; FDestroying silences the handlers
 * during teardown.
 */
#include "frames/DEDBRichEditFrame.h"

#include "frames/RichEditImages_p.h"
#include "platform/data/DataLink.h"
#include "platform/data/Field.h"
#include "platform/ui/Action.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QToolBar>

using namespace tolvana;

namespace {

// Drops modifiers such as KeypadModifier that say where a key sits. Ctrl+Delete from the numeric
// pad arrives as Ctrl plus Keypad and comes out as plain Ctrl+Delete, so it equals the shortcut.
QKeyCombination keyOf(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return QKeyCombination(modifiers, Qt::Key(event->key()));
}

constexpr QKeyCombination kMenuKey(Qt::ControlModifier, Qt::Key_F5);
constexpr QKeyCombination kSelectAllKey(Qt::ControlModifier, Qt::Key_A);

// The alignments by the tags of the alignment actions: left 0, right 1, centre 2.
Qt::Alignment alignmentOfTag(int Tag)
{
    // Anything but 1 or 2 falls back to left.
    return Tag == 1 ? Qt::AlignRight : Tag == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

bool hasAlignment(Qt::Alignment Shown, int Tag)
{
    if (Tag == 1)
        return Shown & Qt::AlignRight;
    if (Tag == 2)
        return Shown & Qt::AlignHCenter;
    // Left is what remains when no other horizontal flag is set, so an alignment of 0 counts as
    // left too. Justified text gives false for all three tags, and no alignment button shows as
    // checked.
    return !(Shown & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify));
}

// A missing field counts as empty, like a null or zero-length value. The test is on stored bytes:
// a value that holds markup but no visible text is not empty.
bool fieldIsEmpty(const data::Field *F)
{
    return !F || F->isNull() || F->value().toByteArray().isEmpty();
}

} // namespace

TDEDBRichEditFrame::TDEDBRichEditFrame(QWidget *parent)
    : TDEFrame(parent), FDataLink(new data::DataLink(this))
{
    resize(454, 142);
    setDesignHeight(142);
    Label1->setWordWrap(false);
    setLabelPlace(LabelPlace::Top);

    // Made before the tool bar: the frame's focus goes to the first control that takes it.
    DBRichEdit1 = new ui::DataRichEdit(this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    DBRichEdit1->setFont(font);
    // Makes the editor emit customContextMenuRequested instead of opening its own menu; the
    // connection below shows PopupMenu1 in its place.
    DBRichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    setFieldControls({DBRichEdit1});
    watchKeys(DBRichEdit1);

    ActionList1 = new ui::ActionList(this);
    // The order is fixed: makeActions copies the DBRichEdit1 pointer into its handlers, and
    // makeToolBar and makeMenu build their entries from the finished actions.
    makeActions();
    makeToolBar();
    makeMenu();

    connect(DBRichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        // Refreshed just before showing, so enabled and checked states match the present selection
        // and clipboard.
        for (ui::Action *a : *ActionList1)
            a->update();
        PopupMenu1->popup(DBRichEdit1->viewport()->mapToGlobal(At)); // a scroll area's point
    });
    // Both signals are needed. Moving between two paragraphs with the same character format can
    // still change the alignment to show, and the format for new text can change while the cursor
    // stays where it is.
    connect(DBRichEdit1, &QTextEdit::currentCharFormatChanged, this,
            &TDEDBRichEditFrame::DBRichEdit1SelectionChange);
    connect(DBRichEdit1, &QTextEdit::cursorPositionChanged, this,
            &TDEDBRichEditFrame::DBRichEdit1SelectionChange);
    connect(FDataLink, &data::DataLink::editingChanged, this, [this] { StateChanged(); });
    // First layout, now that the editor and the tool bar both exist; before that FrameResize
    // returns early.
    FrameResize();
}

TDEDBRichEditFrame::~TDEDBRichEditFrame()
{
    // Set before anything is deleted, so StateChanged and DBRichEdit1SelectionChange return at
    // once if a dying child still signals them. StateChanged would otherwise use FDataLink after
    // it is gone.
    FDestroying = true;
    delete FDataLink;
    FDataLink = nullptr;
    // While the frame is still whole: their last signals may reach it.
    DBRichEdit1->removeEventFilter(this);
    delete DBRichEdit1;
    // With this pointer null, FrameResize and minimumSizeHint take their early way out if the base
    // class calls for a layout later in the teardown.
    DBRichEdit1 = nullptr;
    // The size box's line edit belongs to ComboBox2, and both lists are children of ToolBar1. The
    // filter and the three pointers must therefore be dropped before the bar is deleted and takes
    // them along.
    FSizeEdit->removeEventFilter(this);
    FSizeEdit = nullptr;
    ComboBox1 = ComboBox2 = nullptr;
    delete ToolBar1;
    ToolBar1 = nullptr;
}

void TDEDBRichEditFrame::makeActions()
{
    struct ActionDesign
    {
        // A reference to the member pointer, so the loop over the table fills EditCopy1, ANegrita
        // and the rest directly. Code after the loop can rely on them being set.
        ui::Action *&action;
        const char *name;
        QString caption;
        QKeySequence shortcut;
        QString category;
        QString hint;
    };
    const QString edit = QStringLiteral("Edit");
    const QString chars = QStringLiteral("Caracter");
    const QString format = QStringLiteral("Format");
    const ActionDesign designs[] = {
        {EditCopy1, "EditCopy1", "&Copiar", Qt::CTRL | Qt::Key_C, edit, "Copy"},
        {EditCut1, "EditCut1", "Co&rtar", Qt::CTRL | Qt::Key_X, edit, "Cut"},
        {EditDelete1, "EditDelete1", "&Borrar", Qt::CTRL | Qt::Key_Delete, edit, {}},
        {EditPaste1, "EditPaste1", "&Pegar", Qt::CTRL | Qt::Key_V, edit, "Paste"},
        {EditSelectAll1, "EditSelectAll1", "&Seleccionar Todo", Qt::CTRL | Qt::Key_A, edit, {}},
        {EditUndo1, "EditUndo1", "&Deshacer", Qt::ALT | Qt::Key_Backspace, edit, {}},
        {ANegrita, "ANegrita", "&Negrita", Qt::CTRL | Qt::Key_N, chars, {}},
        {AItalica, "AItalica", "&Itálica", Qt::CTRL | Qt::Key_I, chars, {}},
        {ASubrayado, "ASubrayado", "&Subrayado", Qt::CTRL | Qt::Key_S, chars, {}},
        {AFuente, "AFuente", "&Letra", Qt::CTRL | Qt::Key_L, chars, {}},
        {RichEditAlignLeft1,
         "RichEditAlignLeft1",
         "&Izquierda",
         {},
         format,
         "Alinear a la izquierda"},
        {RichEditAlignCenter1, "RichEditAlignCenter1", "&Centrado", {}, format, "Alinear centrado"},
        {RichEditAlignRight1,
         "RichEditAlignRight1",
         "&Derecha",
         {},
         format,
         "Alinear a la derecha"},
    };
    for (const ActionDesign &s : designs) {
        s.action = new ui::Action(s.caption, ActionList1);
        s.action->setObjectName(QLatin1String(s.name));
        s.action->setShortcut(s.shortcut);
        s.action->setCategory(s.category);
        s.action->setHint(s.hint);
    }
    ui::DataRichEdit *e = DBRichEdit1;
    const auto selected = [e] { return e->textCursor().hasSelection(); };
    const auto writable = [e] { return !e->isReadOnly(); };

    EditCopy1->onExecute = [e](ui::Action &) { e->copy(); };
    EditCopy1->onUpdate = [selected](ui::Action &a) { a.setEnabled(selected()); };
    // The change is asked for first; when beginChange refuses, the text stays as it is. Deleting
    // and undoing follow the same rule.
    EditCut1->onExecute = [e](ui::Action &) {
        if (e->beginChange())
            e->cut();
    };
    EditCut1->onUpdate = [=](ui::Action &a) { a.setEnabled(selected() && writable()); };
    EditDelete1->onExecute = [e](ui::Action &) {
        if (e->beginChange())
            e->textCursor().removeSelectedText();
    };
    EditDelete1->onUpdate = [=](ui::Action &a) { a.setEnabled(selected() && writable()); };
    EditPaste1->onExecute = [e](ui::Action &) { e->paste(); };
    EditPaste1->onUpdate = [=](ui::Action &a) { a.setEnabled(writable() && e->canPaste()); };
    EditSelectAll1->onExecute = [e](ui::Action &) { e->selectAll(); };
    EditSelectAll1->onUpdate = [e](ui::Action &a) { a.setEnabled(!e->document()->isEmpty()); };
    EditUndo1->onExecute = [e](ui::Action &) {
        if (e->beginChange())
            e->undo();
    };
    EditUndo1->onUpdate = [=](ui::Action &a) {
        a.setEnabled(writable() && e->document()->isUndoAvailable());
    };

    const std::pair<ui::Action *, TFontStyle> styles[] = {{ANegrita, TFontStyle::fsBold},
                                                          {AItalica, TFontStyle::fsItalic},
                                                          {ASubrayado, TFontStyle::fsUnderline}};
    for (const auto &[action, style] : styles) {
        // The init-capture copies style into an ordinary variable, because C++17 does not allow a
        // structured binding to be captured by name. Each action thus keeps its own style after
        // the loop ends.
        action->onExecute = [this, style = style](ui::Action &a) { ANegritaExecute(a, style); };
        action->onUpdate = [this, style = style](ui::Action &a) {
            if (!FDestroying)
                a.setChecked(IsFontStyle(style));
        };
    }
    AFuente->onExecute = [this](ui::Action &) { AFuenteExecute(); };

    // The tag is how the shared handlers below tell the three actions apart. The numbers must
    // agree with alignmentOfTag and hasAlignment: centre is 2 and right is 1, although centre
    // stands between the others on the bar.
    RichEditAlignLeft1->setTag(0);
    RichEditAlignCenter1->setTag(2);
    RichEditAlignRight1->setTag(1);
    for (ui::Action *a : {RichEditAlignLeft1, RichEditAlignCenter1, RichEditAlignRight1}) {
        a->onExecute = [this](ui::Action &Sender) { alignExecute(Sender); };
        a->onUpdate = [this](ui::Action &Sender) {
            if (!FDestroying)
                Sender.setChecked(hasAlignment(DBRichEdit1->alignment(), Sender.tag()));
        };
    }
}

void TDEDBRichEditFrame::makeToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setFocusPolicy(Qt::NoFocus);
    // Starts hidden; StateChanged shows it once the field can be modified and ShowFrameToolbar()
    // holds.
    ToolBar1->hide();

    ComboBox1 = new QComboBox(ToolBar1);
    ComboBox1->setFixedWidth(145);
    ComboBox1->setToolTip(QStringLiteral("Tipo de letra del texto seleccionado"));
    ComboBox1->setFocusPolicy(Qt::ClickFocus); // no Tab stop
    ComboBox1->addItems(QFontDatabase::families());
    // activated is sent for a choice by the user, not when SetComboFont sets the index, so showing
    // the current font does not apply it again.
    connect(ComboBox1, &QComboBox::activated, this, &TDEDBRichEditFrame::ComboBox1Change);

    ComboBox2 = new QComboBox(ToolBar1);
    ComboBox2->setEditable(true);
    // A typed size is applied but not added to the list.
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->setFixedWidth(55);
    ComboBox2->setToolTip(QStringLiteral("Tamaño de la letra"));
    ComboBox2->setFocusPolicy(Qt::ClickFocus);
    ComboBox2->addItems(
        {"8", "9", "10", "11", "12", "13", "14", "16", "18", "20", "22", "24", "28", "32"});
    connect(ComboBox2, &QComboBox::activated, this, &TDEDBRichEditFrame::ComboBox2Change);
    // textEdited comes with each keystroke, so the size is applied while it is typed: entering 12
    // applies 1 at the first digit and 12 at the second. Text set by SetComboSize does not send
    // it.
    connect(ComboBox2->lineEdit(), &QLineEdit::textEdited, this,
            &TDEDBRichEditFrame::ComboBox2Change);
    FSizeEdit = ComboBox2->lineEdit();
    // Lets eventFilter see Enter in the size box before the combo box acts on it.
    FSizeEdit->installEventFilter(this);

    const auto button = [this](ui::Action *a, RichEditImage image) {
        QAction *q = a->createQAction(ToolBar1);
        q->setIcon(richEditImage(image));
        ToolBar1->addAction(q);
    };
    ToolBar1->addWidget(ComboBox1);
    ToolBar1->addSeparator();
    ToolBar1->addWidget(ComboBox2);
    ToolBar1->addSeparator();
    button(EditCopy1, RichEditImage::Copy);
    button(EditCut1, RichEditImage::Cut);
    button(EditPaste1, RichEditImage::Paste);
    ToolBar1->addSeparator();
    button(ANegrita, RichEditImage::Bold);
    button(AItalica, RichEditImage::Italic);
    button(ASubrayado, RichEditImage::Underline);
    ToolBar1->addSeparator();
    button(RichEditAlignLeft1, RichEditImage::AlignLeft);
    button(RichEditAlignCenter1, RichEditImage::AlignCenter);
    button(RichEditAlignRight1, RichEditImage::AlignRight);
}

// The menu is the mouse's way to delete, select all, undo and open the font dialog, as the tool
// bar has no buttons for these.
void TDEDBRichEditFrame::makeMenu()
{
    PopupMenu1 = new QMenu(this);
    const auto add = [](QMenu *Menu, ui::Action *a) { Menu->addAction(a->createQAction(Menu)); };
    QMenu *edit = PopupMenu1->addMenu(QStringLiteral("&Edición"));
    for (ui::Action *a : {EditCopy1, EditCut1, EditPaste1, EditDelete1})
        add(edit, a);
    edit->addSeparator();
    add(edit, EditSelectAll1);
    add(edit, EditUndo1);
    QMenu *chars = PopupMenu1->addMenu(QStringLiteral("&Carácter"));
    for (ui::Action *a : {ANegrita, AItalica, ASubrayado})
        add(chars, a);
    chars->addSeparator();
    add(chars, AFuente);
    QMenu *paragraph = PopupMenu1->addMenu(QStringLiteral("&Párrafo"));
    for (ui::Action *a : {RichEditAlignLeft1, RichEditAlignCenter1, RichEditAlignRight1})
        add(paragraph, a);
}

QFontDialog *TDEDBRichEditFrame::FontDialog1()
{
    if (!FFontDialog) {
        FFontDialog = new QFontDialog(this);
        // Uses Qt's own dialog on every platform instead of the system's.
        FFontDialog->setOption(QFontDialog::DontUseNativeDialog);
    }
    return FFontDialog;
}

void TDEDBRichEditFrame::SetDataSource(data::DataSource *Source)
{
    TDEFrame::SetDataSource(Source);
    FDataLink->setDataSource(Source);
    StateChanged();
}

void TDEDBRichEditFrame::SetDataField(int Index, const QString &Name)
{
    TDEFrame::SetDataField(Index, Name);
    // Only field 0 is shown in the editor; names for other indexes go to the base class alone.
    if (Index == 0)
        FDataLink->setFieldName(Name);
    StateChanged();
}

// Safe to call repeatedly: it works out the wanted state afresh from the link and the settings,
// and touches the bar's visibility only when that differs.
void TDEDBRichEditFrame::StateChanged()
{
    if (FDestroying)
        return;
    const bool editing = FDataLink->canModify();
    const bool toolBar = ShowFrameToolbar() && editing;
    // isVisibleTo(this) tells whether the bar would show if the frame did. isVisible() would be
    // false for as long as the window is not on screen, and the comparison would then mislead.
    if (ToolBar1->isVisibleTo(this) != toolBar) {
        ToolBar1->setVisible(toolBar);
        // minimumSizeHint includes the bar while it shows, so the surrounding layout has to ask
        // again.
        updateGeometry();
    }
    // The frame's own size may be unchanged while the bar has come or gone, so the editor is
    // placed anew here.
    FrameResize();
    const TRichEditDefaultFont &d = DefaultFont();
    // The default font is offered only where there is no stored text whose look it could alter.
    if (d.UseIt() && editing && fieldIsEmpty(FDataLink->field())) {
        QTextCharFormat f;
        f.setFontFamilies({d.family()});
        // A font sized in pixels reports a point size of -1; the size is then left unset.
        if (d.pointSizeF() > 0)
            f.setFontPointSize(d.pointSizeF());
        f.setFontWeight(d.bold() ? QFont::Bold : QFont::Normal);
        f.setFontItalic(d.italic());
        f.setFontUnderline(d.underline());
        f.setFontStrikeOut(d.strikeOut());
        if (d.Color().isRgb())
            f.setForeground(d.Color().toQColor());
        DBRichEdit1->mergeTypingFormat(f);
    }
    // Last, so the lists show the default font merged just above.
    SetComboFont();
    SetComboSize();
}

QTextCharFormat TDEDBRichEditFrame::attributesInUse() const
{
    // Empty, the editor's current format is the one new text takes; otherwise it is the
    // selection's (or the text's before the cursor, which typing continues).
    return DBRichEdit1->currentCharFormat();
}

// Callers must have had a yes from beginChange. The format is merged, not replaced: properties
// absent from Format keep their values, so making a selection of mixed sizes bold leaves its sizes
// alone.
void TDEDBRichEditFrame::setAttributesInUse(const QTextCharFormat &Format)
{
    if (DBRichEdit1->document()->isEmpty())
        DBRichEdit1->mergeTypingFormat(Format);
    else
        DBRichEdit1->mergeCurrentCharFormat(Format);
    DBRichEdit1SelectionChange();
}

void TDEDBRichEditFrame::SetComboFont()
{
    if (!ShowFrameToolbar())
        return;
    // The property holds a list of families, of which the first is shown. Without one, value(0)
    // gives an empty string and the document's default font is used.
    QString family = attributesInUse().property(QTextFormat::FontFamilies).toStringList().value(0);
    if (family.isEmpty())
        family = DBRichEdit1->document()->defaultFont().family();
    const QSignalBlocker quiet(ComboBox1);
    // For a family not in the list findText gives -1, which leaves the box blank; ComboBox1Change
    // ignores that index.
    ComboBox1->setCurrentIndex(ComboBox1->findText(family));
}

void TDEDBRichEditFrame::SetComboSize()
{
    if (!ShowFrameToolbar())
        return;
    double size = attributesInUse().fontPointSize();
    // A size of 0 means the text sets none of its own.
    if (size <= 0)
        size = DBRichEdit1->document()->defaultFont().pointSizeF();
    const QSignalBlocker quiet(ComboBox2);
    // Rounded for display only: text of 10.5 points shows as 11 and keeps 10.5 until a size is
    // chosen or typed.
    ComboBox2->setEditText(QString::number(qRound(size)));
}

void TDEDBRichEditFrame::ComboBox1Change()
{
    // The index is tested first, so a blank list does not ask the record for a change.
    if (ComboBox1->currentIndex() < 0 || !DBRichEdit1->beginChange())
        return;
    QTextCharFormat f;
    f.setFontFamilies({ComboBox1->currentText()});
    setAttributesInUse(f);
    // Gives the keyboard back to the text. ComboBox2Change leaves this out, since it runs at each
    // typed digit and would pull the focus away in the middle of a number.
    DBRichEdit1->setFocus();
}

void TDEDBRichEditFrame::ComboBox2Change()
{
    bool ok = false;
    const int size = ComboBox2->currentText().trimmed().toInt(&ok);
    // A half-typed or emptied box is passed over quietly: "", "abc" and "10.5" fail toInt, and 0
    // or a negative number fails the range test.
    if (!ok || size <= 0 || !DBRichEdit1->beginChange())
        return;
    QTextCharFormat f;
    f.setFontPointSize(size);
    setAttributesInUse(f);
}

void TDEDBRichEditFrame::SetFontStyle(bool Add, TFontStyle Style)
{
    if (DBRichEdit1->beginChange()) {
        QTextCharFormat f;
        // Exactly one property is set, so the merge leaves the other styles of the text as they
        // are.
        switch (Style) {
        case TFontStyle::fsBold:
            f.setFontWeight(Add ? QFont::Bold : QFont::Normal);
            break;
        case TFontStyle::fsItalic:
            f.setFontItalic(Add);
            break;
        case TFontStyle::fsUnderline:
            f.setFontUnderline(Add);
            break;
        case TFontStyle::fsStrikeOut:
            f.setFontStrikeOut(Add);
            break;
        }
        setAttributesInUse(f);
    }
    // The focus returns to the text even when the change was refused.
    DBRichEdit1->setFocus();
}

bool TDEDBRichEditFrame::IsFontStyle(TFontStyle Style) const
{
    const QTextCharFormat f = attributesInUse();
    switch (Style) {
    case TFontStyle::fsBold:
        // Anything heavier than Medium (500) counts as bold, so DemiBold (600) does as well as the
        // Bold (700) that SetFontStyle writes.
        return f.fontWeight() > QFont::Medium;
    case TFontStyle::fsItalic:
        return f.fontItalic();
    case TFontStyle::fsUnderline:
        return f.fontUnderline();
    case TFontStyle::fsStrikeOut:
        return f.fontStrikeOut();
    }
    return false;
}

void TDEDBRichEditFrame::ANegritaExecute(ui::Action &Sender, TFontStyle Style)
{
    // The check mark is the current state, kept by onUpdate, and its flipped value is what gets
    // applied. On bold text it goes from checked to unchecked and SetFontStyle receives Add =
    // false. If the change is refused, the next onUpdate restores the mark from the text.
    Sender.setChecked(!Sender.isChecked());
    SetFontStyle(Sender.isChecked(), Style);
}

void TDEDBRichEditFrame::AFuenteExecute()
{
    QFontDialog *dialog = FontDialog1();
    const QTextCharFormat now = attributesInUse();
    QFont shown = DBRichEdit1->document()->defaultFont();
    // Takes what the text itself sets and fills the gaps from the document's default: text that
    // sets only bold opens the dialog on the default family and size, in bold.
    shown = now.font().resolve(shown);
    dialog->setCurrentFont(shown);
    // The dialog comes before beginChange, so cancelling leaves the record alone.
    if (dialog->exec() == QDialog::Accepted && DBRichEdit1->beginChange()) {
        const QFont chosen = dialog->selectedFont();
        // No foreground is set, so the text keeps its colour.
        QTextCharFormat f;
        f.setFontFamilies({chosen.family()});
        if (chosen.pointSizeF() > 0)
            f.setFontPointSize(chosen.pointSizeF());
        f.setFontWeight(chosen.bold() ? QFont::Bold : QFont::Normal);
        f.setFontItalic(chosen.italic());
        f.setFontUnderline(chosen.underline());
        f.setFontStrikeOut(chosen.strikeOut());
        setAttributesInUse(f);
    }
    DBRichEdit1->setFocus();
}

void TDEDBRichEditFrame::alignExecute(ui::Action &Sender)
{
    if (!DBRichEdit1->beginChange())
        return;
    // Alignment belongs to the paragraph, not to the characters, so it bypasses
    // setAttributesInUse.
    DBRichEdit1->setAlignment(alignmentOfTag(Sender.tag()));
    // Only the sender is marked here; the other two lose their mark when their own onUpdate reads
    // the alignment.
    Sender.setChecked(true);
}

void TDEDBRichEditFrame::DBRichEdit1SelectionChange()
{
    if (FDestroying)
        return;
    SetComboFont();
    SetComboSize();
    // The tool bar's buttons show the text under the cursor at once, not at the next idle pass.
    for (ui::Action *a : {ANegrita, AItalica, ASubrayado, RichEditAlignLeft1, RichEditAlignCenter1,
                          RichEditAlignRight1})
        a->update();
}

void TDEDBRichEditFrame::popupMenuAtEditor()
{
    for (ui::Action *a : *ActionList1)
        a->update();
    // Opened from the keyboard there is no mouse position to use, so the menu appears at the
    // editor's top left corner.
    PopupMenu1->popup(DBRichEdit1->mapToGlobal(QPoint(0, 0)));
}

bool TDEDBRichEditFrame::ownsKey(QKeyCombination Key) const
{
    if (Key == kMenuKey)
        return true;
    // Ctrl+A needs the dataset to be editing, and no dataset counts as not editing. Past this test
    // it is found below like other shortcuts, through EditSelectAll1.
    if (Key == kSelectAllKey) {
        const data::Dataset *d = FDataLink->dataset();
        if (!d || !d->isEditing())
            return false;
    }
    for (const ui::Action *a : *ActionList1)
        if (a->hasShortcut(Key))
            return true;
    return false;
}

// Stacks caption, tool bar and editor from the top. At a height of 142 the editor gets 126 with
// the bar hidden, and 96 below a bar 30 high.
void TDEDBRichEditFrame::FrameResize()
{
    if (!DBRichEdit1 || !ToolBar1)
        return; // still being built
    Label1->setGeometry(0, 0, width(), 16);
    int top = 16;
    if (ToolBar1->isVisibleTo(this)) {
        const int h = ToolBar1->sizeHint().height();
        ToolBar1->setGeometry(0, top, width(), h);
        top += h;
    }
    // Keeps the height from going negative when the frame is lower than the caption and the bar
    // together.
    DBRichEdit1->setGeometry(0, top, width(), qMax(height() - top, 0));
}

QSize TDEDBRichEditFrame::minimumSizeHint() const
{
    if (!DBRichEdit1 || !ToolBar1)
        return TDEFrame::minimumSizeHint();
    constexpr int kLines = 3;
    // The 16 is the caption height FrameResize uses, and the two must stay equal. With lines of
    // 13, a frame of 1 and a margin of 4 this gives 16 + 39 + 2 + 8 = 65, before the bar.
    int height = 16 + kLines * DBRichEdit1->fontMetrics().lineSpacing() +
                 2 * DBRichEdit1->frameWidth() + 2 * int(DBRichEdit1->document()->documentMargin());
    if (ToolBar1->isVisibleTo(this))
        height += ToolBar1->sizeHint().height();
    return {minimumWidth(), height};
}

bool TDEDBRichEditFrame::controlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    Q_UNUSED(Control)
    const Qt::KeyboardModifiers mods = Key->modifiers() & ~Qt::KeypadModifier;
    if (ui::isEnterKey(Key) && (mods & Qt::ControlModifier)) {
        FLastEscape = false;
        // Ctrl+Enter with Shift, Alt or Meta added is not the owner's and stays with the editor.
        if (mods != Qt::ControlModifier)
            return false;
        // Ctrl+Enter is the owner's Enter: a plain one makes a paragraph here.
        QKeyEvent plain(QEvent::KeyPress, Key->key(), Key->modifiers() & ~Qt::ControlModifier);
        if (!ControlERKeyDown(&plain))
            return false;
        // The handler saw the copy, so the real event has to be accepted separately.
        Key->accept();
        return true;
    }
    if (ui::isPlainKey(Key, Qt::Key_Escape)) {
        // The first Esc finds false here and is left to the editor; the next finds true and goes
        // to ControlERKeyDown. The flag stays set, so a third in a row goes there too.
        const bool second = FLastEscape;
        FLastEscape = true;
        return second && ControlERKeyDown(Key);
    }
    FLastEscape = false;
    return false;
}

bool TDEDBRichEditFrame::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Keys typed elsewhere come between two Esc pressed here.
    if (watched == DBRichEdit1 && type == QEvent::FocusIn)
        FLastEscape = false;
    if (watched == DBRichEdit1 && DBRichEdit1 &&
        (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeyCombination k = keyOf(key);
        // Select-all while browsing is the window's (add a record): the editor does not claim it.
        if (type == QEvent::ShortcutOverride && k == kSelectAllKey && !ownsKey(k)) {
            // Returning true keeps the event from the text editor, which would accept the override
            // for its own select-all. Left ignored, the key goes on to Qt's shortcut handling.
            key->ignore();
            return true;
        }
        if (ownsKey(k)) {
            // Claimed: whoever dispatches the window's shortcuts leaves this key alone.
            if (type == QEvent::ShortcutOverride) {
                key->accept();
                return true;
            }
            // The presses handled below return before the base class filter is called, so the row
            // of Esc is broken here.
            FLastEscape = false;
            if (k == kMenuKey) {
                popupMenuAtEditor();
                key->accept();
                return true;
            }
            for (ui::Action *a : *ActionList1) {
                // The first action with the key decides. When it does not execute, returning false
                // also skips the base class filter and the press goes straight to the editor.
                if (a->hasShortcut(k)) {
                    // A disabled one leaves the key to the editor, which refuses what it cannot do.
                    if (!a->execute())
                        return false;
                    key->accept();
                    return true;
                }
            }
        }
    }
    if (FSizeEdit && watched == FSizeEdit && type == QEvent::KeyPress &&
        ui::isEnterKey(static_cast<QKeyEvent *>(event))) {
        // The size was already applied while typing; Enter applies it once more, moves to the
        // text, and is consumed so that it does not travel on to the owner.
        ComboBox2Change();
        DBRichEdit1->setFocus();
        return true;
    }
    return TDEFrame::eventFilter(watched, event);
}

void TDEDBRichEditFrame::keyPressEvent(QKeyEvent *event)
{
    // Qt passes a key press that a widget ignores to its parent, and a QDialog further up would
    // close on Esc. Accepting it here ends that journey.
    if (ui::isPlainKey(event, Qt::Key_Escape))
        event->accept();
    else
        TDEFrame::keyPressEvent(event);
}

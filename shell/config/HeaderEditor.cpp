/*
 * Edits rich text through a set of actions that the keyboard, the tool bar and the pop-up menu
 * share. The constructor wires each action to the text edit; the tool bar and menu then draw their
 * items from those same actions. Keys reach the actions through an event filter on the text edit,
 * which looks them up in the action list. Content goes in and out as RTF bytes, with an empty
 * array standing for an empty document.
 */
#include "shell/config/HeaderEditor.h"

#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"

#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using tolvana::ui::Action;

// Passing the list to the constructor ties the action to it, and eventFilter depends on that to
// find the shortcut. The callable takes no argument, so it is wrapped to fit onExecute, which
// hands over the action. An empty key leaves the action to the tool bar and menu.
Action *makeAction(tolvana::ui::ActionList *list, const QString &caption, const QKeySequence &key,
                   std::function<void()> run)
{
    auto *action = new Action(caption, list);
    action->setShortcut(key);
    action->onExecute = [run = std::move(run)](Action &) { run(); };
    return action;
}

} // namespace

HeaderEditor::HeaderEditor(QWidget *parent) : QWidget(parent)
{
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setAcceptRichText(true);
    ActionList1 = new tolvana::ui::ActionList(this);
    // The lambdas outlive the constructor, so they capture this pointer by value, not a reference
    // to the local.
    QTextEdit *edit = RichEdit1;

    ACopiar = makeAction(ActionList1, QStringLiteral("&Copiar"), Qt::CTRL | Qt::Key_C,
                         [edit] { edit->copy(); });
    ACortar = makeAction(ActionList1, QStringLiteral("Co&rtar"), Qt::CTRL | Qt::Key_X,
                         [edit] { edit->cut(); });
    APegar = makeAction(ActionList1, QStringLiteral("&Pegar"), Qt::CTRL | Qt::Key_V,
                        [edit] { edit->paste(); });
    // Deletes without touching the clipboard, and does nothing when no text is selected.
    ABorrar = makeAction(ActionList1, QStringLiteral("&Borrar"), Qt::CTRL | Qt::Key_Delete,
                         [edit] { edit->textCursor().removeSelectedText(); });
    ASeleccionarTodo = makeAction(ActionList1, QStringLiteral("&Seleccionar Todo"),
                                  Qt::CTRL | Qt::Key_A, [edit] { edit->selectAll(); });
    ADeshacer = makeAction(ActionList1, QStringLiteral("&Deshacer"), Qt::ALT | Qt::Key_Backspace,
                           [edit] { edit->undo(); });
    ANegrita = makeAction(ActionList1, QStringLiteral("&Negrita"), Qt::CTRL | Qt::Key_N, [this] {
        QTextCharFormat format;
        // Any weight above Normal counts as bold: 600 goes back to 400, while 400 or a lighter
        // weight goes to 700. The format carries the weight alone, so merging it keeps the family,
        // size and italics.
        format.setFontWeight(RichEdit1->fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        merge(format);
    });
    AItalica = makeAction(ActionList1, QStringLiteral("&Itálica"), Qt::CTRL | Qt::Key_I, [this] {
        QTextCharFormat format;
        format.setFontItalic(!RichEdit1->fontItalic());
        merge(format);
    });
    ASubrayado =
        makeAction(ActionList1, QStringLiteral("&Subrayado"), Qt::CTRL | Qt::Key_S, [this] {
            QTextCharFormat format;
            format.setFontUnderline(!RichEdit1->fontUnderline());
            merge(format);
        });
    AFuente = makeAction(ActionList1, QStringLiteral("&Letra"), Qt::CTRL | Qt::Key_L, [this] {
        QFont font = RichEdit1->currentCharFormat().font();
        // On cancel nothing is merged, so the text keeps its format.
        if (!pickFont(font))
            return;
        QTextCharFormat format;
        // All the font's properties are set, not just those the user changed, so a selection of
        // mixed styles comes out uniform.
        format.setFont(font);
        merge(format);
        RichEdit1->setFocus();
    });
    // Captured by value in the three lambdas below, because this local is gone by the time they
    // run.
    auto align = [this](Qt::Alignment alignment) { RichEdit1->setAlignment(alignment); };
    AIzquierda = makeAction(ActionList1, QStringLiteral("&Izquierda"), {},
                            [align] { align(Qt::AlignLeft); });
    ACentrado = makeAction(ActionList1, QStringLiteral("&Centrado"), {},
                           [align] { align(Qt::AlignHCenter); });
    ADerecha =
        makeAction(ActionList1, QStringLiteral("&Derecha"), {}, [align] { align(Qt::AlignRight); });
    // The toggles show the style where the text is being written.
    ANegrita->onUpdate = [edit](Action &a) { a.setChecked(edit->fontWeight() > QFont::Normal); };
    AItalica->onUpdate = [edit](Action &a) { a.setChecked(edit->fontItalic()); };
    ASubrayado->onUpdate = [edit](Action &a) { a.setChecked(edit->fontUnderline()); };
    AIzquierda->onUpdate = [edit](Action &a) { a.setChecked(edit->alignment() & Qt::AlignLeft); };
    ACentrado->onUpdate = [edit](Action &a) { a.setChecked(edit->alignment() & Qt::AlignHCenter); };
    ADerecha->onUpdate = [edit](Action &a) { a.setChecked(edit->alignment() & Qt::AlignRight); };

    // The caller's font is written only when the dialog is accepted, so a cancelled choice leaves
    // it as it was.
    pickFont = [this](QFont &font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this);
        if (ok)
            font = chosen;
        return ok;
    };

    // This policy makes Qt emit the signal connected below in place of showing the text edit's
    // standard menu.
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this] { showPopup(); });

    // The filter sees key events before the text edit does, which lets an action replace the
    // edit's built-in handling of the same key.
    RichEdit1->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEdit1, 1);
}

void HeaderEditor::buildToolBar()
{
    // showEvent comes again whenever the editor is shown after being hidden; without this test
    // each showing would add another bar.
    if (ToolBar1)
        return;
    ToolBar1 = new QToolBar(this);
    for (Action *a : {ACortar, ACopiar, APegar, ANegrita, AItalica, ASubrayado, AFuente, AIzquierda,
                      ACentrado, ADerecha}) {
        QAction *item = a->createQAction(ToolBar1);
        // Only actions with an onUpdate have a state to show: the three styles and the three
        // alignments. Cut, copy, paste and the font stay plain buttons.
        item->setCheckable(a->onUpdate != nullptr);
        ToolBar1->addAction(item);
    }
    // Index 0 puts the bar above the text edit. The cast relies on the constructor having
    // installed a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, ToolBar1);
    // Qt shows a widget's children before sending its show event, so a bar made during that event
    // has to be shown explicitly.
    ToolBar1->show();
}

void HeaderEditor::buildPopupMenu()
{
    // Both showEvent and showPopup call this, in either order, and the first call builds the menu.
    if (PopupMenu1)
        return;
    PopupMenu1 = new QMenu(this);
    QMenu *edicion = PopupMenu1->addMenu(QStringLiteral("&Edición"));
    for (Action *a : {ACopiar, ACortar, APegar, ABorrar, ASeleccionarTodo, ADeshacer})
        edicion->addAction(a->createQAction(edicion));
    QMenu *caracter = PopupMenu1->addMenu(QStringLiteral("&Carácter"));
    for (Action *a : {ANegrita, AItalica, ASubrayado, AFuente})
        caracter->addAction(a->createQAction(caracter));
    QMenu *parrafo = PopupMenu1->addMenu(QStringLiteral("&Párrafo"));
    for (Action *a : {AIzquierda, ACentrado, ADerecha})
        parrafo->addAction(a->createQAction(parrafo));
}

void HeaderEditor::showEvent(QShowEvent *event)
{
    // The tool bar and the menu are made when the editor is first seen: most starts of the
    // program never open the page that holds it.
    buildToolBar();
    buildPopupMenu();
    QWidget::showEvent(event);
}

void HeaderEditor::merge(const QTextCharFormat &Format)
{
    // Only the properties set in Format change; the others keep their value, even across a
    // selection that mixes them.
    RichEdit1->mergeCurrentCharFormat(Format);
}

void HeaderEditor::showPopup()
{
    buildPopupMenu();
    // Opens at the text edit's top left corner, for a right click as for Ctrl+F5, and returns
    // without waiting for a choice.
    PopupMenu1->popup(RichEdit1->mapToGlobal(QPoint(0, 0)));
}

bool HeaderEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != RichEdit1 ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QKeyCombination combination = key->keyCombination();
    const bool popup = combination == QKeyCombination(Qt::CTRL, Qt::Key_F5);
    Action *owner = nullptr;
    // The assigned shortcuts are all different, so at most one action matches a key.
    for (Action *action : ActionList1->actions())
        if (action->hasShortcut(combination))
            owner = action;
    if (!popup && !owner)
        return QWidget::eventFilter(watched, event);
    // The editor's keys are its own: no shortcut of the dialog takes them first.
    event->accept();
    // Qt sends ShortcutOverride ahead of the key press. Accepting it claims the key, and the press
    // that follows runs the action; executing here too would run it twice.
    if (event->type() == QEvent::ShortcutOverride)
        return false;
    if (popup)
        showPopup();
    else
        owner->execute();
    // Stops the press here, so that the text edit does not also act on it: Ctrl+V would otherwise
    // paste twice.
    return true;
}

QByteArray HeaderEditor::rtf() const
{
    // Without this, an empty document would still be written as RTF with its header, and callers
    // could not tell it from a real one.
    if (RichEdit1->document()->isEmpty())
        return {};
    return tolvana::rtf::writeRtf(*RichEdit1->document());
}

void HeaderEditor::setRtf(const QByteArray &Rtf)
{
    QByteArray bytes = Rtf;
    // Only trailing zeros go: the 7 bytes of "{\rtf1}" followed by two zeros are cut from 9 to 7.
    // Zeros alone leave nothing, which counts as an empty header.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    if (bytes.isEmpty()) {
        RichEdit1->clear();
        return;
    }
    tolvana::rtf::readRtf(bytes, RichEdit1->document());
}

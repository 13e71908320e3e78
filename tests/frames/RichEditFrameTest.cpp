/*
 * Drives a rich text frame bound to a blob field with simulated keys and checks both what the
 * editor shows and what the table ends up holding. The fixture fills a small table, opens an
 * entity on it and puts the frame and a plain line edit in one window. A saving test puts the
 * query in edit, types in the editor, moves the focus to the line edit so that the text reaches
 * the field, then posts and reads the row back; the other edits are cancelled. WindowKeys competes
 * with the frame for shortcuts. The toolbar setting and default font outlive a test, so TearDown
 * resets them.
 */
#include "frames/DEDBRichEditFrame.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfText.h"
#include "tests/entity/EntityFixture.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>

using namespace tolvana;
using db::FieldType;

namespace {

// Entity over the Nota table with one binary and one text blob, so the frame can be tried on both
// kinds of field.
class TEntidadNota : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadNota)
public:
    explicit TEntidadNota(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT numero,notas,obs FROM Nota"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer)->setDisplayLabel("Número");
        Query->addField("NOTAS", FieldType::BlobBinary)->setDisplayLabel("Notas");
        Query->addField("OBS", FieldType::BlobText)->setDisplayLabel("Observaciones");
        // The row is found by the key's old value, and both blobs are written on each update,
        // including the one the test did not touch.
        ABMObject->setModifySql(
            {"UPDATE Nota SET notas = :notas, obs = :obs WHERE numero = :old_numero"});
    }
    static QString Clase() { return "Nota"; }
    static bool Abstracta() { return false; }
};

TOLVANA_ENTITY_CLASS(TEntidadNota)

const QByteArray kWordPad = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang3082{\\fonttbl{\\f0\\fnil"
                            "\\fcharset0 Tahoma;}}\r\n\\viewkind4\\uc1\\pard\\f0\\fs16 "
                            "Pag\\'f3 la cuota\\par\r\n}\r\n";
// Windows-1252 text with a bare carriage return and no RTF header. The literal is split after \xe9
// because a hex escape takes all the hex digits that follow: joined to "bito" it would swallow the
// b.
const QByteArray kPlain = "Inscripci\xf3n\r[D\xe9"
                          "bito en cuenta asociada]";
// Starts like RTF, but its two opening braces are never closed.
const QByteArray kDamaged = "{\\rtf1 {\\b sin cerrar";

// A window that dispatches its own shortcuts from an application-wide filter, the way entity
// windows do: it asks the focused widget first (a ShortcutOverride the widget accepts keeps the
// key from the window) and otherwise takes the key for its action.
class WindowKeys : public QObject
{
public:
    // The map doubles as the list of keys the window claims: a key without an entry here passes
    // through the filter untouched.
    explicit WindowKeys(QList<QKeyCombination> keys)
    {
        for (QKeyCombination k : keys)
            runs[k.toCombined()] = 0;
        qApp->installEventFilter(this);
    }
    ~WindowKeys() override { qApp->removeEventFilter(this); }

    // Times the window's action of each key ran, by the key's combined value.
    QMap<int, int> runs;
    int ran(QKeyCombination k) const { return runs.value(k.toCombined()); }

protected:
    // Each keystroke comes as a ShortcutOverride and then a KeyPress. For a claimed key both are
    // put to the focused widget through a probe; if it declines, the filter swallows the event,
    // and the press counts as one run.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // The probe sent below passes through this same application-wide filter, so without
        // m_probing it would recurse without end. The widget test leaves out the window object,
        // which can receive the same key before the widget does.
        if (m_probing || !watched->isWidgetType() ||
            (type != QEvent::ShortcutOverride && type != QEvent::KeyPress))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is dropped for the lookup, so a key matches wherever it was pressed; the
        // probe still carries the original modifiers.
        const QKeyCombination k(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
        QWidget *focus = QApplication::focusWidget();
        if (!runs.contains(k.toCombined()) || !focus)
            return false;
        QKeyEvent probe(QEvent::ShortcutOverride, key->key(), key->modifiers());
        // A new event starts out accepted. Ignoring it first makes isAccepted() below mean that a
        // widget claimed the key.
        probe.ignore();
        m_probing = true;
        QCoreApplication::sendEvent(focus, &probe);
        m_probing = false;
        if (probe.isAccepted())
            return false; // the focused widget's own key
        if (type == QEvent::KeyPress)
            runs[k.toCombined()]++;
        // Both are needed to stop the event: a key left unaccepted goes on to the parent widget,
        // where the filter would see it again and count a second run.
        key->accept();
        return true;
    }

private:
    bool m_probing = false;
};

class RichEditFrameTest : public test::EntityFixture
{
protected:
    // Order matters: the table is committed before rows go in, the rows before the entity opens,
    // and the entity class is added before the broker is asked for "Nota".
    void SetUp() override
    {
        EntityFixture::SetUp();
        qputenv("TOLVANA_SILENT_MESSAGES", "1");
        exec("CREATE TABLE Nota (numero INTEGER NOT NULL PRIMARY KEY, notas BLOB, "
             "obs BLOB SUB_TYPE TEXT)");
        transaction().commitRetaining();
        // Maps each byte to the character of the same value and doubles quotes for SQL: Pag\'f3 is
        // written as Pag\''f3.
        const auto literal = [](const QByteArray &bytes) {
            return "'" + QString::fromLatin1(bytes).replace("'", "''") + "'";
        };
        exec("INSERT INTO Nota VALUES (1, " + literal(kWordPad) + ", NULL)");
        exec("INSERT INTO Nota VALUES (2, " + literal(kPlain) + ", NULL)");
        exec("INSERT INTO Nota VALUES (3, NULL, NULL)");
        exec("INSERT INTO Nota VALUES (4, " + literal(kDamaged) + ", NULL)");
        transaction().commitRetaining();
        broker->addClass(TEntidadNota::classRef());
        connectBroker();
        e = broker->getEntity("Nota", etMain);
        ASSERT_NE(e, nullptr);
        // Tests that start editing without calling toRecord count on record 1 being current after
        // this, though the query has no ORDER BY.
        e->Open();
        ASSERT_TRUE(e->Active());

        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        layout->addWidget(other);
        frame = new TDEDBRichEditFrame(&window);
        frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        layout->addWidget(frame);
        frame->SetDataField(0, "NOTAS");
        frame->OnReturn = [this](TDEFrame *) { returns++; };
        frame->OnEscape = [this](TDEFrame *) { escapes++; };
        frame->SetDataEntity(e);
        window.resize(520, 240);
        window.show();
        // Qt reports a focus widget only while a window of the application is active, and key()
        // sends its keys to that widget.
        QApplication::setActiveWindow(&window);
    }
    // Runs even when an assertion ends a test halfway, so changed settings don't reach the next
    // test.
    void TearDown() override
    {
        SetShowFrameToolbar(true);
        DefaultFont() = TRichEditDefaultFont();
        qunsetenv("TOLVANA_SILENT_MESSAGES");
        EntityFixture::TearDown();
    }

    // A failed assertion leaves this helper but not the calling test, which would carry on with
    // the previous record.
    void toRecord(int numero) { ASSERT_TRUE(e->Query->locate("NUMERO", numero)); }
    // Reads the table rather than the entity's field, so it shows what the post wrote.
    QByteArray stored(int numero)
    {
        return scalar(QString("SELECT notas FROM Nota WHERE numero = %1").arg(numero))
            .toByteArray();
    }
    QTextEdit *editor() { return frame->DBRichEdit1; }
    void intoEditor()
    {
        QApplication::setActiveWindow(&window); // back from a dialog
        frame->SetFocus();
        ASSERT_EQ(QApplication::focusWidget(), editor());
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), mods);
    }
    // A cursor's charFormat() describes the character before it. In "Pagó la cuota" position 6
    // gives the "l" at index 5, and position 1 the first letter.
    QTextCharFormat formatAt(int position)
    {
        QTextCursor c(editor()->document());
        c.setPosition(position);
        return c.charFormat();
    }
    // Selects from "from" up to but not including "to": 5, 7 is "la" and 0, 4 is "Pagó".
    // textCursor() returns a copy, so it has to be set back on the editor.
    void selectWord(int from, int to)
    {
        QTextCursor c = editor()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        editor()->setTextCursor(c);
    }

    TDataEntity *e = nullptr;
    // Parent of the line edit and the frame, which are destroyed with it.
    QWidget window;
    QLineEdit *other = nullptr;
    TDEDBRichEditFrame *frame = nullptr;
    int returns = 0;
    int escapes = 0;
};

TEST_F(RichEditFrameTest, EditsTheBlobFieldAndSavesIt)
{
    EXPECT_EQ(frame->Label1->text(), "Notas");
    EXPECT_EQ(editor()->toPlainText(), "Pagó la cuota");
    // RTF gives sizes in half points, so \fs16 is 8.
    EXPECT_EQ(formatAt(1).fontPointSize(), 8);
    EXPECT_FALSE(frame->ToolBar1->isVisible());

    e->Query->edit();
    EXPECT_TRUE(frame->ToolBar1->isVisible());
    intoEditor();
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), " hoy");
    selectWord(5, 7); // "la"
    // With a selection, Ctrl+N makes just those characters bold; the centring that follows applies
    // to the whole paragraph.
    key(Qt::Key_N, Qt::ControlModifier);
    frame->RichEditAlignCenter1->execute();
    EXPECT_TRUE(frame->ANegrita->isChecked());
    EXPECT_TRUE(frame->grab().save(test::screenshotPath("rich_edit_frame_with_tool_bar.png")));
    other->setFocus(); // leaving writes the text into the field
    e->Query->post();
    ASSERT_FALSE(e->lastChangeFailed()) << e->lastChangeError().toStdString();

    const QByteArray saved = stored(1);
    EXPECT_TRUE(rtf::isRtf(saved)) << saved.constData();
    QTextDocument read;
    // The stored bytes go into a fresh document, so the checks below depend on what was saved and
    // not on the editor's own state.
    EXPECT_TRUE(rtf::readRtf(saved, &read));
    EXPECT_EQ(read.toPlainText(), "Pagó la cuota hoy");
    QTextCursor c(&read);
    c.setPosition(6);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    // Position 2 lies in "Pagó", outside the selection, and shows that bold did not spread.
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Normal);
    EXPECT_EQ(c.charFormat().fontPointSize(), 8);
    EXPECT_TRUE(read.begin().blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(frame->ToolBar1->isVisible());
}

// A text blob takes the same rich text as text; characters Windows-1252 lacks travel as \u.
TEST_F(RichEditFrameTest, ATextBlobTakesRichTextToo)
{
    auto *obs = new TDEDBRichEditFrame(&window);
    window.layout()->addWidget(obs);
    obs->SetDataField(0, "OBS");
    obs->SetDataEntity(e);
    e->Query->edit();
    obs->SetFocus();
    QTest::keyClicks(obs->DBRichEdit1, "Cuota: 10 ");
    obs->DBRichEdit1->insertPlainText("€ Ω"); // as a paste or an input method brings them
    other->setFocus();
    e->Query->post();
    ASSERT_FALSE(e->lastChangeFailed()) << e->lastChangeError().toStdString();
    const QVariant saved = scalar("SELECT obs FROM Nota WHERE numero = 1");
    EXPECT_EQ(saved.metaType().id(), QMetaType::QString);
    const QByteArray bytes = saved.toString().toLatin1();
    EXPECT_TRUE(rtf::isRtf(bytes));
    EXPECT_TRUE(bytes.contains("\\u937?")) << bytes.constData();
    EXPECT_EQ(rtf::plainText(bytes), "Cuota: 10 € Ω");
    EXPECT_EQ(obs->DBRichEdit1->toPlainText(), "Cuota: 10 € Ω"); // read back after the post
}

// What the reader cannot take as rich text is shown as it is and stored back byte for byte
// unless the user changes it; a change stores rich text that keeps the old text.
TEST_F(RichEditFrameTest, TextThatIsNotRichTextIsKeptUnlessChanged)
{
    struct Case
    {
        int numero;
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {2, kPlain, "Inscripción\n[Débito en cuenta asociada]"},
        {4, kDamaged, "sin cerrar"},
        {1, kWordPad, "Pagó la cuota"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.numero);
        toRecord(c.numero);
        // The carriage return of record 2 shows as a line break, and the damaged record shows its
        // text without the RTF codes. Neither shown text equals its bytes, so storing the bytes
        // back unchanged means the shown text was not written.
        EXPECT_EQ(editor()->toPlainText(), c.shown);
        e->Query->edit();
        intoEditor();
        editor()->moveCursor(QTextCursor::End); // moving and selecting change nothing
        editor()->selectAll();
        other->setFocus();
        e->Query->post();
        EXPECT_EQ(stored(c.numero), c.bytes);
    }
    toRecord(2);
    e->Query->edit();
    intoEditor();
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), "!");
    other->setFocus();
    e->Query->post();
    EXPECT_EQ(rtf::plainText(stored(2)), "Inscripción\n[Débito en cuenta asociada]!");
    EXPECT_TRUE(rtf::isRtf(stored(2)));
}

// While the editor has the focus its keys are the frame's: the window's actions on the same keys
// (close, select, print, cancel, add) do not run; elsewhere in the window they do.
TEST_F(RichEditFrameTest, TheFramesKeysWinWhileTheEditorHasTheFocus)
{
    const QKeyCombination ctrlL(Qt::ControlModifier, Qt::Key_L),
        ctrlS(Qt::ControlModifier, Qt::Key_S), ctrlI(Qt::ControlModifier, Qt::Key_I),
        ctrlF5(Qt::ControlModifier, Qt::Key_F5), ctrlN(Qt::ControlModifier, Qt::Key_N),
        ctrlC(Qt::ControlModifier, Qt::Key_C), ctrlA(Qt::ControlModifier, Qt::Key_A);
    WindowKeys windowKeys({ctrlL, ctrlS, ctrlI, ctrlF5, ctrlN, ctrlC, ctrlA});
    e->Query->edit();

    struct Case
    {
        QKeyCombination key;
        std::function<bool()> frameActed;
    } cases[] = {
        {ctrlL, [this] { return formatAt(6).fontPointSize() == 20 && formatAt(6).fontItalic(); }},
        {ctrlS, [this] { return formatAt(6).fontUnderline(); }},
        {ctrlI, [this] { return formatAt(6).fontItalic(); }},
        {ctrlN, [this] { return formatAt(6).fontWeight() == QFont::Bold; }},
        {ctrlF5,
         [this] {
             const bool shown = frame->PopupMenu1->isVisible() &&
                                frame->PopupMenu1->pos() == editor()->mapToGlobal(QPoint(0, 0));
             // Closed inside the check, after its position is read, because an open popup would
             // take the keys of the cases that follow.
             frame->PopupMenu1->close();
             return shown;
         }},
        {ctrlC, [] { return QApplication::clipboard()->text() == "la"; }},
        {ctrlA, [this] { return editor()->textCursor().selectedText() == "Pagó la cuota"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        toRecord(1);
        e->Query->edit();
        intoEditor();
        selectWord(5, 7);
        // Keeps text copied earlier from passing the Ctrl+C check.
        QApplication::clipboard()->clear();
        // The font dialog, should it open, takes a font and is confirmed.
        QTimer::singleShot(0, [] {
            // The dialog opened by Ctrl+L runs its own event loop inside key(), so this zero timer
            // has to be queued before the key is sent. For the other keys there is no modal widget
            // and it does nothing.
            if (auto *d = qobject_cast<QFontDialog *>(QApplication::activeModalWidget())) {
                QFont f("DejaVu Sans", 20);
                f.setItalic(true);
                d->setCurrentFont(f);
                d->accept();
            }
        });
        key(c.key.key(), c.key.keyboardModifiers());
        // Lets the timer fire within its own case when no dialog has consumed it.
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.frameActed());
        EXPECT_EQ(windowKeys.ran(c.key), 0);
        EXPECT_TRUE(window.isVisible());
        // Drops the formatting, so the next case starts again from the stored text.
        e->Query->cancel();
    }

    // Elsewhere the window has them; so has the editor Ctrl+A while the record is browsed.
    other->setFocus();
    // Ctrl+C and Ctrl+A are left out because a line edit claims them as its own editing keys.
    for (QKeyCombination k : {ctrlL, ctrlS, ctrlI, ctrlF5, ctrlN})
        key(k.key(), k.keyboardModifiers());
    for (QKeyCombination k : {ctrlL, ctrlS, ctrlI, ctrlF5, ctrlN})
        EXPECT_EQ(windowKeys.ran(k), 1) << QKeySequence(k).toString().toStdString();
    toRecord(1);
    intoEditor();
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(windowKeys.ran(ctrlA), 1);
}

TEST_F(RichEditFrameTest, EnterAndEscape)
{
    // Escape is reported on the second of two Esc in a row, and a key in between breaks the pair.
    // Ctrl+Enter reports a return without adding a paragraph, plain Enter adds one, and
    // Ctrl+Shift+Enter does neither.
    struct Case
    {
        const char *keys;
        QList<QKeyCombination> sequence;
        int returns;
        int escapes;
        int paragraphs;
    } cases[] = {
        {"Esc, Esc", {Qt::Key_Escape, Qt::Key_Escape}, 0, 1, 1},
        {"Esc, x, Esc", {Qt::Key_Escape, Qt::Key_X, Qt::Key_Escape}, 0, 0, 1},
        {"Ctrl+Enter", {Qt::ControlModifier | Qt::Key_Return}, 1, 0, 1},
        {"keypad Ctrl+Enter", {Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Enter}, 1, 0, 1},
        {"Enter", {Qt::Key_Return}, 0, 0, 2},
        {"Ctrl+Shift+Enter", {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Return}, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        toRecord(1);
        e->Query->edit();
        returns = escapes = 0;
        other->setFocus(); // an Esc row of the case before ends here
        intoEditor();
        for (QKeyCombination k : c.sequence)
            key(k.key(), k.keyboardModifiers());
        EXPECT_EQ(returns, c.returns);
        EXPECT_EQ(escapes, c.escapes);
        // Counted before the cancel, which discards the edit.
        EXPECT_EQ(editor()->document()->blockCount(), c.paragraphs);
        e->Query->cancel();
    }
}

TEST_F(RichEditFrameTest, TheToolBarFollowsEditingAndTheSetting)
{
    EXPECT_FALSE(frame->ToolBar1->isVisible());
    e->Query->edit();
    EXPECT_TRUE(frame->ToolBar1->isVisible());
    EXPECT_EQ(frame->ComboBox2->currentText(), "8");
    e->Query->cancel();
    EXPECT_FALSE(frame->ToolBar1->isVisible());

    SetShowFrameToolbar(false);
    // A marker the record cannot produce, since its text is size 8: finding 99 after edit() shows
    // that the list was not refreshed.
    frame->ComboBox2->setEditText("99");
    e->Query->edit();
    EXPECT_FALSE(frame->ToolBar1->isVisible());
    EXPECT_EQ(frame->ComboBox2->currentText(), "99"); // not kept up to date either
    e->Query->cancel();
    // Must be back on before the read-only check, or the toolbar would be hidden because of the
    // setting and the check would prove nothing.
    SetShowFrameToolbar(true);

    e->Query->fieldByName("NOTAS")->setReadOnly(true);
    e->Query->edit();
    EXPECT_FALSE(frame->ToolBar1->isVisible());
    e->Query->cancel();
}

TEST_F(RichEditFrameTest, AnEmptyFieldStartsWithTheDefaultFont)
{
    // DefaultFont() returns the shared object itself, so these calls change what frames read from
    // then on. It is set before record 3 becomes current.
    DefaultFont().setFamily("DejaVu Sans");
    DefaultFont().setPointSize(14);
    DefaultFont().setBold(true);
    DefaultFont().SetColor(ui::Colour::fromRgb(200, 0, 0));
    DefaultFont().SetUseIt(true);

    toRecord(3);
    e->Query->edit();
    intoEditor();
    QTest::keyClicks(editor(), "x");
    const QTextCharFormat typed = formatAt(1);
    EXPECT_EQ(typed.property(QTextFormat::FontFamilies).toStringList().value(0), "DejaVu Sans");
    EXPECT_EQ(typed.fontPointSize(), 14);
    EXPECT_EQ(typed.fontWeight(), QFont::Bold);
    EXPECT_EQ(typed.foreground().color(), QColor(200, 0, 0));
    e->Query->cancel();
    // An empty field left empty stays NULL, default font or not.
    e->Query->edit();
    other->setFocus();
    // The focus has entered and left the editor with the default font in force, yet nothing was
    // typed, so no empty RTF document may be stored.
    e->Query->post();
    EXPECT_TRUE(scalar("SELECT notas FROM Nota WHERE numero = 3").isNull());

    // A field that holds text keeps its own look.
    toRecord(1);
    e->Query->edit();
    EXPECT_EQ(formatAt(1).fontPointSize(), 8);
    EXPECT_EQ(formatAt(1).fontWeight(), QFont::Normal);
    e->Query->cancel();

    // Without the setting an empty field starts plain; bold on it is bold for the text to come.
    DefaultFont().SetUseIt(false);
    toRecord(3);
    e->Query->edit();
    intoEditor();
    EXPECT_FALSE(frame->ANegrita->isChecked());
    // There is no text to format yet, so the action has to change the format that the next typed
    // character takes.
    frame->ANegrita->execute();
    EXPECT_TRUE(frame->ANegrita->isChecked());
    QTest::keyClicks(editor(), "y");
    EXPECT_EQ(formatAt(1).fontWeight(), QFont::Bold);
    e->Query->cancel();
}

TEST_F(RichEditFrameTest, TheFontAndSizeLists)
{
    e->Query->edit();
    intoEditor();
    selectWord(0, 4);
    const int dejaVu = frame->ComboBox1->findText("DejaVu Sans");
    // findText gives -1 when the font is not installed, and the rest would then test nothing.
    ASSERT_GE(dejaVu, 0);
    frame->ComboBox1->setCurrentIndex(dejaVu);
    // Setting the index from code doesn't emit activated, which Qt keeps for a choice made by the
    // user, so the test emits it.
    emit frame->ComboBox1->activated(dejaVu);
    EXPECT_EQ(formatAt(2).property(QTextFormat::FontFamilies).toStringList().value(0),
              "DejaVu Sans");
    EXPECT_EQ(formatAt(6).property(QTextFormat::FontFamilies).toStringList().value(0), "Tahoma");
    selectWord(0, 4);
    QTest::keyClicks(frame->ComboBox2->lineEdit(), "abc");
    // Letters in the size box leave the selection at 8; below, 20 followed by Enter is applied to
    // it, while position 6, outside the selection, stays at 8.
    EXPECT_EQ(formatAt(2).fontPointSize(), 8);
    frame->ComboBox2->lineEdit()->clear();
    QTest::keyClicks(frame->ComboBox2->lineEdit(), "20");
    QTest::keyClick(frame->ComboBox2->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(formatAt(2).fontPointSize(), 20);
    EXPECT_EQ(formatAt(6).fontPointSize(), 8);
    EXPECT_EQ(QApplication::focusWidget(), editor());
    e->Query->cancel();
}

} // namespace

#include "RichEditFrameTest.moc"

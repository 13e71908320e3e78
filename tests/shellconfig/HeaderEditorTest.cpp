// The custom header's editor: its keys while it has the focus, formatting an empty editor, and the
// rich text it gives and takes.
#include "shell/config/HeaderEditor.h"

#include "platform/ui/Action.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

class HeaderEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.show();
        editor.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, 60000));
        editor.RichEdit1->setFocus();
    }
    void type(const QString &text) { QTest::keyClicks(editor.RichEdit1, text); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        QTest::keyClick(editor.RichEdit1, k, mods);
    }
    QTextCharFormat formatAt(int position)
    {
        QTextCursor cursor(editor.RichEdit1->document());
        cursor.setPosition(position);
        return cursor.charFormat();
    }
    HeaderEditor editor;
};

// In an empty editor the style keys set what is typed next; their checked state follows it.
TEST_F(HeaderEditorTest, StyleKeysInAnEmptyEditorSetWhatIsTypedNext)
{
    key(Qt::Key_N);
    key(Qt::Key_I);
    key(Qt::Key_S);
    type("Gimnasio");
    const QTextCharFormat format = formatAt(3);
    EXPECT_EQ(format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(format.fontItalic());
    EXPECT_TRUE(format.fontUnderline());
    editor.ANegrita->update();
    EXPECT_TRUE(editor.ANegrita->isChecked());
    EXPECT_EQ(editor.RichEdit1->toPlainText(), "Gimnasio") << "no key reached the text";

    // With text, they act on the selection.
    key(Qt::Key_A);
    key(Qt::Key_N);
    EXPECT_EQ(formatAt(3).fontWeight(), QFont::Normal);
    editor.ANegrita->update();
    EXPECT_FALSE(editor.ANegrita->isChecked());
}

TEST_F(HeaderEditorTest, TheFontKeyAsksForAFontAndCtrlF5OpensTheMenu)
{
    type("Hola");
    key(Qt::Key_A);
    editor.pickFont = [](QFont &font) {
        font = QFont("DejaVu Serif", 18);
        return true;
    };
    key(Qt::Key_L);
    EXPECT_EQ(formatAt(2).font().family(), "DejaVu Serif");
    EXPECT_EQ(formatAt(2).font().pointSize(), 18);

    std::optional<bool> shown;
    QTimer::singleShot(0, &editor, [&] {
        shown = editor.PopupMenu1->isVisible();
        editor.PopupMenu1->close();
    });
    key(Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 60000));
    EXPECT_TRUE(*shown);
}

TEST_F(HeaderEditorTest, TheHeaderIsRichTextAndAnEmptyEditorGivesNothing)
{
    EXPECT_TRUE(editor.rtf().isEmpty());
    type("Calle Mayor 1");
    editor.ACentrado->execute();
    const QByteArray rtf = editor.rtf();
    EXPECT_TRUE(rtf.startsWith("{\\rtf"));
    HeaderEditor other;
    // What unpacking leaves after the document is no part of it.
    other.setRtf(rtf + QByteArray(2, '\0'));
    EXPECT_EQ(other.RichEdit1->toPlainText(), "Calle Mayor 1");
    EXPECT_EQ(other.RichEdit1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    other.setRtf(QByteArray(2, '\0'));
    EXPECT_TRUE(other.RichEdit1->toPlainText().isEmpty());
}

} // namespace

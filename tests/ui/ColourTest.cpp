/*
 * Checks that a Colour keeps its 32-bit value through text, paint and back, that bad text is
 * refused, and that a field's colour reaches its palette. The application's palette supplies the
 * expected system and default colours, so a running QApplication is needed.
 */
#include "platform/ui/Colour.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

using tolvana::ui::Colour;

TEST(ColourTest, StoredIntegersTextsAndPaintRoundTrip)
{
    // Red is the lowest byte: $00FF8000 has red 0x00, green 0x80 and blue 0xFF, painted as (0,
    // 128, 255).
    struct Case
    {
        const char *text;
        std::int32_t stored;
        QColor painted; // invalid: none
    } cases[] = {
        {"$000000FF", 0x000000FF, QColor(255, 0, 0)},
        {"$00FF8000", 0x00FF8000, QColor(0, 128, 255)},
        {"$1FFFFFFF", Colour::None, QColor()},
        {"$FF000018", std::int32_t(0xFF000018u),
         QApplication::palette().color(QPalette::ToolTipBase)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Colour read(0);
        ASSERT_TRUE(read.fromText(c.text));
        EXPECT_EQ(read.stored(), c.stored);
        EXPECT_EQ(read.toText(), c.text);
        EXPECT_EQ(read.toQColor(), c.painted);
        // A system colour paints as whatever the palette holds, so its identity cannot come back
        // from a QColor.
        if (read.isRgb()) {
            EXPECT_EQ(Colour::fromQColor(c.painted), read);
        }
        // Hidden and restored by complement, as the highlight does.
        EXPECT_EQ(Colour(~~read.stored()), read);
    }
    Colour decimal(0);
    ASSERT_TRUE(decimal.fromText("16744448"));
    EXPECT_EQ(decimal, Colour::fromRgb(0, 128, 255));
}

TEST(ColourTest, BadTextIsRefusedAndChangesNothing)
{
    // The long ones do not fit in 32 bits: nine hexadecimal digits, and a decimal above
    // 4294967295.
    for (const char *bad : {"", "$", "$123456789", "rojo", "$GG000000", "99999999999"}) {
        SCOPED_TRACE(bad);
        Colour c = Colour::fromRgb(1, 2, 3);
        EXPECT_FALSE(c.fromText(bad));
        EXPECT_EQ(c, Colour::fromRgb(1, 2, 3));
    }
}

TEST(ColourTest, FieldColourIsKeptAsSetAndPainted)
{
    QLineEdit edit;
    EXPECT_EQ(tolvana::ui::fieldColour(&edit), Colour::system(Colour::WindowBackground));
    tolvana::ui::setFieldColour(&edit, Colour::fromRgb(10, 20, 30));
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(10, 20, 30));
    // With no colour of its own the edit goes back to the application's base colour.
    tolvana::ui::setFieldColour(&edit, Colour::none());
    EXPECT_EQ(tolvana::ui::fieldColour(&edit), Colour::none());
    EXPECT_EQ(edit.palette().color(QPalette::Base),
              QApplication::palette(&edit).color(QPalette::Base));
}

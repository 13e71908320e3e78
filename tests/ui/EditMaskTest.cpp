#include "platform/ui/EditMask.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using tolvana::ui::editMask;

// The masks in the fields' notation, as Qt's input masks: the digit that must be typed and the
// one that may be swap their letters, the separators follow the settings, literals Qt would read
// as places are escaped.
TEST(EditMaskTest, MasksTranslateToQtsNotation)
{
    struct Case
    {
        const char *mask;
        QChar dateSeparator, timeSeparator;
        QString inputMask;
        bool keepLiterals;
    } cases[] = {
        {"99/99/0099", u'/', u':', "00/00/9900;_", true},
        {"99/99/0099 90:99;1;_", u'/', u':', "00/00/9900 09:00;_", true},
        {"99/99/0099 90:99;1;_", u'-', u'.', "00-00-9900 09.00;_", true},
        {"!>LL-0000;0; ", u'/', u':', ">AA-9999; ", false},
        {"<>ca\\0A;1;*", u'/', u':', "!xn\\0N;*", true},
        {"(999) D_#", u'/', u':', "(000) \\D #;_", true},
        {"<lC", u'/', u':', "<aX;_", true},
        {"", u'/', u':', "", true},
        {"---;0;_", u'/', u':', "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        const auto m = editMask(QString::fromUtf8(c.mask), c.dateSeparator, c.timeSeparator);
        EXPECT_EQ(m.inputMask, c.inputMask);
        EXPECT_EQ(m.keepLiterals, c.keepLiterals);
    }
}

// What a masked edit shows, typed into by the keyboard, turns into the field's text.
TEST(EditMaskTest, TypedPlacesGiveTheFieldsText)
{
    struct Case
    {
        const char *mask, *keys, *shown, *typed;
    } cases[] = {
        {"99/99/0099", "15031990", "15/03/1990", "15/03/1990"},
        {"99/99/0099", "", "__/__/____", ""},
        {"99/99/0099 90:99;1;_", "15031990", "15/03/1990 __:__", "15/03/1990"},
        {"99/99/0099 90:99;1;_", "150319900930", "15/03/1990 09:30", "15/03/1990 09:30"},
        {"99/99/0099 90:99;1;_", "150390", "15/03/90__ __:__", "15/03/90"},
        {"!>LL-0000;0;_", "ab12", "AB-12__", "AB12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask + std::string(" ") + c.keys);
        const auto m = editMask(QString::fromUtf8(c.mask));
        QLineEdit edit;
        edit.setInputMask(m.inputMask);
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, QString::fromUtf8(c.keys));
        EXPECT_EQ(edit.displayText(), c.shown);
        EXPECT_EQ(m.typedText(edit.displayText()), c.typed);
    }
}

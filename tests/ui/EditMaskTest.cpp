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
        // Qt ends a mask at its first ";", escaped or not: a literal one is shown as its twin.
        {"000\\;000;0;_", u'/', u':', "999\u037e999;_", false},
        {"99/99/0099", u';', u':', "00\u037e00\u037e9900;_", true},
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
        {"000\\;000;1;_", "123456", "123\u037e456", "123;456"},
        {"000\\;000;1;_", "12", "12_\u037e___", "12"},
        {"000\\;000;0;_", "123456", "123\u037e456", "123456"},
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

// A field's text put in the edit comes back as it was, a literal ";" included.
TEST(EditMaskTest, AFieldsTextShownComesBackUnchanged)
{
    const struct
    {
        const char *mask, *text;
    } cases[] = {{"000\\;000", "123;456"}, {"99/99/0099", "12/03/1990"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto m = editMask(QString::fromUtf8(c.mask));
        QLineEdit edit;
        edit.setInputMask(m.inputMask);
        edit.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(m.typedText(edit.displayText()), c.text);
    }
}

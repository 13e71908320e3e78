/*
 * Checks the functions that turn window preferences into text and back, and the one that brings a
 * saved rectangle back onto the present screens. Most tests run a table of inputs, tracing each
 * row so that a failure names it. Unreadable text gives an empty optional, the current value or a
 * default, depending on the reader, and the writers are checked by reading their output again.
 */
#include "visual/window/WindowPrefs.h"

#include <gtest/gtest.h>

using namespace tolvana::window;

namespace {

// Rectangles are compared as text, so a failure shows a line such as "(10, 20) 640x480".
QString text(const QRect &r)
{
    return QStringLiteral("(%1, %2) %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST(WindowPrefs, BooleanTexts)
{
    // An empty optional means the text is no boolean. Numbers count by being zero or not, so "1.5"
    // is true and "0.0" false, while "nan" is refused although it can name a floating value.
    const struct
    {
        const char *text;
        std::optional<bool> value;
    } rows[] = {
        {"-1", true},     {"0", false},   {"2", true},       {"TRUE", true}, {"true", true},
        {"False", false}, {" 0 ", false}, {"1.5", true},     {"0.0", false}, {"yes", {}},
        {"", {}},         {"nan", {}},    {"verdadero", {}}, {"-1x", {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(readBoolean(QString::fromUtf8(row.text)), row.value);
    }
    for (const bool value : {true, false})
        EXPECT_EQ(readBoolean(writeBoolean(value)), value);
    EXPECT_EQ(writeBoolean(true), QStringLiteral("-1"));
    EXPECT_EQ(writeBoolean(false), QStringLiteral("0"));
}

TEST(WindowPrefs, IntegerTexts)
{
    // The whole text must be a decimal integer that fits an int, spaces around it aside:
    // 2147483647 is the largest accepted, 99999999999 overflows and gives no value.
    const struct
    {
        const char *text;
        std::optional<int> value;
    } rows[] = {
        {"640", 640}, {"-5", -5},          {" 12 ", 12}, {"+7", 7},
        {"", {}},     {"12a", {}},         {"0x10", {}}, {"1,000", {}},
        {"1.0", {}},  {"99999999999", {}}, {"-", {}},    {"2147483647", 2147483647},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(readInteger(QString::fromUtf8(row.text)), row.value);
    }
}

// Each part is cut at the next comma; a missing comma leaves its part empty and carries the rest
// on.
TEST(WindowPrefs, SizePosKeepsWhatItCannotRead)
{
    const QRect current(1, 2, 300, 400);
    // In "10,20" x takes 10; the rest, "20", has no comma, so y and width stay 2 and 300 and the
    // height takes 20. With five numbers the height part is "480,5", which is unreadable and
    // leaves 400. Sizes of zero or less also keep the current ones, but negative positions are
    // valid.
    const struct
    {
        const char *text;
        QRect read;
    } rows[] = {
        {"10,20,640,480", {10, 20, 640, 480}},
        {"10,20", {10, 2, 300, 20}},
        {"10,20,30", {10, 20, 300, 30}},
        {"", current},
        {"garbage", current},
        {"a,b,c,d", current},
        {"10,,30,40", {10, 2, 30, 40}},
        {"-5,-20,100,100", {-5, -20, 100, 100}},
        {" 10 , 20 , 640 , 480 ", {10, 20, 640, 480}},
        {"10,20,-640,0", {10, 20, 300, 400}},
        {"10,20,640,480,5", {10, 20, 640, 400}},
        {",,,", current},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(text(readSizePos(QString::fromUtf8(row.text), current)), text(row.read));
    }
}

TEST(WindowPrefs, SizePosReadsBackWhatItWrites)
{
    EXPECT_EQ(writeSizePos(QRect(10, 20, 640, 480)), QStringLiteral("10,20,640,480"));
    // The fallback rectangle shares no value with either one written, so a part that failed to
    // read would show.
    for (const QRect &bounds : {QRect(10, 20, 640, 480), QRect(-1200, -8, 1, 1)})
        EXPECT_EQ(text(readSizePos(writeSizePos(bounds), QRect(0, 0, 50, 50))), text(bounds));
}

// States outside 0 to 2 and unreadable texts fall back to 0.
TEST(WindowPrefs, WindowStates)
{
    const struct
    {
        const char *text;
        int state;
    } rows[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 0}, {"-1", 0}, {"max", 0}, {"", 0}, {" 2", 2}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(readWindowState(QString::fromUtf8(row.text)), row.state);
    }
}

// Two screens side by side, the second one shorter.
TEST(WindowPrefs, BoundsAreClampedToTheScreens)
{
    // The title decides: a body may hang below the screen. Otherwise the window moves just far
    // enough: the second screen ends at x 3200, so a width of 800 gives 2400; its height of 1024
    // less 300 gives 724. A window larger than its screen is cut to it.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const struct
    {
        const char *name;
        QRect saved;
        QRect shown;
    } rows[] = {
        {"inside a screen", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"across both screens", {1800, 100, 400, 300}, {1800, 100, 400, 300}},
        {"body below the screen, title on it", {100, 900, 800, 600}, {100, 900, 800, 600}},
        {"on a screen that is gone", {3500, 200, 800, 600}, {2400, 200, 800, 600}},
        {"larger than the screen it comes back to", {3500, 200, 2000, 1200}, {1920, 0, 1280, 1024}},
        {"title above the top", {100, -500, 800, 600}, {100, 0, 800, 600}},
        {"title below the bottom", {100, 1070, 800, 600}, {100, 480, 800, 600}},
        {"title partly left of the screens", {-100, 100, 800, 600}, {0, 100, 800, 600}},
        {"below the shorter screen", {2000, 1030, 400, 300}, {2000, 724, 400, 300}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text(clampToScreens(row.saved, screens)), text(row.shown));
    }
    // With no screens there is nothing to clamp to, and the rectangle comes back unchanged.
    EXPECT_EQ(text(clampToScreens(QRect(5000, 5000, 10, 10), {})), text(QRect(5000, 5000, 10, 10)));
}

} // namespace

/*
 * Converts settings between their stored text and the values the shell works with. Most readers
 * turn text they cannot use into a fixed value, while the colour reader reports failure and leaves
 * the fallback to its caller. Colours pass through one name table in both directions; booleans of
 * the platform's form, integers and the report header are handed to shared helpers. Nothing here
 * keeps state between calls.
 */
#include "shell/config/ShellSettings.h"

#include "visual/report/FRTemplateReport.h"
#include "visual/window/WindowPrefs.h"

#include <array>

namespace ShellSettings {

namespace {

using tolvana::ui::Colour;

struct NamedColour
{
    const char *name;
    // Blue is the high byte and red the low one: clRed is 0x0000FF and clBlue 0xFF0000.
    std::int32_t value;
};

constexpr std::int32_t sys(int index)
{
    // Without the flag clScrollBar, index 0, would equal clBlack, also 0, and the two could not be
    // told apart when a name is looked up by value.
    return Colour::SystemFlag | index;
}

// The names the platform gives its colour constants; a stored colour with a name is written by it.
constexpr std::array<NamedColour, 43> kNames = {{
    {"clBlack", 0x000000},        {"clMaroon", 0x000080},
    {"clGreen", 0x008000},        {"clOlive", 0x008080},
    {"clNavy", 0x800000},         {"clPurple", 0x800080},
    {"clTeal", 0x808000},         {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},       {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},         {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},         {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},         {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},   {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},        {"clMedGray", 0xA4A0A0},
    {"clScrollBar", sys(0)},      {"clBackground", sys(1)},
    {"clActiveCaption", sys(2)},  {"clInactiveCaption", sys(3)},
    {"clMenu", sys(4)},           {"clWindow", sys(5)},
    {"clWindowFrame", sys(6)},    {"clMenuText", sys(7)},
    {"clWindowText", sys(8)},     {"clCaptionText", sys(9)},
    {"clActiveBorder", sys(10)},  {"clInactiveBorder", sys(11)},
    {"clAppWorkSpace", sys(12)},  {"clHighlight", sys(13)},
    {"clHighlightText", sys(14)}, {"clBtnFace", sys(15)},
    {"clBtnShadow", sys(16)},     {"clGrayText", sys(17)},
    {"clBtnText", sys(18)},       {"clInactiveCaptionText", sys(19)},
    {"clInfoText", sys(23)},      {"clInfoBk", sys(24)},
    {"clNone", Colour::None},
}};

} // namespace

bool readTrue(const QString &text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool readNotFalse(const QString &text)
{
    // Empty or unknown text counts as on, the opposite of readTrue. Nothing is trimmed, so "false"
    // with a space before it is on too.
    return text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

QString writeTrueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool readPlatformBoolean(const QString &text)
{
    return tolvana::window::readBoolean(text).value_or(false);
}

QString writeMinusOneZero(bool value)
{
    return tolvana::window::writeBoolean(value);
}

int readAccess(const QString &text)
{
    return tolvana::window::readInteger(text.trimmed()).value_or(0);
}

quint16 readPort(const QString &text)
{
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok, 10);
    // The range is tested on the wide number before narrowing: cast first, 65537 would pass as
    // port 1.
    return ok && port <= 65535 ? quint16(port) : 0;
}

bool readColour(const QString &text, Colour &colour)
{
    const QString word = text.trimmed();
    for (const NamedColour &named : kNames) {
        if (word.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0) {
            colour = Colour(named.value);
            return true;
        }
    }
    // Reached when no name matched; empty text is refused before fromText is asked.
    return !word.isEmpty() && colour.fromText(word);
}

QString writeColour(Colour colour)
{
    // Only an exact value gets a name: 0x0000FF is written as clRed, while 0x0000FE has no entry
    // and goes to toText.
    for (const NamedColour &named : kNames)
        if (named.value == colour.stored())
            return QLatin1String(named.name);
    return colour.toText();
}

Colour defaultHighlight()
{
    return Colour::system(Colour::InfoBackground);
}

QString packHeader(const QByteArray &rtf)
{
    // The template reports read it: one format, theirs.
    return packCustomHeader(rtf);
}

QByteArray unpackHeader(const QString &packed)
{
    return unpackCustomHeader(packed);
}

} // namespace ShellSettings

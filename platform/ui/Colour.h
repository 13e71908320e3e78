#pragma once

#include "platform/platform_global.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>

class QWidget;

namespace tolvana::ui {

// A colour as the system stores it: one 32-bit integer whose low three bytes are red, green and
// blue in that order (0x00BBGGRR), a system colour (0xFF000000 plus the index of a role of the
// desktop's scheme), or "none" (0x1FFFFFFF). Preferences and field colours keep that integer, and
// the window highlight hides and restores a colour through its bitwise complement, so the integer
// is the value and a QColor is only what it paints as.
class TOLVANA_PLATFORM_EXPORT Colour
{
public:
    static constexpr std::int32_t None = 0x1FFFFFFF;
    static constexpr std::int32_t Default = 0x20000000;
    static constexpr std::int32_t SystemFlag = std::int32_t(0xFF000000u);

    // Indices of the system colours the system uses.
    enum SystemIndex {
        ScrollBar = 0,
        Background = 1,
        WindowBackground = 5, // the background of editors
        WindowText = 8,
        Highlight = 13,
        HighlightText = 14,
        ButtonFace = 15,
        GrayText = 17,
        ButtonText = 18,
        InfoText = 23,
        InfoBackground = 24,
    };

    constexpr Colour() = default;
    constexpr explicit Colour(std::int32_t stored) : m_value(stored) {}
    static Colour fromRgb(int red, int green, int blue);
    static Colour fromQColor(const QColor &colour);
    static constexpr Colour system(SystemIndex index) { return Colour(SystemFlag | index); }
    static constexpr Colour none() { return Colour(None); }

    std::int32_t stored() const { return m_value; }
    bool isNone() const { return m_value == None || m_value == Default; }
    bool isSystem() const { return (m_value & SystemFlag) == SystemFlag; }
    bool isRgb() const { return m_value >= 0 && m_value <= 0xFFFFFF; }

    // What it paints as; a system colour through the palette given (the application's when
    // none). None and anything that is neither gives an invalid QColor.
    QColor toQColor(const QPalette &palette = QPalette()) const;

    // "$" and eight hex digits, as the preference store keeps colours ("$00FF8000").
    QString toText() const;
    // Reads that form and plain decimal integers; answers false and leaves the colour alone on
    // anything else.
    bool fromText(const QString &text);

    friend constexpr bool operator==(Colour a, Colour b) { return a.m_value == b.m_value; }

private:
    std::int32_t m_value = SystemFlag | WindowBackground;
};

// The field colour of an editor: the background its text is written on. "None" gives the editor
// its style's own background back. The colour is kept on the widget as set, so reading it gives
// a system colour back as the system colour, not as what it painted.
TOLVANA_PLATFORM_EXPORT void setFieldColour(QWidget *editor, Colour colour);
TOLVANA_PLATFORM_EXPORT Colour fieldColour(const QWidget *editor);

} // namespace tolvana::ui

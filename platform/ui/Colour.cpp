/*
 * Converts a stored colour integer to and from QColor and text, and puts it on an editor's
 * background. System colours are resolved against a palette only when painted, by way of roleOf.
 * setFieldColour keeps the integer as a widget property beside the palette change, and fieldColour
 * reads that property back, never the palette.
 */
#include "platform/ui/Colour.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace tolvana::ui {

namespace {

const char *const FieldColourProperty = "tolvanaFieldColour";

// The index is a plain int because toQColor passes any low byte. For an unlisted one role stays
// unset, so the answer must be tested first.
bool roleOf(int index, QPalette::ColorRole &role)
{
    switch (index) {
    case Colour::WindowBackground:
        role = QPalette::Base;
        return true;
    case Colour::WindowText:
        role = QPalette::Text;
        return true;
    case Colour::Highlight:
        role = QPalette::Highlight;
        return true;
    case Colour::HighlightText:
        role = QPalette::HighlightedText;
        return true;
    case Colour::ButtonFace:
        role = QPalette::Button;
        return true;
    case Colour::ButtonText:
        role = QPalette::ButtonText;
        return true;
    case Colour::GrayText:
        role = QPalette::PlaceholderText;
        return true;
    case Colour::InfoText:
        role = QPalette::ToolTipText;
        return true;
    case Colour::InfoBackground:
        role = QPalette::ToolTipBase;
        return true;
    case Colour::ScrollBar:
    case Colour::Background:
        role = QPalette::Window;
        return true;
    default:
        return false;
    }
}

} // namespace

Colour Colour::fromRgb(int red, int green, int blue)
{
    // Red goes lowest: (255, 128, 0) gives 0x000080FF. Each part keeps its low eight bits, so 256
    // becomes 0.
    return Colour(std::int32_t((blue & 0xFF) << 16 | (green & 0xFF) << 8 | (red & 0xFF)));
}

Colour Colour::fromQColor(const QColor &colour)
{
    if (!colour.isValid())
        return none();
    return fromRgb(colour.red(), colour.green(), colour.blue());
}

QColor Colour::toQColor(const QPalette &palette) const
{
    if (isRgb())
        return QColor(m_value & 0xFF, (m_value >> 8) & 0xFF, (m_value >> 16) & 0xFF);
    QPalette::ColorRole role;
    if (isSystem() && roleOf(m_value & 0xFF, role))
        return palette.color(role);
    return QColor();
}

QString Colour::toText() const
{
    // Unsigned, since system colours are negative as stored: 0xFF000005 gives "$FF000005".
    return QStringLiteral("$%1").arg(quint32(m_value), 8, 16, QLatin1Char('0')).toUpper();
}

bool Colour::fromText(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1Char('$'))) {
        const QString digits = t.mid(1);
        ok = !digits.isEmpty() && digits.size() <= 8;
        if (ok)
            v = digits.toLongLong(&ok, 16);
    } else {
        v = t.toLongLong(&ok, 10);
        // Both the signed and the unsigned reading of the 32 bits are accepted.
        ok = ok && v >= INT32_MIN && v <= qint64(UINT32_MAX);
    }
    if (!ok)
        return false;
    // 4278190085 and -16777211 both end here as 0xFF000005.
    m_value = std::int32_t(quint32(v));
    return true;
}

void setFieldColour(QWidget *editor, Colour colour)
{
    if (!editor)
        return;
    editor->setProperty(FieldColourProperty, colour.stored());
    QPalette palette = editor->palette();
    // Resolved against the application's palette: the editor's own Base may still hold the colour
    // of an earlier call.
    const QColor painted = colour.toQColor(QApplication::palette(editor));
    palette.setColor(QPalette::Base, painted.isValid()
                                         ? painted
                                         : QApplication::palette(editor).color(QPalette::Base));
    editor->setPalette(palette);
}

Colour fieldColour(const QWidget *editor)
{
    // A null editor, or one never given a colour, counts as having the system's window background.
    const QVariant kept = editor ? editor->property(FieldColourProperty) : QVariant();
    return kept.isValid() ? Colour(kept.toInt()) : Colour::system(Colour::WindowBackground);
}

} // namespace tolvana::ui

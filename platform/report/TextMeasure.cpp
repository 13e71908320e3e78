#include "platform/report/RichDocument.h"
#include "platform/report/TextMeasure_p.h"

#include <QFontMetricsF>

namespace tolvana::report {

TextMeasure::TextMeasure(const QFont &font) : m_font(font)
{
    m_lineSpacing = QFontMetricsF(font, measuringDevice()).lineSpacing();
}

float TextMeasure::advance(QChar c) const
{
    float &advance = m_advances[c];
    if (advance < 0)
        advance = float(QFontMetricsF(m_font, measuringDevice()).horizontalAdvance(c));
    return advance;
}

double TextMeasure::width(QStringView text) const
{
    double total = 0;
    for (QChar c : text)
        total += advance(c);
    return total;
}

bool TextMeasure::hasLetters(QStringView text) const
{
    if (!m_raw.isValid())
        m_raw = QRawFont::fromFont(m_font);
    for (QChar c : text) {
        qint8 &has = m_letters[c];
        if (has < 0)
            has = c.isSurrogate() ? 0 : qint8(m_raw.supportsCharacter(c));
        if (!has)
            return false;
    }
    return true;
}

QStringList TextMeasure::wrap(const QString &text, double width) const
{
    QStringList out;
    for (const QString &line : text.split(u'\n')) {
        if (this->width(line) <= width) {
            out << line;
            continue;
        }
        // The line being filled and its width, summed as width() sums it.
        QString current;
        double currentWidth = 0;
        qsizetype i = 0;
        while (i < line.size()) {
            // The next word with the blanks before it.
            qsizetype end = i;
            while (end < line.size() && line[end] == u' ')
                ++end;
            while (end < line.size() && line[end] != u' ')
                ++end;
            const QStringView word = QStringView(line).mid(i, end - i);
            if (!current.isEmpty() && currentWidth + this->width(word) > width) {
                out << current;
                current = word.trimmed().toString();
                currentWidth = this->width(current);
            } else {
                current += word;
                for (QChar c : word)
                    currentWidth += advance(c);
            }
            // A word longer than the whole width is cut where it no longer fits: each piece is
            // as much as fits from where the one before ended, at least one letter, so the word
            // is gone through once.
            if (current.size() > 1 && currentWidth > width) {
                qsizetype from = 0;
                while (current.size() - from > 1) {
                    double fitting = 0;
                    qsizetype to = from;
                    while (to < current.size() && (fitting += advance(current[to])) <= width)
                        ++to;
                    if (to == current.size())
                        break;
                    const qsizetype fit = std::max<qsizetype>(to - from, 1);
                    out << current.mid(from, fit);
                    from += fit;
                }
                current = current.mid(from);
                currentWidth = this->width(current);
            }
            i = end;
        }
        out << current;
    }
    return out;
}

std::shared_ptr<const TextMeasure> TextMeasure::of(const QFont &font)
{
    static RecentFonts<TextMeasure> measures(64);
    return measures.get(font.key(), [&font] { return std::make_shared<const TextMeasure>(font); });
}

} // namespace tolvana::report

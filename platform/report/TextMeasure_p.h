#pragma once

#include <QFont>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

namespace tolvana::report {

// Widths of text in one font, in design units, from each character's advance: shaping every
// value of a long listing costs far more than the listing itself. Kerning is left out, which
// the padding of every view absorbs.
class TextMeasure
{
public:
    explicit TextMeasure(const QFont &font);

    double width(QStringView text) const;
    double lineSpacing() const { return m_lineSpacing; }
    const QFont &font() const { return m_font; }
    // Whether the font itself has every letter of the text (none is drawn from another font).
    bool hasLetters(QStringView text) const;
    // A text's lines broken at blanks to fit a width; a word wider than the width is cut.
    QStringList wrap(const QString &text, double width) const;

    // The measure of a font, kept for the process (a report uses a handful of fonts).
    static const TextMeasure &of(const QFont &font);

private:
    QFont m_font;
    double m_lineSpacing = 0;
    mutable std::vector<float> m_advances; // by UTF-16 unit; negative: not measured yet
    mutable std::vector<qint8> m_letters;  // by UTF-16 unit; negative: not looked up yet
    mutable QRawFont m_raw;
};

} // namespace tolvana::report

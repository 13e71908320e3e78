#include "platform/report/RichDocument.h"
#include "platform/report/TextMeasure_p.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMutex>

namespace tolvana::report {

TextMeasure::TextMeasure(const QFont &font) : m_font(font), m_advances(65536, -1.0f)
{
    m_lineSpacing = QFontMetricsF(font, measuringDevice()).lineSpacing();
}

double TextMeasure::width(QStringView text) const
{
    double total = 0;
    std::unique_ptr<QFontMetricsF> metrics;
    for (QChar c : text) {
        float &advance = m_advances[c.unicode()];
        if (advance < 0) {
            if (!metrics)
                metrics = std::make_unique<QFontMetricsF>(m_font, measuringDevice());
            advance = float(metrics->horizontalAdvance(c));
        }
        total += advance;
    }
    return total;
}

bool TextMeasure::hasLetters(QStringView text) const
{
    if (m_letters.empty()) {
        m_letters.assign(65536, -1);
        m_raw = QRawFont::fromFont(m_font);
    }
    for (QChar c : text) {
        qint8 &has = m_letters[c.unicode()];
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
        QString current;
        qsizetype i = 0;
        while (i < line.size()) {
            // The next word with the blanks before it.
            qsizetype end = i;
            while (end < line.size() && line[end] == u' ')
                ++end;
            while (end < line.size() && line[end] != u' ')
                ++end;
            const QStringView word = QStringView(line).mid(i, end - i);
            if (!current.isEmpty() && this->width(current) + this->width(word) > width) {
                out << current;
                current = word.trimmed().toString();
            } else
                current += word;
            // A word longer than the whole width is cut where it no longer fits.
            while (current.size() > 1 && this->width(current) > width) {
                qsizetype fit = current.size() - 1;
                while (fit > 1 && this->width(QStringView(current).left(fit)) > width)
                    --fit;
                out << current.left(fit);
                current = current.mid(fit);
            }
            i = end;
        }
        out << current;
    }
    return out;
}

const TextMeasure &TextMeasure::of(const QFont &font)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<TextMeasure>> measures;
    const QString key = font.key();
    QMutexLocker lock(&mutex);
    auto &measure = measures[key];
    if (!measure)
        measure = std::make_shared<TextMeasure>(font);
    return *measure;
}

} // namespace tolvana::report

#pragma once

#include <QCache>
#include <QFont>
#include <QMutex>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <memory>

namespace tolvana::report {

// A value for each UTF-16 unit, in parts of 256 made when a unit of theirs is first looked at: a
// font draws a few hundred letters at most, and a report may use thousands of fonts.
template <typename T> class CharTable
{
public:
    explicit CharTable(T Unknown) : m_unknown(Unknown) {}

    T &operator[](QChar c)
    {
        std::unique_ptr<Part> &part = m_parts[c.unicode() >> 8];
        if (!part) {
            part = std::make_unique<Part>();
            part->fill(m_unknown);
        }
        return (*part)[c.unicode() & 0xff];
    }

private:
    using Part = std::array<T, 256>;
    T m_unknown;
    std::array<std::unique_ptr<Part>, 256> m_parts;
};

// Fonts made ready for measuring or drawing, kept for the process to use again: the few a report
// uses are made once. At most Capacity are kept, the least lately used going first. Whoever still
// holds one (a page being drawn, a report being prepared) keeps it whole: a font dropped from the
// table is freed when its last holder lets go.
template <typename T> class RecentFonts
{
public:
    explicit RecentFonts(int Capacity) : m_kept(Capacity) {}

    template <typename Make> std::shared_ptr<const T> get(const QString &Key, Make make)
    {
        const QMutexLocker lock(&m_mutex);
        if (const std::shared_ptr<const T> *kept = m_kept.object(Key))
            return *kept;
        std::shared_ptr<const T> made = make();
        m_kept.insert(Key, new std::shared_ptr<const T>(made));
        return made;
    }

private:
    QMutex m_mutex;
    QCache<QString, std::shared_ptr<const T>> m_kept;
};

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
    // A text's lines broken at blanks to fit a width; a word wider than the width is cut. The
    // work grows with the text, however long its words.
    QStringList wrap(const QString &text, double width) const;

    // The measure of a font, kept while it is in use and among the last ones used.
    static std::shared_ptr<const TextMeasure> of(const QFont &font);

private:
    float advance(QChar c) const;

    QFont m_font;
    double m_lineSpacing = 0;
    mutable CharTable<float> m_advances{-1.0f}; // negative: not measured yet
    mutable CharTable<qint8> m_letters{-1};     // negative: not looked up yet
    mutable QRawFont m_raw;
};

} // namespace tolvana::report

#include "platform/ui/EditMask.h"

namespace tolvana::ui {

namespace {

// What Qt shows for a literal ";", which it cannot hold in a mask.
constexpr QChar kSemicolonShown = QChar(0x037e);

// The characters Qt reads as something other than themselves in a mask.
bool specialToQt(QChar c)
{
    return QStringLiteral("AaNnXx90DdHhBb#<>!\\[]{}").contains(c);
}

// The mask's parts, split at the separators that no backslash escapes.
QStringList parts(const QString &mask)
{
    QStringList out{QString()};
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (mask[i] == u'\\' && i + 1 < mask.size()) {
            out.last() += mask[i];
            out.last() += mask[++i];
        } else if (mask[i] == u';') {
            out << QString();
        } else {
            out.last() += mask[i];
        }
    }
    return out;
}

} // namespace

EditMask editMask(const QString &mask, QChar dateSeparator, QChar timeSeparator)
{
    EditMask result;
    const QStringList sections = parts(mask);
    const QString &body = sections[0];
    if (body.isEmpty())
        return result;
    if (sections.size() > 1 && !sections[1].isEmpty())
        result.keepLiterals = sections[1].trimmed() != QLatin1String("0");
    if (sections.size() > 2 && !sections[2].isEmpty())
        result.blank = sections[2][0];

    QString qt;
    const auto literal = [&](QChar c) {
        if (c == u';') {
            qt += kSemicolonShown;
        } else {
            if (specialToQt(c))
                qt += u'\\';
            qt += c;
        }
        result.places << false;
        result.literals += c;
    };
    // The places, each with Qt's letter for it.
    static const QString ours = QStringLiteral("09#LlAaCc");
    static const QString qts = QStringLiteral("90#AaNnXx");
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (const qsizetype at = ours.indexOf(c); at >= 0) {
            qt += qts[at];
            result.places << true;
            result.literals += u' ';
        } else if (c == u'<' && i + 1 < body.size() && body[i + 1] == u'>') {
            qt += u'!'; // case conversion off
            ++i;
        } else if (c == u'<' || c == u'>') {
            qt += c;
        } else if (c == u'!') {
            // Qt has no leading-blanks switch: typed places are kept where they are typed.
        } else if (c == u'/') {
            literal(dateSeparator);
        } else if (c == u':') {
            literal(timeSeparator);
        } else if (c == u'_') {
            literal(u' ');
        } else if (c == u'\\') {
            if (i + 1 < body.size())
                literal(body[++i]);
        } else {
            literal(c);
        }
    }
    if (!result.places.contains(true)) {
        // Nothing to type in: no mask at all.
        result.places.clear();
        result.literals.clear();
        return result;
    }
    result.inputMask = qt + u';' + result.blank;
    return result;
}

QString EditMask::typedText(const QString &shown) const
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < shown.size() && i < places.size(); ++i)
        if (places[i] && shown[i] != blank)
            last = i;
    QString text;
    for (qsizetype i = 0; i <= last; ++i) {
        if (places[i] ? shown[i] != blank : keepLiterals)
            text += places[i] ? shown[i] : literals[i];
    }
    return text;
}

} // namespace tolvana::ui

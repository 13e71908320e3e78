/*
 * Converts names in a single pass each way, so text that already looks escaped survives the round
 * trip: "a%2F" becomes "a%252F" and comes back as "a%2F".
 */
#include "platform/config/KeyName.h"

namespace tolvana::config {

QString escapeKeyName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else
            out += c;
    }
    return out;
}

QString unescapeKeyName(const QString &element)
{
    QString out;
    out.reserve(element.size());
    for (qsizetype i = 0; i < element.size(); ++i) {
        // Shorter than three characters near the end, so a trailing "%2" matches neither sequence
        // and is copied.
        const QStringView rest = QStringView(element).mid(i, 3);
        if (rest.compare(u"%25") == 0) {
            out += u'%';
            // Skips the rest of the sequence, so "%252F" gives "%2F" and not "/".
            i += 2;
        } else if (rest.compare(u"%2F", Qt::CaseInsensitive) == 0) {
            out += u'/';
            i += 2;
        } else {
            out += element.at(i);
        }
    }
    return out;
}

} // namespace tolvana::config

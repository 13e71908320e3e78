/*
 * Turns an action's stored caption and hint into the strings its controls display, taking "&" as a
 * marker and "|" as a divider.
 */
#include "platform/ui/Action.h"
#include "platform/ui/ActionText_p.h"

namespace tolvana::ui::actiontext {

QString withoutAccelerators(const QString &caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i; // "&x" shows "x", "&&" shows "&"
        plain += caption[i];
    }
    return plain;
}

QString shortHint(const QString &hint)
{
    return hint.section(u'|', 0, 0);
}

QString longHint(const QString &hint)
{
    // Only the first bar divides: "a|b|c" has the short part "a" and the long part "b|c".
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

QString menuText(const Action &action)
{
    // The caption keeps its "&", from which Qt takes the menu letter.
    QString text = action.caption();
    // Shown, never registered: the dispatcher alone runs actions from the keyboard.
    if (!action.shortcut().isEmpty())
        text += u'\t' + action.shortcut().toString(QKeySequence::NativeText);
    return text;
}

} // namespace tolvana::ui::actiontext

/*
 * Turns stored preference text into values and back, and fits saved bounds to the screens
 * available now. The boolean, bounds and window state readers share readInteger, and unreadable
 * text ends as none, the current value or the normal state. clampToScreens works on rectangles
 * alone: it tests whether the title strip is covered, and only if not picks a screen, shrinks the
 * window and moves it.
 */
#include "visual/window/WindowPrefs.h"

#include <QRegion>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvana::window {

std::optional<bool> readBoolean(const QString &text)
{
    const QString word = text.trimmed();
    // The double attempt below takes numbers an int cannot hold, such as "0.5" or "3000000000",
    // both true. "nan" and "inf" fail isfinite, match neither word and end as none.
    if (const std::optional<int> number = readInteger(word))
        return *number != 0;
    bool ok = false;
    const double number = word.toDouble(&ok);
    if (ok && std::isfinite(number))
        return number != 0;
    if (word.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

std::optional<int> readInteger(const QString &text)
{
    // Decimal only: no "0x", no group separators (QLocale would take "1,000").
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

QString writeBoolean(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

namespace {

// Cuts the text at its first comma: the part before it. Without a comma the part is empty and the
// text stays whole for the next part.
QString takePart(QString &rest)
{
    const qsizetype comma = rest.indexOf(u',');
    if (comma < 0)
        return {};
    const QString part = rest.left(comma);
    rest.remove(0, comma + 1);
    return part;
}

int readOr(const QString &part, int current, int least = std::numeric_limits<int>::min())
{
    const std::optional<int> value = readInteger(part);
    return value && *value >= least ? *value : current;
}

} // namespace

QRect readSizePos(const QString &text, const QRect &current)
{
    QString rest = text;
    const int left = readOr(takePart(rest), current.x());
    const int top = readOr(takePart(rest), current.y());
    const int width = readOr(takePart(rest), current.width(), 1);
    // The height takes all that is left, so a fifth value, as in "1,2,3,4,5", leaves "4,5", which
    // is no integer, and the current height stays.
    const int height = readOr(rest, current.height(), 1);
    return QRect(left, top, width, height);
}

QString writeSizePos(const QRect &bounds)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(bounds.x())
        .arg(bounds.y())
        .arg(bounds.width())
        .arg(bounds.height());
}

int readWindowState(const QString &text)
{
    const std::optional<int> state = readInteger(text);
    return state && *state >= 0 && *state <= 2 ? *state : 0;
}

namespace {

QRect titleArea(const QRect &bounds)
{
    // At least 1 by 1: an empty strip would make an empty region, which passes for covered
    // wherever it lies.
    return QRect(bounds.x(), bounds.y(), std::max(bounds.width(), 1),
                 std::clamp(bounds.height(), 1, TitleAreaHeight));
}

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// Squared distance from the point to the nearest point of the rectangle.
qint64 distance(const QPoint &point, const QRect &rect)
{
    const qint64 dx = point.x() - std::clamp(point.x(), rect.left(), rect.right());
    const qint64 dy = point.y() - std::clamp(point.y(), rect.top(), rect.bottom());
    return dx * dx + dy * dy;
}

} // namespace

QRect clampToScreens(const QRect &bounds, const QList<QRect> &availableScreens)
{
    QRegion screens;
    for (const QRect &screen : availableScreens)
        screens += screen;
    // Past this point at least one screen is not empty, so a target is always found and the clamps
    // below get valid limits.
    if (screens.isEmpty())
        return bounds;
    // Tested against the union, so a strip lying across two adjoining screens counts as covered.
    if (QRegion(titleArea(bounds)).subtracted(screens).isEmpty())
        return bounds;

    // The screen the window overlaps most; with no overlap, the one nearest its title.
    QRect target;
    qint64 best = 0;
    for (const QRect &screen : availableScreens) {
        if (const qint64 common = overlap(bounds, screen); common > best) {
            best = common;
            target = screen;
        }
    }
    if (best == 0) {
        qint64 nearest = std::numeric_limits<qint64>::max();
        for (const QRect &screen : availableScreens) {
            if (screen.isEmpty())
                continue;
            if (const qint64 d = distance(titleArea(bounds).center(), screen); d < nearest) {
                nearest = d;
                target = screen;
            }
        }
    }

    // Size comes before position: a width no larger than the target's keeps the upper limit for
    // left from falling below the lower one. On a 1920 wide screen starting at 0, a 640 wide
    // window at 1800 moves to 1280.
    const int width = std::clamp(bounds.width(), 1, target.width());
    const int height = std::clamp(bounds.height(), 1, target.height());
    const int left = std::clamp(bounds.x(), target.left(), target.right() + 1 - width);
    const int top = std::clamp(bounds.y(), target.top(), target.bottom() + 1 - height);
    return QRect(left, top, width, height);
}

} // namespace tolvana::window

#pragma once

#include "visual/tarsine_global.h"

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

// The stored forms of an entity window's preferences. Reading never fails: a value that cannot be
// read answers none (or keeps the current value), and the caller falls back to its default.
namespace tolvana::window {

// A number (zero false, any other number true) or the words true and false in any letter case.
TARSINE_EXPORT std::optional<bool> readBoolean(const QString &text);
// A decimal integer; spaces around it are allowed.
TARSINE_EXPORT std::optional<int> readInteger(const QString &text);
// "-1" or "0".
TARSINE_EXPORT QString writeBoolean(bool value);

// "left,top,width,height". Each part is cut at the next comma; when a comma is missing, that part
// is empty and the rest is carried on, so "10,20" gives the left 10 and the height 20. A part that
// is empty or not an integer, or a width or height that is not positive, keeps the current value.
TARSINE_EXPORT QRect readSizePos(const QString &text, const QRect &current);
// "10,20,640,480" for left 10, top 20, width 640, height 480.
TARSINE_EXPORT QString writeSizePos(const QRect &bounds);

// 0 normal, 1 minimised, 2 maximised; anything else is normal.
TARSINE_EXPORT int readWindowState(const QString &text);

// How much of a window's top must be on a screen for the user to reach its title bar.
inline constexpr int TitleAreaHeight = 24;

// Bounds whose top strip (the full width, TitleAreaHeight high) lies on the screens are kept.
// Others (saved on a screen that is gone, or a different arrangement) move onto the screen they
// overlap most, or else the nearest one, shrunk only where they do not fit it, whole on it.
TARSINE_EXPORT QRect clampToScreens(const QRect &bounds, const QList<QRect> &availableScreens);

} // namespace tolvana::window

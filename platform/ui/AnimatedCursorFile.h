#pragma once

#include "platform/platform_global.h"
#include "platform/ui/CursorImage.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace tolvana::ui {

// One step of an animation: the frame shown and for how long.
struct AnimatedCursorStep
{
    int frame = 0;
    int milliseconds = 0;
};

struct AnimatedCursorData
{
    QList<CursorFrame> frames;
    QList<AnimatedCursorStep> steps; // never empty; each names a frame of frames
};

// An animated cursor file: a RIFF "ACON" file with its header chunk ("anih": frames, steps, the
// rate in sixtieths of a second), optional per-step rates ("rate") and order of frames ("seq "),
// and its frames as icon or cursor files in a "LIST" "fram". None for a file that is damaged,
// contradicts itself or exceeds the limits below: each chunk is read only within its parent, and
// every frame must be a picture. Rates are kept between one sixtieth of a second and a minute.
TOLVANA_PLATFORM_EXPORT std::optional<AnimatedCursorData> readAnimatedCursor(QByteArrayView Data);
TOLVANA_PLATFORM_EXPORT std::optional<AnimatedCursorData>
readAnimatedCursorFile(const QString &FileName);

constexpr int kMaxCursorFrames = 64;
constexpr int kMaxCursorSteps = 1024;
constexpr qint64 kMaxCursorFileSize = 4 * 1024 * 1024;

} // namespace tolvana::ui

#pragma once

#include <QIcon>

// The program's icon: its dumbbell on the colours of the status window's picture, drawn for the
// sizes window managers and the about box ask for.
QIcon tolvanaIcon();

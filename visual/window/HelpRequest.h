#pragma once

#include "visual/tarsine_global.h"

#include <QString>
#include <functional>

// F1 in a window that names a help file of its own asks the program to show that help. The
// program installs the one handler (the windows live in modules, the help viewer in the program);
// without one, F1 does nothing. GUI thread only.

// The help file names a program or module file ("personas" for the persons module's help); the
// context is the window's topic number, for a viewer that can open one.
using HelpRequestHandler = std::function<void(const QString &HelpFile, int HelpContext)>;

// Replaces the handler; an empty function removes it.
TARSINE_EXPORT void setHelpRequestHandler(HelpRequestHandler Handler);
TARSINE_EXPORT bool hasHelpRequestHandler();
// Runs the handler; false when there is none.
TARSINE_EXPORT bool requestHelp(const QString &HelpFile, int HelpContext);

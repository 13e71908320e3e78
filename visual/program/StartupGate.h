#pragma once

#include "visual/tarsine_global.h"

#include <functional>

// What must wait until the program's start-up has loaded every module: the login is decided while
// the modules load, so a module that looks at or changes the database on its own (a run it starts,
// the upkeep of its tables) waits here, and a start that ends there (a cancelled login) leaves the
// database as it was. Outside such a start-up (no program loading its modules) nothing waits.
//
// GUI thread only.
namespace tolvana::startupgate {

// The program begins loading its modules: what asks from now on waits.
TARSINE_EXPORT void loading();
// The start-up is over. Go: the program carries on, and what waited runs, in the order it asked;
// not: the start ends there, and what waited is dropped unrun.
TARSINE_EXPORT void loaded(bool Go);
// Whether a start-up is loading its modules now.
TARSINE_EXPORT bool isLoading();
// Runs Handler once the start-up is over: at once when none is loading its modules. Answers the
// id to cancel it with, or 0 when it ran at once.
TARSINE_EXPORT int whenLoaded(std::function<void()> Handler);
// Nothing for an unknown id or one that ran.
TARSINE_EXPORT void cancel(int Id);

} // namespace tolvana::startupgate

#pragma once

#include "visual/tarsine_global.h"

#include <functional>

// Whatever holds the database open besides the program's windows (a module's worker with its
// own attachment, the program's connection itself) joins here, so that a restore can replace the
// database file with nobody attached and bring everyone back afterwards.
//
// GUI thread only: a restore running on a worker reaches these through the GUI thread.
namespace tolvana::restorepause {

// `stop` lets go of the database (waiting for any work under way); `start` takes it up again,
// `restored` saying whether the database is now another one. Answers the participant's id.
TARSINE_EXPORT int add(std::function<void()> stop, std::function<void(bool restored)> start);
// Nothing for an unknown id. A participant may remove itself from its own handler.
TARSINE_EXPORT void remove(int id);

// Stops every participant, the last added first, so what came later (and may lean on what came
// before) goes first. A participant that throws is logged and the others still stop.
TARSINE_EXPORT void stopAll();
// Starts again, the first added first, the participants stopped by the last stopAll().
TARSINE_EXPORT void startAll(bool restored);

} // namespace tolvana::restorepause

#pragma once

#include "visual/tarsine_global.h"

#include <functional>

// The program asks these before it closes: a module with work under way (a backup, a restore)
// says whether the program may go, asking the user itself and ending its work when it may.
//
// GUI thread only.
namespace tolvana::closequery {

// Answers the query's id.
TARSINE_EXPORT int add(std::function<bool()> mayClose);
TARSINE_EXPORT void remove(int id);
// Asks each query in the order added until one answers false.
TARSINE_EXPORT bool mayClose();

} // namespace tolvana::closequery

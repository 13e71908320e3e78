#include "visual/AccountTotals.h"

// Defined here so the interface's type and table exist once, in this library.
IAccountTotals::~IAccountTotals() = default;

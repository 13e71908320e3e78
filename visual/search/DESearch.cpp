/*
 * Defines the search interface's virtual destructor out of line.
 */
#include "visual/search/DESearch.h"

IDESearch::~IDESearch() = default;

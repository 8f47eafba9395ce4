// The warnings found by reading the checked syntax tree once it is complete: constant
// indexes outside an array, truth values compared with numbers they can never be,
// formats that do not match their values, locals read before they are set and locals
// never read. The tree is only read; the program is the same with or without them.
#pragma once

#include "lib/cc/ast.h"

namespace orv::cc {

void check_warnings(const Program& program, Diagnostics& diagnostics);

} // namespace orv::cc

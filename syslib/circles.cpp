// Circles and ellipses.
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

// Not built yet: these entries do nothing.
void DrawCircle(Machine&) {}
void DrawEllipse(Machine&) {}

} // namespace orv

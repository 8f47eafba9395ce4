// The text screen and text drawing.
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

// Not built yet: these entries do nothing.
void PrintChar(Machine&) {}
void PrintFormatted(Machine&) {}
void SetTextMode(Machine&) {}
void RefreshText(Machine&) {}
void DrawText(Machine&) {}
void SetCursor(Machine&) {}

} // namespace orv

// Screen memory, the graphics buffer and the drawing primitives.
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

// Not built yet: these entries do nothing.
void PutBlock(Machine&) {}
void ShowGraphics(Machine&) {}
void FillBox(Machine&) {}
void DrawBox(Machine&) {}
void ClearGraphics(Machine&) {}
void DrawPoint(Machine&) {}
void GetPoint(Machine&) {}
void DrawLine(Machine&) {}
void DrawRect(Machine&) {}
void ShiftGraphics(Machine&) {}
void GetBlock(Machine&) {}
void FloodFill(Machine&) {}

} // namespace orv

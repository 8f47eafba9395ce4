// Keyboard functions.
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

// Not built yet: these entries do nothing.
void WaitKey(Machine&) {}
void WaitKeyWithArg(Machine&) {}
void PollKey(Machine&) {}
void TestKey(Machine&) {}
void ReleaseKey(Machine&) {}
void InjectKey(Machine&) {}

} // namespace orv

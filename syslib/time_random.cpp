// Delay, random numbers, arithmetic helpers, date and time.
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

// Not built yet: these entries do nothing.
void Delay(Machine&) {}
void AbsValue(Machine&) {}
void Random(Machine&) {}
void SeedRandom(Machine&) {}
void GetSecondFraction(Machine&) {}
void GetDateTime(Machine&) {}
void SetDateTime(Machine&) {}
void SinDeg(Machine&) {}
void CosDeg(Machine&) {}

} // namespace orv

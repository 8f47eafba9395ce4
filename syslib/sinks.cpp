// The entries that only consume arguments, and the ones that do nothing at all.
#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

void NoOp(Machine&) {}

void DropThreePushZero(Machine& m) {
    for (int i = 0; i < 3; ++i) pop_a(m);
    m.a = 0;
    push_a(m);
}

void DropOnePushZero(Machine& m) {
    pop_a(m);
    m.a = 0;
    push_a(m);
}

void DropFourPushZero(Machine& m) {
    for (int i = 0; i < 4; ++i) pop_a(m);
    m.a = 0;
    push_a(m);
}

void DropOne(Machine& m) { pop_a(m); }

} // namespace orv

// The state the system functions keep beside the machine record.
#pragma once

#include "syslib/clock_state.h"
#include "syslib/drawing_state.h"
#include "syslib/file_state.h"
#include "syslib/text_state.h"

namespace orv {

struct Machine;

// Steps 5 to 9 of machine initialisation: text state and buffer, random seed, file
// slots, bit-reversal table, current folder.
void reset_library_state(Machine& m);

// Closes every file slot that is in use.
void close_all_files(Machine& m);

} // namespace orv

// The seam between the machine and its system library. The machine record holds the
// library's state (the *_state.h headers beside this one); syslib/ defines the system
// functions on the record and the few operations below, which the machine calls.
// The two are one library, morvane_core, built in one direction: syslib/ includes
// vm/, and vm/ includes nothing from syslib/.
#pragma once

#include <array>
#include <cstdint>

#include "vm/clock_state.h"
#include "vm/drawing_state.h"
#include "vm/file_state.h"
#include "vm/text_state.h"

namespace orv {

struct Machine;

// System functions: the code bytes 0x80 to 0xD1, dispatched through one table indexed
// by code AND 0x7F (syslib/system_functions.h lists them).
inline constexpr unsigned SYSTEM_FUNCTION_FIRST = 0x80;
inline constexpr unsigned SYSTEM_FUNCTION_LAST = 0xD1;
inline constexpr unsigned SYSTEM_FUNCTION_COUNT = 82;
inline constexpr uint8_t SYSTEM_FUNCTION_DROP_ONE = 0xD0; // pops one slot, nothing else

using SystemFunction = void (*)(Machine&);
extern const std::array<SystemFunction, SYSTEM_FUNCTION_COUNT> kSystemFunctions;

// Steps 5 to 9 of machine initialisation: text state and buffer, random seed, file
// slots, bit-reversal table, current folder.
void reset_library_state(Machine& m);

// Closes every file slot that is in use.
void close_all_files(Machine& m);

} // namespace orv

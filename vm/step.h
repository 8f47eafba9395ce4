// Executing instructions: one step, a run of steps, and the end of a program.
#pragma once

#include <array>
#include <cstdint>

#include "vm/machine.h"

namespace orv {

using InstructionHandler = void (*)(Machine&);

// Handlers by opcode byte 0x00-0x7F; the unassigned codes 0x54-0x7F do nothing.
extern const std::array<InstructionHandler, 0x80> kInstructionHandlers;

// Executes at most one instruction: completes a wait for a key, or fetches one byte
// and runs its instruction or system function. Tests none of the run-state flags.
void step(Machine& m);

// Steps while the program runs and nothing stops it: at most max_steps steps, and
// never past a step that leaves running clear, paused set, a delay pending or a wait
// for a key (even one whose key is already pending: the next call takes it). Returns
// the number of steps taken.
uint64_t run_steps(Machine& m, uint64_t max_steps);

// Closes the program's files and clears running. The handler of EXIT and 0x8D.
void end_program(Machine& m);

} // namespace orv

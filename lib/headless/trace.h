// One line per executed instruction for --trace. Operands are written as orvdis
// writes them: the same number bases, strings decoded from GBK with the same escapes
// (jump and call targets stay numbers, where orvdis gives labels).
#pragma once

#include <cstdio>
#include <string>

#include "vm/machine.h"

namespace orv::run {

// The instruction at pc as "MNEMONIC operands", without executing it.
std::string describe_instruction(const Machine& m);

// Writes "OFFSET  instruction" (six hex digits) for the instruction at pc, or
// "(waiting for a key)" while a key wait is still to complete.
void trace_instruction(const Machine& m, std::FILE* out);

} // namespace orv::run

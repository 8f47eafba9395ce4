// One line per executed instruction for --trace.
#pragma once

#include <cstdio>

#include "vm/machine.h"

namespace orv::run {

// Describes the instruction at pc (offset, mnemonic, operands) before it executes.
void trace_instruction(const Machine& m, std::FILE* out);

} // namespace orv::run

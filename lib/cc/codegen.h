// The code generator: a checked program to the instruction list of a whole
// Morvane program (start-up code, INIT_DATA for the globals, the functions).
#pragma once

#include "lib/cc/ast.h"
#include "lib/cc/code.h"

namespace orv::cc {

struct CodegenOptions {
    bool debug_markers = false; // -g: FUNCTION_MARK and LINE_MARK
    bool optimize = true;       // immediate forms, short constants, clean-up
};

// Lays out the data area (errors when it overflows) and generates the code.
Code generate(Program& program, const CodegenOptions& options, Diagnostics& diagnostics);

} // namespace orv::cc

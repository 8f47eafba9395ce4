// The code generator: a checked program to the instruction list of a whole
// Morvane program (start-up code, INIT_DATA for the globals, the functions).
#pragma once

#include <vector>

#include "lib/cc/ast.h"
#include "lib/cc/code.h"

namespace orv::cc {

struct CodegenOptions {
    bool debug_markers = false; // -g: FUNCTION_MARK and LINE_MARK
    bool optimize = true;       // immediate forms, short constants, clean-up
};

// What the debug information needs to know of the generated code, by the marks
// (Instr::Kind::Mark, numbered from 0) placed in it; the assembled program gives each
// mark its address.
struct DebugLine {
    int mark = -1;
    SourcePos pos;
    bool statement = false; // the first instruction of a statement
};

struct DebugScope {
    int low = -1, high = -1; // marks
    std::vector<const Symbol*> locals;
    std::vector<DebugScope> scopes;
};

struct DebugFunction {
    const Function* function = nullptr;
    int low = -1, high = -1; // marks: its ENTER, and the end of its code
    int frame_size = 0;      // the ENTER's
    DebugScope body;         // the locals of its body block (the range is the function's)
};

struct DebugOutline {
    int marks = 0;
    // In the order of the code: each runs to the next one, or to its function's end.
    std::vector<DebugLine> lines;
    std::vector<DebugFunction> functions;
};

// Lays out the data area (errors when it overflows) and generates the code; with an
// outline, places the marks of the debug information and describes them in it.
Code generate(Program& program, const CodegenOptions& options, Diagnostics& diagnostics,
              DebugOutline* outline = nullptr);

} // namespace orv::cc

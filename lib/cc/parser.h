// The parser: preprocessed tokens to a checked syntax tree. Errors go to the
// diagnostics; parsing goes on after each so that a run reports all of them.
#pragma once

#include "lib/cc/ast.h"
#include "lib/cc/token.h"

namespace orv::cc {

void parse(const Tokens& tokens, Program& program, Diagnostics& diagnostics);

} // namespace orv::cc

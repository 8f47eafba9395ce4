// The debug information of a compiled program (orvcc -g): its sources, line table,
// functions with their frames and scopes, globals and types, from the code
// generator's outline and the addresses the assembler gave its marks.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/cc/codegen.h"
#include "lib/debuginfo/debug_info.h"

namespace orv::cc {

// `mark_addresses[n]` is the code address of mark n; `image` the program's bytes.
// Sources are named by their absolute paths (lib/asm/debug_file.h places them).
debuginfo::DebugInfo debug_info(const Program& program, const DebugOutline& outline,
                                const std::vector<uint32_t>& mark_addresses,
                                const std::vector<uint8_t>& image, const Diagnostics& diagnostics);

} // namespace orv::cc

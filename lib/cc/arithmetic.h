// The machine's 32-bit integer arithmetic, for folding constants at compile time
// to exactly the values the instructions would compute at run time.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv::cc {

// Applies the binary C operator `op` ("+", "<<", "==", ...) to a and b as the
// machine does: wrapping arithmetic, division truncated towards zero (by zero:
// quotient -1, remainder a), shift counts taken mod 32, comparisons as 1 or 0.
// Returns false for an operator it does not know.
bool fold_binary(std::string_view op, int32_t a, int32_t b, int32_t& result);

// Unary "-", "~", "!" and "+".
bool fold_unary(std::string_view op, int32_t a, int32_t& result);

} // namespace orv::cc

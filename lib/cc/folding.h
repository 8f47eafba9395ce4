// How a constant folds under each operator of the table, to the value the machine
// would compute at run time: division, remainder and shifts by the machine's own
// rules (vm/arithmetic.h), the rest wrapping at 32 bits. Every fold takes two
// operands; a prefix operator ignores the second.
#pragma once

#include <cstdint>

#include "vm/arithmetic.h"

namespace orv::cc::folding {

using Fn = uint32_t (*)(uint32_t a, uint32_t b);

using arith::as_signed;
using arith::divide;      // by zero: -1; INT_MIN / -1: INT_MIN
using arith::remainder;   // by zero: the dividend
using arith::shift_left;  // counts mod 32
using arith::shift_right; // counts mod 32, arithmetic

// C's truth value, 1: the negation of the machine's all ones, as the code generator
// negates a comparison's result where C's value is needed.
constexpr uint32_t c_truth(bool v) { return 0u - arith::truth(v); }

constexpr uint32_t add(uint32_t a, uint32_t b) { return a + b; }
constexpr uint32_t subtract(uint32_t a, uint32_t b) { return a - b; }
constexpr uint32_t multiply(uint32_t a, uint32_t b) { return a * b; }
constexpr uint32_t bit_and(uint32_t a, uint32_t b) { return a & b; }
constexpr uint32_t bit_or(uint32_t a, uint32_t b) { return a | b; }
constexpr uint32_t bit_xor(uint32_t a, uint32_t b) { return a ^ b; }
// Comparisons are signed.
constexpr uint32_t equal(uint32_t a, uint32_t b) { return c_truth(a == b); }
constexpr uint32_t not_equal(uint32_t a, uint32_t b) { return c_truth(a != b); }
constexpr uint32_t less(uint32_t a, uint32_t b) { return c_truth(as_signed(a) < as_signed(b)); }
constexpr uint32_t greater(uint32_t a, uint32_t b) { return c_truth(as_signed(a) > as_signed(b)); }
constexpr uint32_t less_equal(uint32_t a, uint32_t b) {
    return c_truth(as_signed(a) <= as_signed(b));
}
constexpr uint32_t greater_equal(uint32_t a, uint32_t b) {
    return c_truth(as_signed(a) >= as_signed(b));
}
constexpr uint32_t both(uint32_t a, uint32_t b) { return c_truth(a != 0 && b != 0); }
constexpr uint32_t either(uint32_t a, uint32_t b) { return c_truth(a != 0 || b != 0); }
// Prefix operators.
constexpr uint32_t negate(uint32_t a, uint32_t) { return 0u - a; }
constexpr uint32_t same(uint32_t a, uint32_t) { return a; }
constexpr uint32_t complement(uint32_t a, uint32_t) { return ~a; }
constexpr uint32_t logical_not(uint32_t a, uint32_t) { return c_truth(a == 0); }

static_assert(c_truth(true) == 1 && c_truth(false) == 0);

} // namespace orv::cc::folding

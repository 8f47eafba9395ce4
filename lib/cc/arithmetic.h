// How a constant folds under each operator: the machine's 32-bit results, so that
// a folded expression has exactly the value the instructions would compute at run
// time. Every fold takes two operands; a prefix operator ignores the second.
#pragma once

#include <cstdint>

namespace orv::cc::folding {

using Fn = uint32_t (*)(uint32_t a, uint32_t b);

constexpr int32_t as_signed(uint32_t v) { return static_cast<int32_t>(v); }
// C's truth value: 1 or 0.
constexpr uint32_t c_truth(bool v) { return v ? 1u : 0u; }

constexpr uint32_t add(uint32_t a, uint32_t b) { return a + b; }
constexpr uint32_t subtract(uint32_t a, uint32_t b) { return a - b; }
constexpr uint32_t multiply(uint32_t a, uint32_t b) { return a * b; }
// Division truncates towards zero; by zero the quotient is -1 and the remainder a.
constexpr uint32_t divide(uint32_t a, uint32_t b) {
    const int32_t x = as_signed(a), y = as_signed(b);
    return y == 0 ? 0xFFFFFFFFu : y == -1 ? 0u - a : static_cast<uint32_t>(x / y);
}
constexpr uint32_t remainder(uint32_t a, uint32_t b) {
    const int32_t x = as_signed(a), y = as_signed(b);
    return y == 0 ? a : y == -1 ? 0u : static_cast<uint32_t>(x % y);
}
// Shift counts are taken mod 32; the right shift is arithmetic.
constexpr uint32_t shift_left(uint32_t a, uint32_t b) { return a << (b & 31); }
constexpr uint32_t shift_right(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(as_signed(a) >> (b & 31));
}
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

} // namespace orv::cc::folding

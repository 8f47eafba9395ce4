// The machine's 32-bit arithmetic rules where C++ alone does not give them: signed
// division and remainder that never fault, shift counts taken modulo 32, arithmetic
// right shifts, and truth values. The interpreter computes with these, and the
// compiler folds constants with them, so both give the same value.
#pragma once

#include <cstdint>

namespace orv::arith {

constexpr int32_t as_signed(uint32_t v) { return static_cast<int32_t>(v); }

// A comparison's or a logical operator's result on the machine: all ones or zero.
constexpr uint32_t truth(bool v) { return v ? 0xFFFFFFFFu : 0u; }

// Signed division. By zero: quotient -1, remainder the dividend (so that
// a = q * b + r still holds). INT32_MIN / -1: quotient INT32_MIN, remainder 0, the
// wrapped result of the exact quotient.
constexpr uint32_t divide(uint32_t a, uint32_t b) {
    const int32_t x = as_signed(a), y = as_signed(b);
    if (y == 0) return 0xFFFFFFFFu;
    if (y == -1) return 0u - a;
    return static_cast<uint32_t>(x / y);
}
constexpr uint32_t remainder(uint32_t a, uint32_t b) {
    const int32_t x = as_signed(a), y = as_signed(b);
    if (y == 0) return a;
    if (y == -1) return 0;
    return static_cast<uint32_t>(x % y);
}

// Shifts by the count modulo 32; the right shift is arithmetic.
constexpr uint32_t shift_left(uint32_t a, uint32_t b) { return a << (b & 31); }
constexpr uint32_t shift_right(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(as_signed(a) >> (b & 31));
}

} // namespace orv::arith

// Constant folding with the machine's results.
#include "lib/cc/arithmetic.h"

namespace orv::cc {

// Every case computes on the 32-bit unsigned images of the operands, so +, - and * wrap modulo
// 2^32 instead of overflowing a signed int. An operator it does not know returns false and leaves
// `result` untouched.
bool fold_binary(std::string_view op, int32_t a, int32_t b, int32_t& result) {
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    uint32_t r = 0;
    // Division by zero gives 0xFFFFFFFF (-1) and the remainder gives `a`. Division by -1 negates
    // through unsigned and its remainder is 0, so INT32_MIN / -1 gives INT32_MIN. Shift counts
    // keep their low five bits: 1 << 33 gives 2. Comparisons and logical operators are signed and
    // give 1 or 0.
    if (op == "+")
        r = ua + ub;
    else if (op == "-")
        r = ua - ub;
    else if (op == "*")
        r = ua * ub;
    else if (op == "/")
        r = b == 0 ? 0xFFFFFFFFu : b == -1 ? 0u - ua : static_cast<uint32_t>(a / b);
    else if (op == "%")
        r = b == 0 ? ua : b == -1 ? 0u : static_cast<uint32_t>(a % b);
    else if (op == "<<")
        r = ua << (ub & 31);
    else if (op == ">>")
        r = static_cast<uint32_t>(a >> (ub & 31));
    else if (op == "&")
        r = ua & ub;
    else if (op == "|")
        r = ua | ub;
    else if (op == "^")
        r = ua ^ ub;
    else if (op == "==")
        r = a == b;
    else if (op == "!=")
        r = a != b;
    else if (op == "<")
        r = a < b;
    else if (op == ">")
        r = a > b;
    else if (op == "<=")
        r = a <= b;
    else if (op == ">=")
        r = a >= b;
    else if (op == "&&")
        r = a != 0 && b != 0;
    else if (op == "||")
        r = a != 0 || b != 0;
    else
        return false;
    result = static_cast<int32_t>(r);
    return true;
}

// Negation goes through unsigned, so -INT32_MIN stays INT32_MIN. '!' gives 1 or 0, and an unknown
// operator returns false.
bool fold_unary(std::string_view op, int32_t a, int32_t& result) {
    const uint32_t ua = static_cast<uint32_t>(a);
    if (op == "-")
        result = static_cast<int32_t>(0u - ua);
    else if (op == "~")
        result = static_cast<int32_t>(~ua);
    else if (op == "!")
        result = a == 0;
    else if (op == "+")
        result = a;
    else
        return false;
    return true;
}

} // namespace orv::cc

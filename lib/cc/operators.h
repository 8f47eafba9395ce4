// The operators of the expression language, one row each: how it is spelled (and
// its compound assignment), how tightly it binds as a binary operator, the prefix
// operator its spelling makes before an operand, how a constant folds under it,
// the instruction that computes it and the one with a constant right operand, the
// operator that gives the same result with the operands swapped, whether it is a
// comparison, and a right operand that changes nothing. The lexer, the parser, the
// preprocessor's #if, constant folding and the code generator all read this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "lib/cc/folding.h"
#include "vm/opcodes.h"

namespace orv::cc {

// Columns: name, spelling, compound assignment, binary precedence, prefix form,
// fold, opcode, immediate form, mirrored form, compares, right identity. The binary
// rows come first: the lexer gives "-" and "+" their binary rows, and the parser
// takes the prefix column where an operand is expected.
// clang-format off
#define ORV_CC_OPERATORS(X)                                                                        \
    X(Mul,        "*",  "*=",  10, None,       multiply,      MUL,       MUL_IMM, Mul,    false, 1)  \
    X(Div,        "/",  "/=",  10, None,       divide,        DIV,       DIV_IMM, None,   false, 1)  \
    X(Mod,        "%",  "%=",  10, None,       remainder,     MOD,       MOD_IMM, None,   false, {}) \
    X(Add,        "+",  "+=",   9, Plus,       add,           ADD,       ADD_IMM, Add,    false, 0)  \
    X(Sub,        "-",  "-=",   9, Negate,     subtract,      SUB,       SUB_IMM, None,   false, 0)  \
    X(Shl,        "<<", "<<=",  8, None,       shift_left,    SHL,       SHL_IMM, None,   false, 0)  \
    X(Shr,        ">>", ">>=",  8, None,       shift_right,   SHR,       SHR_IMM, None,   false, 0)  \
    X(Lt,         "<",  "",     7, None,       less,          LT,        LT_IMM,  Gt,     true,  {}) \
    X(Gt,         ">",  "",     7, None,       greater,       GT,        GT_IMM,  Lt,     true,  {}) \
    X(Le,         "<=", "",     7, None,       less_equal,    LE,        LE_IMM,  Ge,     true,  {}) \
    X(Ge,         ">=", "",     7, None,       greater_equal, GE,        GE_IMM,  Le,     true,  {}) \
    X(Eq,         "==", "",     6, None,       equal,         EQ,        EQ_IMM,  Eq,     true,  {}) \
    X(Ne,         "!=", "",     6, None,       not_equal,     NE,        NE_IMM,  Ne,     true,  {}) \
    X(BitAnd,     "&",  "&=",   5, None,       bit_and,       AND,       NOP,     BitAnd, false, -1) \
    X(BitXor,     "^",  "^=",   4, None,       bit_xor,       XOR,       NOP,     BitXor, false, 0)  \
    X(BitOr,      "|",  "|=",   3, None,       bit_or,        OR,        NOP,     BitOr,  false, 0)  \
    X(LogicAnd,   "&&", "",     2, None,       both,          LOGIC_AND, NOP,     None,   false, {}) \
    X(LogicOr,    "||", "",     1, None,       either,        LOGIC_OR,  NOP,     None,   false, {}) \
    X(Negate,     "-",  "",     0, Negate,     negate,        NEG,       NOP,     None,   false, {}) \
    X(Plus,       "+",  "",     0, Plus,       same,          NOP,       NOP,     None,   false, {}) \
    X(Complement, "~",  "",     0, Complement, complement,    NOT,       NOP,     None,   false, {}) \
    X(Not,        "!",  "",     0, Not,        logical_not,   LOGIC_NOT, NOP,     None,   false, {})
// clang-format on

enum class Op : uint8_t {
    None, // not an operator of the table
#define ORV_CC_OPERATOR_NAME(name, ...) name,
    ORV_CC_OPERATORS(ORV_CC_OPERATOR_NAME)
#undef ORV_CC_OPERATOR_NAME
};

struct OperatorInfo {
    std::string_view spelling;
    std::string_view assignment;     // the compound assignment "op=", empty for none
    int precedence;                  // as a binary operator, 1 (||) to 10 (* / %); 0: prefix only
    Op prefix;                       // the operator the spelling stands for before an operand
    folding::Fn fold;                // the constant result; a prefix operator ignores b
    Opcode opcode;                   // computes it from the top stack slots
    Opcode immediate;                // the same with a 16-bit constant right operand; NOP: none
    Op mirrored;                     // gives the same result with the operands swapped; None: none
    bool compares;                   // a comparison: true is all ones on the machine, 1 in C
    std::optional<int32_t> identity; // a right operand that leaves the left one unchanged
};

inline constexpr OperatorInfo kOperators[] = {
    {"", "", 0, Op::None, nullptr, Opcode::NOP, Opcode::NOP, Op::None, false, {}},
#define ORV_CC_OPERATOR_ROW(name, spelling, assignment, precedence, prefix, fold_fn, opcode,       \
                            immediate, mirrored, compares, identity)                               \
    {spelling,       assignment,        precedence,   Op::prefix, folding::fold_fn,                \
     Opcode::opcode, Opcode::immediate, Op::mirrored, compares,   identity},
    ORV_CC_OPERATORS(ORV_CC_OPERATOR_ROW)
#undef ORV_CC_OPERATOR_ROW
};

constexpr const OperatorInfo& operator_info(Op op) { return kOperators[static_cast<size_t>(op)]; }

// The operator as an error message names it.
constexpr std::string_view spelling(Op op) { return operator_info(op).spelling; }

// a op b (or op a for a prefix operator) as the machine computes it.
constexpr int32_t fold(Op op, int32_t a, int32_t b = 0) {
    return static_cast<int32_t>(
        operator_info(op).fold(static_cast<uint32_t>(a), static_cast<uint32_t>(b)));
}

// && and ||: the right operand is evaluated only when the left one leaves the
// result open.
constexpr bool short_circuits(Op op) { return op == Op::LogicAnd || op == Op::LogicOr; }

} // namespace orv::cc

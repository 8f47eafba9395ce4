// The pre-decoded form of the code: for every image offset that a run of steps
// reaches, one kind byte saying what starts there, either a single instruction or a
// fused sequence of instructions that compilers emit together (load-operate-store,
// compare-and-branch, increment, call with its ENTER). The batch runner dispatches on
// the kind instead of the opcode byte; a fused sequence runs its instructions'
// handlers one after the other without dispatch in between.
//
// Programs cannot write the image, so a kind never goes stale while a program runs;
// machine initialisation forgets all kinds (a new program may stand in the image).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vm/opcodes.h"
#include "vm/system_library.h"

namespace orv {

struct Machine;

// Elements of a sequence: opcode bytes, plus two that need more than a byte.
namespace seq {
#define ORV_SEQUENCE_CODE(code, name, format) inline constexpr uint16_t name = code;
ORV_OPCODE_LIST(ORV_SEQUENCE_CODE)
#undef ORV_SEQUENCE_CODE
inline constexpr uint16_t DROP_ONE = SYSTEM_FUNCTION_DROP_ONE;
inline constexpr uint16_t CALL_ENTER = 0x100; // a CALL whose target begins with ENTER
inline constexpr uint16_t CONSTANT = 0x101;   // PUSH_BYTE, PUSH_WORD or PUSH_DWORD
} // namespace seq

// X(Name, elements...): the sequences, each matched where it stands in the code. The
// element CONSTANT stands for any constant push (PUSH_BYTE, PUSH_WORD, PUSH_DWORD): code
// that pushes a constant of whatever width and then operates on it is one class.
#define ORV_COMPARE_BRANCH(X, LOAD, COMPARE)                                                       \
    X(LOAD##_##COMPARE##_JZ, LOAD, COMPARE, SET_CONDITION, JUMP_IF_ZERO)                           \
    X(LOAD##_##COMPARE##_JNZ, LOAD, COMPARE, SET_CONDITION, JUMP_IF_NONZERO)
#define ORV_COMPARES_AFTER(X, LOAD)                                                                \
    ORV_COMPARE_BRANCH(X, LOAD, LT_IMM)                                                            \
    ORV_COMPARE_BRANCH(X, LOAD, LE_IMM)                                                            \
    ORV_COMPARE_BRANCH(X, LOAD, GT_IMM)                                                            \
    ORV_COMPARE_BRANCH(X, LOAD, GE_IMM)                                                            \
    ORV_COMPARE_BRANCH(X, LOAD, EQ_IMM)                                                            \
    ORV_COMPARE_BRANCH(X, LOAD, NE_IMM)
#define ORV_COMPARE_CONSTANT(X, LOAD, COMPARE)                                                     \
    X(LOAD##_CONSTANT_##COMPARE##_JZ, LOAD, CONSTANT, COMPARE, SET_CONDITION, JUMP_IF_ZERO)        \
    X(LOAD##_CONSTANT_##COMPARE##_JNZ, LOAD, CONSTANT, COMPARE, SET_CONDITION, JUMP_IF_NONZERO)
#define ORV_COMPARES_WITH_CONSTANT(X, LOAD)                                                        \
    ORV_COMPARE_CONSTANT(X, LOAD, LT)                                                              \
    ORV_COMPARE_CONSTANT(X, LOAD, LE)                                                              \
    ORV_COMPARE_CONSTANT(X, LOAD, GT)                                                              \
    ORV_COMPARE_CONSTANT(X, LOAD, GE)                                                              \
    ORV_COMPARE_CONSTANT(X, LOAD, EQ)                                                              \
    ORV_COMPARE_CONSTANT(X, LOAD, NE)

// A test of any value already on the stack: the comparison (with a constant of any
// width pushed before it, or none) and the branch on its result.
#define ORV_TEST_BRANCH(X, COMPARE)                                                                \
    X(COMPARE##_JZ, COMPARE, SET_CONDITION, JUMP_IF_ZERO)                                          \
    X(COMPARE##_JNZ, COMPARE, SET_CONDITION, JUMP_IF_NONZERO)
#define ORV_TEST_CONSTANT_BRANCH(X, COMPARE)                                                       \
    X(CONSTANT_##COMPARE##_JZ, CONSTANT, COMPARE, SET_CONDITION, JUMP_IF_ZERO)                     \
    X(CONSTANT_##COMPARE##_JNZ, CONSTANT, COMPARE, SET_CONDITION, JUMP_IF_NONZERO)
#define ORV_TESTS_OF_VALUES(X)                                                                     \
    ORV_TEST_BRANCH(X, LT)                                                                         \
    ORV_TEST_BRANCH(X, LE)                                                                         \
    ORV_TEST_BRANCH(X, GT)                                                                         \
    ORV_TEST_BRANCH(X, GE) ORV_TEST_BRANCH(X, EQ) ORV_TEST_BRANCH(X, NE)                           \
        ORV_TEST_BRANCH(X, LT_IMM) ORV_TEST_BRANCH(X, LE_IMM) ORV_TEST_BRANCH(X, GT_IMM)           \
            ORV_TEST_BRANCH(X, GE_IMM) ORV_TEST_BRANCH(X, EQ_IMM) ORV_TEST_BRANCH(X, NE_IMM)       \
                ORV_TEST_CONSTANT_BRANCH(X, LT) ORV_TEST_CONSTANT_BRANCH(X, LE)                    \
                    ORV_TEST_CONSTANT_BRANCH(X, GT) ORV_TEST_CONSTANT_BRANCH(X, GE)                \
                        ORV_TEST_CONSTANT_BRANCH(X, EQ) ORV_TEST_CONSTANT_BRANCH(X, NE)

// A constant operand: a constant of any width pushed, then any binary operator.
#define ORV_CONSTANT_OPERATIONS(X)                                                                 \
    X(CONSTANT_ADD, CONSTANT, ADD)                                                                 \
    X(CONSTANT_SUB, CONSTANT, SUB)                                                                 \
    X(CONSTANT_AND, CONSTANT, AND)                                                                 \
    X(CONSTANT_OR, CONSTANT, OR) X(CONSTANT_XOR, CONSTANT, XOR)                                    \
        X(CONSTANT_LOGIC_AND, CONSTANT, LOGIC_AND) X(CONSTANT_LOGIC_OR, CONSTANT, LOGIC_OR)        \
            X(CONSTANT_MUL, CONSTANT, MUL) X(CONSTANT_DIV, CONSTANT, DIV)                          \
                X(CONSTANT_MOD, CONSTANT, MOD) X(CONSTANT_SHL, CONSTANT, SHL)                      \
                    X(CONSTANT_SHR, CONSTANT, SHR) X(CONSTANT_EQ, CONSTANT, EQ)                    \
                        X(CONSTANT_NE, CONSTANT, NE) X(CONSTANT_LE, CONSTANT, LE)                  \
                            X(CONSTANT_GE, CONSTANT, GE) X(CONSTANT_GT, CONSTANT, GT)              \
                                X(CONSTANT_LT, CONSTANT, LT)

// An operand pushed (a global, a local or a constant of any width) and any binary
// operator applied to it: the right-hand operands of expressions.
#define ORV_OPERATIONS_ON(X, LOAD)                                                                 \
    X(LOAD##_ADD, LOAD, ADD)                                                                       \
    X(LOAD##_SUB, LOAD, SUB)                                                                       \
    X(LOAD##_AND, LOAD, AND)                                                                       \
    X(LOAD##_OR, LOAD, OR) X(LOAD##_XOR, LOAD, XOR) X(LOAD##_MUL, LOAD, MUL)                       \
        X(LOAD##_DIV, LOAD, DIV) X(LOAD##_MOD, LOAD, MOD) X(LOAD##_SHL, LOAD, SHL)                 \
            X(LOAD##_SHR, LOAD, SHR) X(LOAD##_EQ, LOAD, EQ) X(LOAD##_NE, LOAD, NE)                 \
                X(LOAD##_LE, LOAD, LE) X(LOAD##_GE, LOAD, GE) X(LOAD##_GT, LOAD, GT)               \
                    X(LOAD##_LT, LOAD, LT)

// Two operands pushed one after the other (the pair of two globals and the pair of
// two locals are LOAD_LOAD_GLOBALS and LOAD_LOAD_LOCALS below).
#define ORV_OPERAND_PAIRS(X)                                                                       \
    X(GLOBAL_LOCAL, LOAD_DWORD, LOAD_LOCAL_DWORD)                                                  \
    X(LOCAL_GLOBAL, LOAD_LOCAL_DWORD, LOAD_DWORD)                                                  \
    X(GLOBAL_CONSTANT, LOAD_DWORD, CONSTANT)                                                       \
    X(LOCAL_CONSTANT, LOAD_LOCAL_DWORD, CONSTANT) X(CONSTANT_GLOBAL, CONSTANT, LOAD_DWORD)         \
        X(CONSTANT_LOCAL, CONSTANT, LOAD_LOCAL_DWORD) X(CONSTANT_CONSTANT, CONSTANT, CONSTANT)

// An indexed access whose index is a constant pushed just before it (a local or an
// element reached through a constant offset).
#define ORV_CONSTANT_INDEXED(X)                                                                    \
    X(CONSTANT_LOAD_BYTE_IDX, CONSTANT, LOAD_BYTE_IDX)                                             \
    X(CONSTANT_LOAD_WORD_IDX, CONSTANT, LOAD_WORD_IDX)                                             \
    X(CONSTANT_LOAD_DWORD_IDX, CONSTANT, LOAD_DWORD_IDX)                                           \
    X(CONSTANT_REF_BYTE_IDX, CONSTANT, REF_BYTE_IDX)                                               \
    X(CONSTANT_REF_WORD_IDX, CONSTANT, REF_WORD_IDX)                                               \
    X(CONSTANT_REF_DWORD_IDX, CONSTANT, REF_DWORD_IDX)                                             \
    X(CONSTANT_LOAD_LOCAL_BYTE_IDX, CONSTANT, LOAD_LOCAL_BYTE_IDX)                                 \
    X(CONSTANT_LOAD_LOCAL_WORD_IDX, CONSTANT, LOAD_LOCAL_WORD_IDX)                                 \
    X(CONSTANT_LOAD_LOCAL_DWORD_IDX, CONSTANT, LOAD_LOCAL_DWORD_IDX)                               \
    X(CONSTANT_REF_LOCAL_BYTE_IDX, CONSTANT, REF_LOCAL_BYTE_IDX)                                   \
    X(CONSTANT_REF_LOCAL_WORD_IDX, CONSTANT, REF_LOCAL_WORD_IDX)                                   \
    X(CONSTANT_REF_LOCAL_DWORD_IDX, CONSTANT, REF_LOCAL_DWORD_IDX)                                 \
    X(CONSTANT_ADDR_IDX, CONSTANT, ADDR_IDX)                                                       \
    X(CONSTANT_ADDR_LOCAL_IDX, CONSTANT, ADDR_LOCAL_IDX)

// A step through whatever reference is on the stack, as a statement (its value dropped).
#define ORV_STEP_STATEMENTS(X)                                                                     \
    X(PRE_INC_DROP, PRE_INC, DROP_ONE)                                                             \
    X(PRE_DEC_DROP, PRE_DEC, DROP_ONE)                                                             \
    X(POST_INC_DROP, POST_INC, DROP_ONE) X(POST_DEC_DROP, POST_DEC, DROP_ONE)

// Statements through the reference on the stack: a constant stored (x = k, a[i] = k
// after the element's reference), and a step of a local reached through a constant
// index (the frame-relative form of x++ and x--).
#define ORV_REFERENCE_STATEMENTS(X)                                                                \
    X(STORE_CONSTANT, CONSTANT, STORE, DROP_ONE)                                                   \
    X(BYTE_ELEMENT_STORE_CONSTANT, REF_BYTE_IDX, CONSTANT, STORE, DROP_ONE)                        \
    X(WORD_ELEMENT_STORE_CONSTANT, REF_WORD_IDX, CONSTANT, STORE, DROP_ONE)                        \
    X(DWORD_ELEMENT_STORE_CONSTANT, REF_DWORD_IDX, CONSTANT, STORE, DROP_ONE)                      \
    X(LOCAL_PRE_INC, CONSTANT, REF_LOCAL_DWORD_IDX, PRE_INC, DROP_ONE)                             \
    X(LOCAL_PRE_DEC, CONSTANT, REF_LOCAL_DWORD_IDX, PRE_DEC, DROP_ONE)                             \
    X(LOCAL_POST_INC, CONSTANT, REF_LOCAL_DWORD_IDX, POST_INC, DROP_ONE)                           \
    X(LOCAL_POST_DEC, CONSTANT, REF_LOCAL_DWORD_IDX, POST_DEC, DROP_ONE)

// A byte element's address computed as a constant base plus a variable, and the
// element read or made a reference.
#define ORV_BYTE_ELEMENT_ADDRESSES(X)                                                              \
    X(CONSTANT_PLUS_GLOBAL, CONSTANT, LOAD_DWORD, ADD)                                             \
    X(CONSTANT_PLUS_LOCAL, CONSTANT, LOAD_LOCAL_DWORD, ADD)                                        \
    X(GLOBAL_BYTE_ELEMENT_REF, CONSTANT, LOAD_DWORD, ADD, MAKE_BYTE_REF)                           \
    X(GLOBAL_BYTE_ELEMENT_AT, CONSTANT, LOAD_DWORD, ADD, LOAD_BYTE_AT)                             \
    X(LOCAL_BYTE_ELEMENT_REF, CONSTANT, LOAD_LOCAL_DWORD, ADD, MAKE_BYTE_REF)                      \
    X(LOCAL_BYTE_ELEMENT_AT, CONSTANT, LOAD_LOCAL_DWORD, ADD, LOAD_BYTE_AT)                        \
    X(ADD_MAKE_BYTE_REF, ADD, MAKE_BYTE_REF)                                                       \
    X(ADD_LOAD_BYTE_AT, ADD, LOAD_BYTE_AT)

// The end of a while loop whose test stands at its top: a step statement and the jump
// back.
#define ORV_WHILE_TAILS(X)                                                                         \
    X(INCREMENT_JUMP, PUSH_DWORD, PRE_INC, DROP_ONE, JUMP)                                         \
    X(DECREMENT_JUMP, PUSH_DWORD, PRE_DEC, DROP_ONE, JUMP)                                         \
    X(POST_INCREMENT_JUMP, PUSH_DWORD, POST_INC, DROP_ONE, JUMP)                                   \
    X(POST_DECREMENT_JUMP, PUSH_DWORD, POST_DEC, DROP_ONE, JUMP)                                   \
    X(LOCAL_PRE_INC_JUMP, CONSTANT, REF_LOCAL_DWORD_IDX, PRE_INC, DROP_ONE, JUMP)                  \
    X(LOCAL_PRE_DEC_JUMP, CONSTANT, REF_LOCAL_DWORD_IDX, PRE_DEC, DROP_ONE, JUMP)                  \
    X(LOCAL_POST_INC_JUMP, CONSTANT, REF_LOCAL_DWORD_IDX, POST_INC, DROP_ONE, JUMP)                \
    X(LOCAL_POST_DEC_JUMP, CONSTANT, REF_LOCAL_DWORD_IDX, POST_DEC, DROP_ONE, JUMP)                \
    X(STORE_DROP_JUMP, STORE, DROP_ONE, JUMP)

// The same tests and loop tails with the constant's width fixed: the forms the C
// compiler emits (32-bit constants compared, bytes stored), which are so frequent in
// its loops that the saved test of the width pays for their kinds. Listed before the
// classes, so that they win where both match.
#define ORV_FIXED_COMPARE(X, LOAD, PUSH, COMPARE)                                                  \
    X(LOAD##_##PUSH##_##COMPARE##_JZ, LOAD, PUSH, COMPARE, SET_CONDITION, JUMP_IF_ZERO)            \
    X(LOAD##_##PUSH##_##COMPARE##_JNZ, LOAD, PUSH, COMPARE, SET_CONDITION, JUMP_IF_NONZERO)
#define ORV_FIXED_COMPARES(X, LOAD)                                                                \
    ORV_FIXED_COMPARE(X, LOAD, PUSH_DWORD, LT)                                                     \
    ORV_FIXED_COMPARE(X, LOAD, PUSH_DWORD, LE) ORV_FIXED_COMPARE(X, LOAD, PUSH_DWORD, GT)          \
        ORV_FIXED_COMPARE(X, LOAD, PUSH_DWORD, GE) ORV_FIXED_COMPARE(X, LOAD, PUSH_DWORD, EQ)      \
            ORV_FIXED_COMPARE(X, LOAD, PUSH_DWORD, NE)
#define ORV_FIXED_LOOP_TAILS(X, STEP, ...)                                                         \
    X(STEP##_DWORD_LT_LOOP, __VA_ARGS__, LOAD_DWORD, PUSH_DWORD, LT, SET_CONDITION,                \
      JUMP_IF_NONZERO)                                                                             \
    X(STEP##_DWORD_LE_LOOP, __VA_ARGS__, LOAD_DWORD, PUSH_DWORD, LE, SET_CONDITION,                \
      JUMP_IF_NONZERO)                                                                             \
    X(STEP##_LOCAL_DWORD_LT_LOOP, __VA_ARGS__, LOAD_LOCAL_DWORD, PUSH_DWORD, LT, SET_CONDITION,    \
      JUMP_IF_NONZERO)                                                                             \
    X(STEP##_LOCAL_DWORD_LE_LOOP, __VA_ARGS__, LOAD_LOCAL_DWORD, PUSH_DWORD, LE, SET_CONDITION,    \
      JUMP_IF_NONZERO)
#define ORV_FIXED_WIDTHS(X)                                                                        \
    ORV_FIXED_LOOP_TAILS(X, INCREMENT, PUSH_DWORD, PRE_INC, DROP_ONE)                              \
    ORV_FIXED_LOOP_TAILS(X, DECREMENT, PUSH_DWORD, PRE_DEC, DROP_ONE)                              \
    ORV_FIXED_LOOP_TAILS(X, ADD_ASSIGN, PUSH_DWORD, LOAD_DWORD, LOAD_DWORD, ADD, STORE, DROP_ONE)  \
    ORV_FIXED_COMPARES(X, LOAD_DWORD)                                                              \
    ORV_FIXED_COMPARES(X, LOAD_LOCAL_DWORD)                                                        \
    X(ASSIGN_BYTE_CONSTANT, PUSH_DWORD, PUSH_BYTE, STORE, DROP_ONE)                                \
    X(STORE_BYTE_ELEMENT_BYTE, LOAD_DWORD, REF_BYTE_IDX, PUSH_BYTE, STORE, DROP_ONE)               \
    X(STORE_BYTE_ELEMENT_BYTE_LOCAL, LOAD_LOCAL_DWORD, REF_BYTE_IDX, PUSH_BYTE, STORE, DROP_ONE)   \
    X(RETURN_BYTE, PUSH_BYTE, RETURN)

// The end of a for loop: the step (++x, --x, x++, x--, x += y) and the test of a
// variable against a constant (immediate, or pushed at any width) that jumps back.
#define ORV_LOOP_TAIL(X, STEP, LOAD, COMPARE, ...)                                                 \
    X(STEP##_##LOAD##_##COMPARE##_LOOP, __VA_ARGS__, LOAD, COMPARE, SET_CONDITION, JUMP_IF_NONZERO)
#define ORV_LOOP_TAIL_CONSTANT(X, STEP, LOAD, COMPARE, ...)                                        \
    X(STEP##_##LOAD##_CONSTANT_##COMPARE##_LOOP, __VA_ARGS__, LOAD, CONSTANT, COMPARE,             \
      SET_CONDITION, JUMP_IF_NONZERO)
#define ORV_LOOP_TAILS_LOADING(X, STEP, LOAD, ...)                                                 \
    ORV_LOOP_TAIL(X, STEP, LOAD, LT_IMM, __VA_ARGS__)                                              \
    ORV_LOOP_TAIL(X, STEP, LOAD, LE_IMM, __VA_ARGS__)                                              \
    ORV_LOOP_TAIL(X, STEP, LOAD, NE_IMM, __VA_ARGS__)                                              \
    ORV_LOOP_TAIL(X, STEP, LOAD, GT_IMM, __VA_ARGS__)                                              \
    ORV_LOOP_TAIL(X, STEP, LOAD, GE_IMM, __VA_ARGS__)                                              \
    ORV_LOOP_TAIL_CONSTANT(X, STEP, LOAD, LT, __VA_ARGS__)                                         \
    ORV_LOOP_TAIL_CONSTANT(X, STEP, LOAD, LE, __VA_ARGS__)                                         \
    ORV_LOOP_TAIL_CONSTANT(X, STEP, LOAD, NE, __VA_ARGS__)                                         \
    ORV_LOOP_TAIL_CONSTANT(X, STEP, LOAD, GT, __VA_ARGS__)                                         \
    ORV_LOOP_TAIL_CONSTANT(X, STEP, LOAD, GE, __VA_ARGS__)
#define ORV_LOOP_TAILS_AFTER(X, STEP, ...)                                                         \
    ORV_LOOP_TAILS_LOADING(X, STEP, LOAD_DWORD, __VA_ARGS__)                                       \
    ORV_LOOP_TAILS_LOADING(X, STEP, LOAD_LOCAL_DWORD, __VA_ARGS__)

// The sequences: x = y + z and x += y through a constant reference; assignments of a
// constant or a variable; a[i] = constant and a[i] = b[i] on byte arrays; ++x, --x, x++
// and x-- as statements; tests of a variable against a constant, of any value, and of
// a byte element; operations with a constant operand; calls with their ENTER (and an
// argument computed from a local), returns, and pieces of expressions.
// clang-format off
#define ORV_FUSED_LIST(X) \
    ORV_FIXED_WIDTHS(X) \
    ORV_LOOP_TAILS_AFTER(X, INCREMENT, PUSH_DWORD, PRE_INC, DROP_ONE) \
    ORV_LOOP_TAILS_AFTER(X, DECREMENT, PUSH_DWORD, PRE_DEC, DROP_ONE) \
    ORV_LOOP_TAILS_AFTER(X, POST_INCREMENT, PUSH_DWORD, POST_INC, DROP_ONE) \
    ORV_LOOP_TAILS_AFTER(X, POST_DECREMENT, PUSH_DWORD, POST_DEC, DROP_ONE) \
    ORV_LOOP_TAILS_AFTER(X, ADD_ASSIGN, PUSH_DWORD, LOAD_DWORD, LOAD_DWORD, ADD, STORE, DROP_ONE) \
    X(ADD_ASSIGN_GLOBALS, PUSH_DWORD, LOAD_DWORD, LOAD_DWORD, ADD, STORE, DROP_ONE) \
    X(ADD_ASSIGN_LOCALS, PUSH_DWORD, LOAD_LOCAL_DWORD, LOAD_LOCAL_DWORD, ADD, STORE, DROP_ONE) \
    X(ADD_ASSIGN_BYTE_ELEMENT, PUSH_DWORD, LOAD_DWORD, LOAD_DWORD, LOAD_BYTE_IDX, ADD, STORE, \
      DROP_ONE) \
    X(ASSIGN_CONSTANT, PUSH_DWORD, CONSTANT, STORE, DROP_ONE) \
    X(ASSIGN_GLOBAL, PUSH_DWORD, LOAD_DWORD, STORE, DROP_ONE) \
    X(ASSIGN_LOCAL, PUSH_DWORD, LOAD_LOCAL_DWORD, STORE, DROP_ONE) \
    X(STORE_BYTE_ELEMENT_CONSTANT, LOAD_DWORD, REF_BYTE_IDX, CONSTANT, STORE, DROP_ONE) \
    X(STORE_BYTE_ELEMENT_CONSTANT_LOCAL, LOAD_LOCAL_DWORD, REF_BYTE_IDX, CONSTANT, STORE, \
      DROP_ONE) \
    X(COPY_BYTE_ELEMENT, LOAD_DWORD, REF_BYTE_IDX, LOAD_DWORD, LOAD_BYTE_IDX, STORE, DROP_ONE) \
    X(COPY_BYTE_ELEMENT_LOCAL, LOAD_LOCAL_DWORD, REF_BYTE_IDX, LOAD_LOCAL_DWORD, LOAD_BYTE_IDX, \
      STORE, DROP_ONE) \
    X(INCREMENT, PUSH_DWORD, PRE_INC, DROP_ONE) \
    X(DECREMENT, PUSH_DWORD, PRE_DEC, DROP_ONE) \
    X(POST_INCREMENT, PUSH_DWORD, POST_INC, DROP_ONE) \
    X(POST_DECREMENT, PUSH_DWORD, POST_DEC, DROP_ONE) \
    X(INCREMENT_INDEXED, PUSH_BYTE, REF_LOCAL_DWORD_IDX, PRE_INC, DROP_ONE) \
    ORV_COMPARES_AFTER(X, LOAD_DWORD) \
    ORV_COMPARES_AFTER(X, LOAD_LOCAL_DWORD) \
    ORV_COMPARES_WITH_CONSTANT(X, LOAD_DWORD) \
    ORV_COMPARES_WITH_CONSTANT(X, LOAD_LOCAL_DWORD) \
    ORV_TESTS_OF_VALUES(X) \
    ORV_CONSTANT_OPERATIONS(X) \
    ORV_OPERATIONS_ON(X, LOAD_DWORD) \
    ORV_OPERATIONS_ON(X, LOAD_LOCAL_DWORD) \
    ORV_OPERAND_PAIRS(X) \
    ORV_CONSTANT_INDEXED(X) \
    ORV_STEP_STATEMENTS(X) \
    ORV_REFERENCE_STATEMENTS(X) \
    ORV_BYTE_ELEMENT_ADDRESSES(X) \
    ORV_WHILE_TAILS(X) \
    X(BYTE_ELEMENT_JZ, LOAD_DWORD, LOAD_BYTE_IDX, SET_CONDITION, JUMP_IF_ZERO) \
    X(BYTE_ELEMENT_JNZ, LOAD_DWORD, LOAD_BYTE_IDX, SET_CONDITION, JUMP_IF_NONZERO) \
    X(CONDITION_JZ, SET_CONDITION, JUMP_IF_ZERO) \
    X(CONDITION_JNZ, SET_CONDITION, JUMP_IF_NONZERO) \
    X(CALL_WITH_LOCAL_MINUS, LOAD_LOCAL_DWORD, SUB_IMM, CALL_ENTER) \
    X(CALL_WITH_LOCAL_PLUS, LOAD_LOCAL_DWORD, ADD_IMM, CALL_ENTER) \
    X(CALL_WITH_LOCAL_MINUS_CONSTANT, LOAD_LOCAL_DWORD, CONSTANT, SUB, CALL_ENTER) \
    X(CALL_WITH_LOCAL_PLUS_CONSTANT, LOAD_LOCAL_DWORD, CONSTANT, ADD, CALL_ENTER) \
    X(CALL_WITH_LOCAL, LOAD_LOCAL_DWORD, CALL_ENTER) \
    X(CALL_AND_ENTER, CALL_ENTER) \
    X(RETURN_LOCAL, LOAD_LOCAL_DWORD, RETURN) \
    X(RETURN_SUM, ADD, RETURN) \
    X(RETURN_CONSTANT, CONSTANT, RETURN) \
    X(STORE_DROP, STORE, DROP_ONE) \
    X(LOAD_LOAD_GLOBALS, LOAD_DWORD, LOAD_DWORD) \
    X(LOAD_LOAD_LOCALS, LOAD_LOCAL_DWORD, LOAD_LOCAL_DWORD)
// clang-format on

inline constexpr unsigned FUSED_LONGEST = 12;

struct FusedPattern {
    uint8_t length; // elements
    uint8_t steps;  // instructions it covers (a CALL_ENTER counts two)
    std::array<uint16_t, FUSED_LONGEST> elements;
};

enum class Fused : uint16_t {
#define ORV_FUSED_ENUM(name, ...) name,
    ORV_FUSED_LIST(ORV_FUSED_ENUM)
#undef ORV_FUSED_ENUM
};

inline constexpr FusedPattern make_pattern(std::initializer_list<uint16_t> elements) {
    FusedPattern p{};
    for (uint16_t e : elements) {
        p.elements[p.length++] = e;
        p.steps = static_cast<uint8_t>(p.steps + (e == seq::CALL_ENTER ? 2 : 1));
    }
    return p;
}

inline constexpr auto kFusedPatterns = [] {
    using namespace seq;
    return std::array{
#define ORV_FUSED_PATTERN(name, ...) make_pattern({__VA_ARGS__}),
        ORV_FUSED_LIST(ORV_FUSED_PATTERN)
#undef ORV_FUSED_PATTERN
    };
}();

// Sequences that also come plain: where their first instruction pushes an absolute
// dword reference (or their STORE takes the byte reference of REF_BYTE_IDX) and every
// constant address they name lies below 0xFFFD and clear of the bytes pushes write, the
// runner reads and writes through those addresses without decoding the reference,
// testing for the wrap at the end of memory or writing out the ring slots it holds.
#define ORV_PLAIN_LOOP_TAILS(X, STEP)                                                              \
    X(STEP##_LOAD_DWORD_LT_IMM_LOOP)                                                               \
    X(STEP##_LOAD_DWORD_LE_IMM_LOOP)                                                               \
    X(STEP##_LOAD_DWORD_NE_IMM_LOOP)                                                               \
    X(STEP##_LOAD_DWORD_GT_IMM_LOOP)                                                               \
    X(STEP##_LOAD_DWORD_GE_IMM_LOOP)                                                               \
    X(STEP##_LOAD_DWORD_CONSTANT_LT_LOOP)                                                          \
    X(STEP##_LOAD_DWORD_CONSTANT_LE_LOOP)                                                          \
    X(STEP##_LOAD_DWORD_CONSTANT_NE_LOOP)                                                          \
    X(STEP##_LOAD_DWORD_CONSTANT_GT_LOOP)                                                          \
    X(STEP##_LOAD_DWORD_CONSTANT_GE_LOOP)
#define ORV_PLAIN_LIST(X)                                                                          \
    X(INCREMENT_DWORD_LT_LOOP)                                                                     \
    X(INCREMENT_DWORD_LE_LOOP)                                                                     \
    X(DECREMENT_DWORD_LT_LOOP)                                                                     \
    X(DECREMENT_DWORD_LE_LOOP)                                                                     \
    X(ADD_ASSIGN_DWORD_LT_LOOP)                                                                    \
    X(ADD_ASSIGN_DWORD_LE_LOOP)                                                                    \
    X(ASSIGN_BYTE_CONSTANT)                                                                        \
    X(STORE_BYTE_ELEMENT_BYTE)                                                                     \
    ORV_PLAIN_LOOP_TAILS(X, INCREMENT)                                                             \
    ORV_PLAIN_LOOP_TAILS(X, DECREMENT)                                                             \
    ORV_PLAIN_LOOP_TAILS(X, POST_INCREMENT)                                                        \
    ORV_PLAIN_LOOP_TAILS(X, POST_DECREMENT)                                                        \
    ORV_PLAIN_LOOP_TAILS(X, ADD_ASSIGN)                                                            \
    X(ADD_ASSIGN_GLOBALS)                                                                          \
    X(ASSIGN_CONSTANT)                                                                             \
    X(ASSIGN_GLOBAL)                                                                               \
    X(INCREMENT)                                                                                   \
    X(DECREMENT)                                                                                   \
    X(POST_INCREMENT)                                                                              \
    X(POST_DECREMENT)                                                                              \
    X(INCREMENT_JUMP)                                                                              \
    X(DECREMENT_JUMP)                                                                              \
    X(POST_INCREMENT_JUMP)                                                                         \
    X(POST_DECREMENT_JUMP)                                                                         \
    X(STORE_BYTE_ELEMENT_CONSTANT)                                                                 \
    X(COPY_BYTE_ELEMENT)

// Whether a plain sequence stores through the byte reference of REF_BYTE_IDX (else
// through the dword reference it pushes first).
inline constexpr bool stores_byte_element(const FusedPattern& p) {
    for (unsigned i = 0; i < p.length; ++i)
        if (p.elements[i] == seq::REF_BYTE_IDX) return true;
    return false;
}

inline constexpr auto kPlainPatterns = std::array{
#define ORV_PLAIN_INDEX(name) static_cast<uint16_t>(Fused::name),
    ORV_PLAIN_LIST(ORV_PLAIN_INDEX)
#undef ORV_PLAIN_INDEX
};

// Kinds: what the batch runner finds at an image offset, two bytes each.
using Kind = uint16_t;
inline constexpr Kind KIND_UNDECODED = 0;
inline constexpr Kind KIND_SYSTEM_FUNCTION = 1; // codes 0x80-0xD1
inline constexpr Kind KIND_UNASSIGNED = 2;      // 0x54-0x7F and 0xD2-0xFF: one byte, no effect
inline constexpr Kind KIND_FIRST_OPCODE = 3;    // + opcode 0x00-0x53
inline constexpr Kind KIND_FIRST_FUSED = KIND_FIRST_OPCODE + OPCODE_COUNT;
inline constexpr Kind KIND_FIRST_PLAIN = KIND_FIRST_FUSED + kFusedPatterns.size();
inline constexpr Kind KIND_BREAKPOINT = KIND_FIRST_PLAIN + kPlainPatterns.size(); // debug_hooks.h
inline constexpr unsigned KIND_COUNT = KIND_BREAKPOINT + 1u;

// The kind of what starts at pc: the longest fused sequence that matches there (and
// ends, with its operands, at least 4 bytes before the end of the image), plain where
// its addresses allow, else the single instruction. Reads the image only (modulo its
// size, as fetches do), and the debug hooks when a session attached them: a
// breakpoint's offset is KIND_BREAKPOINT, no sequence spans a breakpoint, and while
// watchpoints are set every kind is a single instruction.
Kind decode_kind(const Machine& m, uint32_t pc);

// Forgets every kind decoded so far (a new program, or a test that rewrites the image).
void forget_decoded(Machine& m);

// The bytes the decoded form of the code occupies (the kinds of every image offset).
size_t decoded_code_bytes(const Machine& m);

} // namespace orv

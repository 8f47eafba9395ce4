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
} // namespace seq

// X(Name, elements...): the sequences, each matched where it stands in the code.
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
#define ORV_COMPARE_CONSTANT(X, LOAD, CONSTANT, COMPARE)                                           \
    X(LOAD##_##CONSTANT##_##COMPARE##_JZ, LOAD, CONSTANT, COMPARE, SET_CONDITION, JUMP_IF_ZERO)    \
    X(LOAD##_##CONSTANT##_##COMPARE##_JNZ, LOAD, CONSTANT, COMPARE, SET_CONDITION, JUMP_IF_NONZERO)
#define ORV_COMPARES_WITH(X, LOAD, CONSTANT)                                                       \
    ORV_COMPARE_CONSTANT(X, LOAD, CONSTANT, LT)                                                    \
    ORV_COMPARE_CONSTANT(X, LOAD, CONSTANT, LE)                                                    \
    ORV_COMPARE_CONSTANT(X, LOAD, CONSTANT, GT)                                                    \
    ORV_COMPARE_CONSTANT(X, LOAD, CONSTANT, GE)                                                    \
    ORV_COMPARE_CONSTANT(X, LOAD, CONSTANT, EQ)                                                    \
    ORV_COMPARE_CONSTANT(X, LOAD, CONSTANT, NE)

// The end of a for loop: the step (x++, x--, x += y) and the test that jumps back.
#define ORV_LOOP_TAIL(X, STEP, LOAD, COMPARE, ...)                                                 \
    X(STEP##_##LOAD##_##COMPARE##_LOOP, __VA_ARGS__, LOAD, COMPARE, SET_CONDITION, JUMP_IF_NONZERO)
#define ORV_LOOP_TAILS_AFTER(X, STEP, ...)                                                         \
    ORV_LOOP_TAIL(X, STEP, LOAD_DWORD, LT_IMM, __VA_ARGS__)                                        \
    ORV_LOOP_TAIL(X, STEP, LOAD_DWORD, LE_IMM, __VA_ARGS__)                                        \
    ORV_LOOP_TAIL(X, STEP, LOAD_DWORD, NE_IMM, __VA_ARGS__)                                        \
    ORV_LOOP_TAIL(X, STEP, LOAD_DWORD, GT_IMM, __VA_ARGS__)                                        \
    ORV_LOOP_TAIL(X, STEP, LOAD_DWORD, GE_IMM, __VA_ARGS__)                                        \
    ORV_LOOP_TAIL(X, STEP, LOAD_LOCAL_DWORD, LT_IMM, __VA_ARGS__)                                  \
    ORV_LOOP_TAIL(X, STEP, LOAD_LOCAL_DWORD, LE_IMM, __VA_ARGS__)                                  \
    ORV_LOOP_TAIL(X, STEP, LOAD_LOCAL_DWORD, NE_IMM, __VA_ARGS__)                                  \
    ORV_LOOP_TAIL(X, STEP, LOAD_LOCAL_DWORD, GT_IMM, __VA_ARGS__)                                  \
    ORV_LOOP_TAIL(X, STEP, LOAD_LOCAL_DWORD, GE_IMM, __VA_ARGS__)                                  \
    X(STEP##_DWORD_LT_LOOP, __VA_ARGS__, LOAD_DWORD, PUSH_DWORD, LT, SET_CONDITION,                \
      JUMP_IF_NONZERO)                                                                             \
    X(STEP##_DWORD_LE_LOOP, __VA_ARGS__, LOAD_DWORD, PUSH_DWORD, LE, SET_CONDITION,                \
      JUMP_IF_NONZERO)                                                                             \
    X(STEP##_LOCAL_DWORD_LT_LOOP, __VA_ARGS__, LOAD_LOCAL_DWORD, PUSH_DWORD, LT, SET_CONDITION,    \
      JUMP_IF_NONZERO)                                                                             \
    X(STEP##_LOCAL_DWORD_LE_LOOP, __VA_ARGS__, LOAD_LOCAL_DWORD, PUSH_DWORD, LE, SET_CONDITION,    \
      JUMP_IF_NONZERO)

// The sequences: x = y + z and x += y through a constant reference; assignments of a
// constant or a variable; a[i] = constant and a[i] = b[i] on byte arrays; x++ and x--
// as statements, through the new value or the old (code that drops the value of an
// expression statement whatever its form); locals reached through a constant index
// (code that addresses a frame as an array); a byte constant pushed and then added,
// subtracted or compared (code without the immediate forms); tests of a variable
// against a constant and of a byte element; calls with their ENTER, returns, and
// pieces of expressions.
// clang-format off
#define ORV_FUSED_LIST(X) \
    ORV_LOOP_TAILS_AFTER(X, INCREMENT, PUSH_DWORD, PRE_INC, DROP_ONE) \
    ORV_LOOP_TAILS_AFTER(X, DECREMENT, PUSH_DWORD, PRE_DEC, DROP_ONE) \
    ORV_LOOP_TAILS_AFTER(X, ADD_ASSIGN, PUSH_DWORD, LOAD_DWORD, LOAD_DWORD, ADD, STORE, DROP_ONE) \
    X(ADD_ASSIGN_GLOBALS, PUSH_DWORD, LOAD_DWORD, LOAD_DWORD, ADD, STORE, DROP_ONE) \
    X(ADD_ASSIGN_LOCALS, PUSH_DWORD, LOAD_LOCAL_DWORD, LOAD_LOCAL_DWORD, ADD, STORE, DROP_ONE) \
    X(ADD_ASSIGN_BYTE_ELEMENT, PUSH_DWORD, LOAD_DWORD, LOAD_DWORD, LOAD_BYTE_IDX, ADD, STORE, \
      DROP_ONE) \
    X(ASSIGN_BYTE_CONSTANT, PUSH_DWORD, PUSH_BYTE, STORE, DROP_ONE) \
    X(ASSIGN_WORD_CONSTANT, PUSH_DWORD, PUSH_WORD, STORE, DROP_ONE) \
    X(ASSIGN_GLOBAL, PUSH_DWORD, LOAD_DWORD, STORE, DROP_ONE) \
    X(ASSIGN_LOCAL, PUSH_DWORD, LOAD_LOCAL_DWORD, STORE, DROP_ONE) \
    X(STORE_BYTE_ELEMENT_CONSTANT, LOAD_DWORD, REF_BYTE_IDX, PUSH_BYTE, STORE, DROP_ONE) \
    X(STORE_BYTE_ELEMENT_CONSTANT_LOCAL, LOAD_LOCAL_DWORD, REF_BYTE_IDX, PUSH_BYTE, STORE, \
      DROP_ONE) \
    X(COPY_BYTE_ELEMENT, LOAD_DWORD, REF_BYTE_IDX, LOAD_DWORD, LOAD_BYTE_IDX, STORE, DROP_ONE) \
    X(COPY_BYTE_ELEMENT_LOCAL, LOAD_LOCAL_DWORD, REF_BYTE_IDX, LOAD_LOCAL_DWORD, LOAD_BYTE_IDX, \
      STORE, DROP_ONE) \
    X(INCREMENT, PUSH_DWORD, PRE_INC, DROP_ONE) \
    X(DECREMENT, PUSH_DWORD, PRE_DEC, DROP_ONE) \
    X(INCREMENT_INDEXED, PUSH_BYTE, REF_LOCAL_DWORD_IDX, PRE_INC, DROP_ONE) \
    X(POST_INCREMENT, PUSH_DWORD, POST_INC, DROP_ONE) \
    X(POST_DECREMENT, PUSH_DWORD, POST_DEC, DROP_ONE) \
    X(POST_INCREMENT_INDEXED, PUSH_BYTE, REF_LOCAL_DWORD_IDX, POST_INC, DROP_ONE) \
    X(LOAD_LOCAL_CONSTANT_INDEX, PUSH_BYTE, LOAD_LOCAL_DWORD_IDX) \
    X(REF_LOCAL_CONSTANT_INDEX, PUSH_BYTE, REF_LOCAL_DWORD_IDX) \
    X(BYTE_CONSTANT_ADD, PUSH_BYTE, ADD) \
    X(BYTE_CONSTANT_SUB, PUSH_BYTE, SUB) \
    X(BYTE_CONSTANT_LT, PUSH_BYTE, LT) \
    X(BYTE_CONSTANT_LE, PUSH_BYTE, LE) \
    X(BYTE_CONSTANT_GT, PUSH_BYTE, GT) \
    X(BYTE_CONSTANT_GE, PUSH_BYTE, GE) \
    X(BYTE_CONSTANT_EQ, PUSH_BYTE, EQ) \
    X(BYTE_CONSTANT_NE, PUSH_BYTE, NE) \
    ORV_COMPARES_AFTER(X, LOAD_DWORD) \
    ORV_COMPARES_AFTER(X, LOAD_LOCAL_DWORD) \
    ORV_COMPARES_WITH(X, LOAD_DWORD, PUSH_DWORD) \
    ORV_COMPARES_WITH(X, LOAD_LOCAL_DWORD, PUSH_DWORD) \
    X(BYTE_ELEMENT_JZ, LOAD_DWORD, LOAD_BYTE_IDX, SET_CONDITION, JUMP_IF_ZERO) \
    X(BYTE_ELEMENT_JNZ, LOAD_DWORD, LOAD_BYTE_IDX, SET_CONDITION, JUMP_IF_NONZERO) \
    X(CONDITION_JZ, SET_CONDITION, JUMP_IF_ZERO) \
    X(CONDITION_JNZ, SET_CONDITION, JUMP_IF_NONZERO) \
    X(CALL_WITH_LOCAL_MINUS, LOAD_LOCAL_DWORD, SUB_IMM, CALL_ENTER) \
    X(CALL_WITH_LOCAL_PLUS, LOAD_LOCAL_DWORD, ADD_IMM, CALL_ENTER) \
    X(CALL_WITH_LOCAL, LOAD_LOCAL_DWORD, CALL_ENTER) \
    X(CALL_AND_ENTER, CALL_ENTER) \
    X(RETURN_LOCAL, LOAD_LOCAL_DWORD, RETURN) \
    X(RETURN_SUM, ADD, RETURN) \
    X(RETURN_BYTE, PUSH_BYTE, RETURN) \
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

enum class Fused : uint8_t {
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
    X(STEP##_DWORD_LT_LOOP)                                                                        \
    X(STEP##_DWORD_LE_LOOP)
#define ORV_PLAIN_LIST(X)                                                                          \
    ORV_PLAIN_LOOP_TAILS(X, INCREMENT)                                                             \
    ORV_PLAIN_LOOP_TAILS(X, DECREMENT)                                                             \
    ORV_PLAIN_LOOP_TAILS(X, ADD_ASSIGN)                                                            \
    X(ADD_ASSIGN_GLOBALS)                                                                          \
    X(ASSIGN_BYTE_CONSTANT)                                                                        \
    X(ASSIGN_WORD_CONSTANT)                                                                        \
    X(ASSIGN_GLOBAL)                                                                               \
    X(INCREMENT)                                                                                   \
    X(DECREMENT)                                                                                   \
    X(POST_INCREMENT)                                                                              \
    X(POST_DECREMENT)                                                                              \
    X(STORE_BYTE_ELEMENT_CONSTANT)                                                                 \
    X(COPY_BYTE_ELEMENT)

// Whether a plain sequence stores through the byte reference of REF_BYTE_IDX (else
// through the dword reference it pushes first).
inline constexpr bool stores_byte_element(const FusedPattern& p) {
    for (unsigned i = 0; i < p.length; ++i)
        if (p.elements[i] == seq::REF_BYTE_IDX) return true;
    return false;
}

// The plain sequences in their order (KIND_FIRST_PLAIN + this is their kind).
enum class PlainKind : uint8_t {
#define ORV_PLAIN_ENUM(name) name,
    ORV_PLAIN_LIST(ORV_PLAIN_ENUM)
#undef ORV_PLAIN_ENUM
};

inline constexpr auto kPlainPatterns = std::array{
#define ORV_PLAIN_INDEX(name) static_cast<uint8_t>(Fused::name),
    ORV_PLAIN_LIST(ORV_PLAIN_INDEX)
#undef ORV_PLAIN_INDEX
};

// Kinds: what the batch runner finds at an image offset.
inline constexpr uint8_t KIND_UNDECODED = 0;
inline constexpr uint8_t KIND_SYSTEM_FUNCTION = 1; // codes 0x80-0xD1 but DropOne
inline constexpr uint8_t KIND_UNASSIGNED = 2;      // 0x54-0x7F and 0xD2-0xFF: one byte, no effect
inline constexpr uint8_t KIND_FIRST_OPCODE = 3;    // + opcode 0x00-0x53
inline constexpr uint8_t KIND_FIRST_FUSED = KIND_FIRST_OPCODE + OPCODE_COUNT;
inline constexpr uint8_t KIND_FIRST_PLAIN = KIND_FIRST_FUSED + kFusedPatterns.size();
inline constexpr uint8_t KIND_BREAKPOINT =
    KIND_FIRST_PLAIN + kPlainPatterns.size(); // debug_hooks.h
// DropOne, which ends every expression statement of code that leaves the value of its
// last assignment or increment on the stack: it runs on the runner's registers, not
// through the record as the other system functions do.
inline constexpr uint8_t KIND_DROP_ONE = KIND_BREAKPOINT + 1;
static_assert(KIND_DROP_ONE < 256);

// The kind of what starts at pc: the longest fused sequence that matches there (and
// ends, with its operands, at least 4 bytes before the end of the image), plain where
// its addresses allow, else the single instruction. Reads the image only (modulo its
// size, as fetches do), and the debug hooks when a session attached them: a
// breakpoint's offset is KIND_BREAKPOINT, no sequence spans a breakpoint, and while
// watchpoints are set every kind is a single instruction.
uint8_t decode_kind(const Machine& m, uint32_t pc);

// Forgets every kind decoded so far (a new program, or a test that rewrites the image).
void forget_decoded(Machine& m);

// The bytes the decoded form of the code occupies (the kinds of every image offset).
size_t decoded_code_bytes(const Machine& m);

} // namespace orv

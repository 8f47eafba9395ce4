// Arithmetic, logic and comparisons: two-operand, immediate and one-operand forms.
#include <gtest/gtest.h>

#include "lib/testing/test_machine.h"

namespace orv {
namespace {

using test::Code;
using test::TestMachine;

// One two-operand case. a and b are pushed as raw 32-bit patterns, so the opcode sees b on top
// with a beneath it, and the result is read back as signed.
struct BinaryCase {
    Opcode op;
    int32_t a; // pushed first
    int32_t b; // pushed last
    int32_t expected;
};

// A value-parameterized fixture with no state of its own; each BinaryCase in the list below
// becomes one test instance.
class Binary : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(Binary, PopsBothOperandsAndPushesTheResult) {
    const BinaryCase c = GetParam();
    TestMachine t;
    // Three instructions: two pushes and the operator. run(3) therefore stops right after the
    // operator, and its result is the only slot left.
    t.start(Code().push(uint32_t(c.a)).push(uint32_t(c.b)).op(c.op));
    t.run(3);
    EXPECT_EQ(t.depth(), 1u);
    // The message names the mnemonic and both operands, so a failing entry in the long list below
    // can be found.
    EXPECT_EQ(int32_t(t.slot()), c.expected)
        << kOpcodeInfo[uint8_t(c.op)].mnemonic << " " << c.a << ", " << c.b;
}

// Shorthands for the wrapping cases: ADD kMax, 1 gives kMin, and SUB kMin, 1 gives kMax.
constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

// A true comparison or logic result is -1 (all bits set) and a false one is 0. Division truncates
// toward zero, and the remainder takes the dividend's sign: -7 / 2 = -3 and -7 % 2 = -1. Shift
// counts use only their low five bits, so SHL 1, 33 shifts by 1 to give 2, and SHL 1, 32 shifts by
// 0. SHR keeps the sign: -16 >> 2 = -4.
INSTANTIATE_TEST_SUITE_P(
    Instructions, Binary,
    ::testing::Values(
        BinaryCase{Opcode::ADD, 2, 3, 5}, BinaryCase{Opcode::ADD, kMax, 1, kMin},
        BinaryCase{Opcode::SUB, 3, 5, -2}, BinaryCase{Opcode::SUB, kMin, 1, kMax},
        BinaryCase{Opcode::AND, 0x0FF0, 0x3C3C, 0x0C30},
        BinaryCase{Opcode::OR, 0x0FF0, 0x3C3C, 0x3FFC},
        BinaryCase{Opcode::XOR, 0x0FF0, 0x3C3C, 0x33CC}, BinaryCase{Opcode::LOGIC_AND, 2, 4, -1},
        BinaryCase{Opcode::LOGIC_AND, 2, 0, 0}, BinaryCase{Opcode::LOGIC_AND, 0, 7, 0},
        BinaryCase{Opcode::LOGIC_OR, 0, 4, -1}, BinaryCase{Opcode::LOGIC_OR, 0, 0, 0},
        BinaryCase{Opcode::MUL, -3, 7, -21}, BinaryCase{Opcode::MUL, 0x10000, 0x10000, 0},
        BinaryCase{Opcode::MUL, 0x12345, 0x6789, int32_t(0x12345u * 0x6789u)},
        BinaryCase{Opcode::DIV, -7, 2, -3}, BinaryCase{Opcode::DIV, 7, -2, -3},
        BinaryCase{Opcode::MOD, -7, 2, -1}, BinaryCase{Opcode::MOD, 7, -2, 1},
        // Division by zero: quotient -1, remainder the dividend.
        BinaryCase{Opcode::DIV, 9, 0, -1}, BinaryCase{Opcode::MOD, 9, 0, 9},
        BinaryCase{Opcode::DIV, -9, 0, -1}, BinaryCase{Opcode::MOD, -9, 0, -9},
        // The one overflowing division: wrapped quotient, remainder 0.
        BinaryCase{Opcode::DIV, kMin, -1, kMin}, BinaryCase{Opcode::MOD, kMin, -1, 0},
        BinaryCase{Opcode::SHL, 1, 33, 2}, BinaryCase{Opcode::SHL, 1, 32, 1},
        BinaryCase{Opcode::SHL, 3, 31, kMin}, BinaryCase{Opcode::SHR, -16, 2, -4},
        BinaryCase{Opcode::SHR, kMin, 31, -1}, BinaryCase{Opcode::SHR, 0x40000000, 30, 1},
        BinaryCase{Opcode::EQ, 5, 5, -1}, BinaryCase{Opcode::EQ, 5, 6, 0},
        BinaryCase{Opcode::NE, 5, 6, -1}, BinaryCase{Opcode::NE, 5, 5, 0},
        // 0x31-0x34 are LE, GE, GT, LT, all signed.
        BinaryCase{Opcode::LE, -1, 1, -1}, BinaryCase{Opcode::LE, 1, 1, -1},
        BinaryCase{Opcode::LE, 2, 1, 0}, BinaryCase{Opcode::GE, 1, -1, -1},
        BinaryCase{Opcode::GE, 1, 1, -1}, BinaryCase{Opcode::GE, -2, 1, 0},
        BinaryCase{Opcode::GT, 1, -1, -1}, BinaryCase{Opcode::GT, 1, 1, 0},
        BinaryCase{Opcode::LT, -1, 1, -1}, BinaryCase{Opcode::LT, 1, 1, 0},
        BinaryCase{Opcode::LT, kMax, kMin, 0}));

// One immediate case. a is pushed, and k is written as the instruction's 16-bit operand, which is
// sign-extended before use, so 0xFFFF acts as -1 and 0x8000 as -32768.
struct ImmediateCase {
    Opcode op;
    int32_t a;
    uint16_t k; // operand bytes as they stand in the code
    int32_t expected;
};

class Immediate : public ::testing::TestWithParam<ImmediateCase> {};

TEST_P(Immediate, PopsOneOperandAndTakesTheOtherFromTheCode) {
    const ImmediateCase c = GetParam();
    TestMachine t;
    t.start(Code().push(uint32_t(c.a)).op(c.op).u16(c.k));
    t.run(2);
    EXPECT_EQ(t.depth(), 1u);
    // The push takes 5 bytes from code start 16, then the opcode and its two operand bytes take 3,
    // so pc ends at 16 + 5 + 3 = 24.
    EXPECT_EQ(t.m.pc, 16u + 5 + 3);
    EXPECT_EQ(int32_t(t.slot()), c.expected)
        << kOpcodeInfo[uint8_t(c.op)].mnemonic << " " << c.a << ", " << c.k;
}

// Worked values: ADD_IMM 10, 0xFFFF is 10 + (-1) = 9. SUB_IMM 10, 0x8000 is 10 - (-32768) = 32778.
// EQ_IMM 0xFFFF, 0xFFFF is false, because the immediate widens to -1 while the pushed value is
// 65535. DIV_IMM kMin, 0xFFFF is the wrapping kMin / -1.
INSTANTIATE_TEST_SUITE_P(
    Instructions, Immediate,
    ::testing::Values(
        ImmediateCase{Opcode::ADD_IMM, 10, 0xFFFF, 9},
        ImmediateCase{Opcode::SUB_IMM, 10, 0x8000, 10 + 32768},
        ImmediateCase{Opcode::MUL_IMM, 10, 0xFFFE, -20}, ImmediateCase{Opcode::DIV_IMM, -7, 2, -3},
        ImmediateCase{Opcode::DIV_IMM, 7, 0, -1},
        ImmediateCase{Opcode::DIV_IMM, kMin, 0xFFFF, kMin},
        ImmediateCase{Opcode::MOD_IMM, -7, 2, -1}, ImmediateCase{Opcode::MOD_IMM, 7, 0, 7},
        ImmediateCase{Opcode::SHL_IMM, 1, 0xFFFF, kMin}, // -1 AND 31 = 31
        ImmediateCase{Opcode::SHR_IMM, -16, 2, -4}, ImmediateCase{Opcode::EQ_IMM, -1, 0xFFFF, -1},
        ImmediateCase{Opcode::EQ_IMM, 0xFFFF, 0xFFFF, 0}, ImmediateCase{Opcode::NE_IMM, 3, 3, 0},
        // 0x4E-0x51 are GT, LT, GE, LE.
        ImmediateCase{Opcode::GT_IMM, 5, 4, -1}, ImmediateCase{Opcode::GT_IMM, 4, 4, 0},
        ImmediateCase{Opcode::LT_IMM, -5, 0xFFFF, -1}, ImmediateCase{Opcode::LT_IMM, 4, 4, 0},
        ImmediateCase{Opcode::GE_IMM, 4, 4, -1}, ImmediateCase{Opcode::GE_IMM, 3, 4, 0},
        ImmediateCase{Opcode::LE_IMM, 5, 4, 0}, ImmediateCase{Opcode::LE_IMM, 4, 4, -1}));

// The one-operand forms pop one value and push one. NEG wraps kMin onto itself, NOT flips every
// bit, and LOGIC_NOT gives -1 only for zero, so any nonzero value, 0x100 included, gives 0.
TEST(Unary, NegNotAndLogicNot) {
    const struct {
        Opcode op;
        int32_t a;
        int32_t expected;
    } cases[] = {{Opcode::NEG, 5, -5},         {Opcode::NEG, kMin, kMin},
                 {Opcode::NOT, 0, -1},         {Opcode::NOT, 0x0F0F0F0F, int32_t(0xF0F0F0F0)},
                 {Opcode::LOGIC_NOT, 0, -1},   {Opcode::LOGIC_NOT, -1, 0},
                 {Opcode::LOGIC_NOT, 0x100, 0}};
    for (const auto& c : cases) {
        // Each case gets a fresh machine, so no stack or pc carries over from the case before it.
        TestMachine t;
        t.start(Code().push(uint32_t(c.a)).op(c.op));
        t.run(2);
        EXPECT_EQ(t.depth(), 1u);
        EXPECT_EQ(int32_t(t.slot()), c.expected) << kOpcodeInfo[uint8_t(c.op)].mnemonic;
    }
}

} // namespace
} // namespace orv

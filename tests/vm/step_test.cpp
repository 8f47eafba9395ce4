// The step: key-wait completion, dispatch of assigned and unassigned codes, end of
// program.
#include <gtest/gtest.h>

#include "lib/testing/test_machine.h"

namespace orv {
namespace {

using test::Code;
using test::TestMachine;

TEST(Step, WaitForKeyDoesNothingUntilANewKeyArrives) {
    // While pending_key has bit 7 clear the wait goes on. With bit 7 set (0x95) the step clears
    // that bit, pushes 0x15 and leaves pc at the NOP.
    TestMachine t;
    t.start(Code().op(Opcode::NOP));
    t.m.waiting_for_key = true;
    t.m.pending_key = 0x15;
    step(t.m);
    EXPECT_EQ(t.m.pc, 16u);
    EXPECT_TRUE(t.m.waiting_for_key);
    EXPECT_EQ(t.depth(), 0u);

    t.m.pending_key = 0x95;
    step(t.m);
    EXPECT_EQ(t.m.pc, 16u);
    EXPECT_FALSE(t.m.waiting_for_key);
    EXPECT_EQ(t.m.pending_key, 0x15);
    EXPECT_EQ(t.depth(), 1u);
    EXPECT_EQ(t.slot(), 0x15u);
}

TEST(Step, PushThenExitEndsTheProgram) {
    TestMachine t;
    t.start(std::vector<uint8_t>{0x01, 0x05, 0x40});
    EXPECT_EQ(t.run(), 2u);
    EXPECT_FALSE(t.m.running);
    EXPECT_EQ(t.slot(), 5u);
}

TEST(Step, UnassignedCodesConsumeOneByteAndNothingElse) {
    for (uint8_t code :
         {uint8_t{0x54}, uint8_t{0x60}, uint8_t{0x7F}, uint8_t{0xD2}, uint8_t{0xE0}, uint8_t{0xFF},
          uint8_t{0xD1}, uint8_t{0x9A}, uint8_t{0x00}, uint8_t{0x44}}) {
        // After one step on a fresh machine, pc is one byte past the start at 16 and the whole
        // memory matches its earlier copy.
        TestMachine t;
        t.start(std::vector<uint8_t>{code});
        const auto before = t.m.memory;
        step(t.m);
        EXPECT_EQ(t.m.pc, 17u) << int(code);
        EXPECT_EQ(t.m.stack_index, 0u) << int(code);
        EXPECT_TRUE(t.m.memory == before) << int(code);
    }
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// Results go through work register A, and two-operand and immediate forms leave
// their right operand in B.
TEST(WorkRegisters, HoldTheLastResultAndRightOperand) {
    // B stays 0 where nothing sets it. SUB of 3 and 5 leaves -2 in A and 5 in B. MUL_IMM's 0xFFFF
    // sign-extends to -1, so A is -3. PRE_INC on a fresh zero byte gives 1.
    const struct {
        const char* name;
        test::Code code;
        uint32_t a;
        uint32_t b;
    } cases[] = {
        {"push", test::Code().op(Opcode::PUSH_BYTE).byte(5), 5, 0},
        {"sub", test::Code().push(3).push(5).op(Opcode::SUB), uint32_t(-2), 5},
        {"immediate", test::Code().push(3).op(Opcode::MUL_IMM).u16(0xFFFF), uint32_t(-3),
         uint32_t(-1)},
        {"store", test::Code().push(0x00012000).push(0x1234).op(Opcode::STORE), 0x1234, 0x1234},
        {"condition", test::Code().push(9).op(Opcode::SET_CONDITION), 9, 0},
        {"increment", test::Code().push(0x00012000).op(Opcode::PRE_INC), 1, 0},
        {"string", test::Code().op(Opcode::PUSH_STRING).byte(0), 0x00107000, 0},
    };
    for (const auto& c : cases) {
        test::TestMachine t;
        // Steps to the end of the code, since no exit is emitted.
        t.start(c.code);
        while (t.m.pc < c.code.here()) step(t.m);
        EXPECT_EQ(t.m.a, c.a) << c.name;
        EXPECT_EQ(t.m.b, c.b) << c.name;
    }
}

} // namespace
} // namespace orv

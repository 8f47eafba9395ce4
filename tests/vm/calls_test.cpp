// Jumps, calls, frames and the function markers that calls and returns maintain.
#include <gtest/gtest.h>

#include "lib/testing/test_machine.h"

namespace orv {
namespace {

using test::Code;
using test::TestMachine;

// Runs a hand-assembled program to its end. The checks expect seven steps and one slot holding 7.
// At 0x2100 they expect a frame in the layout FrameLayoutAndReturn checks: three return-address
// bytes 0x19, 0, 0, then two saved-base bytes, then the argument 7 at 0x2105.
TEST(Calls, SevenInstructionProgramLeavesSevenOnTheStack) {
    TestMachine t;
    t.start(std::vector<uint8_t>{0x3C, 0x00, 0x21, 0x01, 0x07, 0x3D, 0x1A, 0x00, 0x00, 0x40, 0x3E,
                                 0x09, 0x00, 0x01, 0x10, 0x05, 0x00, 0x3F});
    EXPECT_EQ(t.run(), 7u);
    EXPECT_FALSE(t.m.running);
    EXPECT_EQ(t.depth(), 1u);
    EXPECT_EQ(t.slot(), 7u);
    EXPECT_EQ(t.m.memory[0x2100], 0x19);
    EXPECT_EQ(t.m.memory[0x2101], 0x00);
    EXPECT_EQ(t.m.memory[0x2102], 0x00);
    EXPECT_EQ(read32(t.m, 0x2105), 7u);
}

TEST(Calls, FrameLayoutAndReturn) {
    TestMachine t;
    Code c;
    while (c.here() < 0x20) c.op(Opcode::NOP);
    // CALL takes 4 bytes (the opcode and a 24-bit target), which puts EXIT at 0x24, the return
    // address.
    c.op(Opcode::CALL).u24(0x30); // at 0x20
    c.op(Opcode::EXIT);           // at 0x24
    while (c.here() < 0x30) c.op(Opcode::NOP);
    // ENTER reserves a 12-byte frame and takes 1 argument from the stack.
    c.op(Opcode::ENTER).u16(12).byte(1);
    c.op(Opcode::RETURN);
    t.start(c);
    // Begins at the CALL rather than at the start of the NOP padding.
    t.m.pc = 0x20;
    t.m.frame_top = 0x2400;
    t.m.frame_base = 0x2300;
    // 9 stays on the stack through the call; 7, pushed last, becomes ENTER's one argument.
    push(t.m, 9);
    push(t.m, 7);
    step(t.m); // CALL
    EXPECT_EQ(t.m.pc, 0x30u);
    EXPECT_EQ(t.m.frame_top, 0x2400);
    step(t.m); // ENTER
    // The frame sits at the old frame_top. It holds return address 0x24 in three little-endian
    // bytes, the caller's frame_base 0x2300 in two, then the argument 7 as a dword. frame_base
    // moves to 0x2400 and frame_top to 0x2400 + 12.
    EXPECT_EQ(std::vector<uint8_t>(t.m.memory.begin() + 0x2400, t.m.memory.begin() + 0x2409),
              (std::vector<uint8_t>{0x24, 0x00, 0x00, 0x00, 0x23, 7, 0, 0, 0}));
    EXPECT_EQ(t.m.frame_base, 0x2400);
    EXPECT_EQ(t.m.frame_top, 0x240C);
    EXPECT_EQ(t.depth(), 1u);
    EXPECT_EQ(t.slot(), 9u);
    // RETURN reads the saved base and return address back, and frame_top falls to the frame's own
    // base, 0x2400.
    step(t.m); // RETURN
    EXPECT_EQ(t.m.frame_base, 0x2300);
    EXPECT_EQ(t.m.frame_top, 0x2400);
    EXPECT_EQ(t.m.pc, 0x24u);
    EXPECT_EQ(t.depth(), 1u);
}

TEST(Calls, EnterCopiesArgumentsInPushOrderAcrossTheRingEnd) {
    TestMachine t;
    t.start(Code().op(Opcode::ENTER).u16(20).byte(3).op(Opcode::ENTER).u16(4).byte(0));
    t.m.frame_top = 0x3000;
    t.m.stack_index = 0xF8; // the three slots straddle the end of the ring
    push(t.m, 11);
    push(t.m, 22);
    push(t.m, 33);
    // Each push advances the byte index by 4 and wraps at 256: 0xF8 + 12 = 0x104 leaves 4.
    EXPECT_EQ(t.m.stack_index, 4);
    step(t.m);
    EXPECT_EQ(t.m.stack_index, 0xF8);
    // Arguments land from frame_top + 5 in push order, so 11, pushed first, sits lowest; popping
    // them returns the index to 0xF8.
    EXPECT_EQ(read32(t.m, 0x3005), 11u);
    EXPECT_EQ(read32(t.m, 0x3009), 22u);
    EXPECT_EQ(read32(t.m, 0x300D), 33u);
    EXPECT_EQ(t.m.frame_top, 0x3014);
    step(t.m); // n = 0 leaves the stack alone
    EXPECT_EQ(t.m.stack_index, 0xF8);
    EXPECT_EQ(t.m.frame_base, 0x3014);
    // The second frame begins at 0x3014 and stores the previous base, 0x3000, right after its
    // three return-address bytes.
    EXPECT_EQ(read16(t.m, 0x3017), 0x3000);
}

TEST(Calls, FrameNearTheTopOfMemoryWraps) {
    TestMachine t;
    t.start(Code().op(Opcode::CALL).u24(0x14).op(Opcode::ENTER).u16(9).byte(1).op(Opcode::RETURN));
    // The frame starts two bytes below the top of memory, so its fields wrap round to address 0.
    t.m.frame_top = 0xFFFE;
    t.m.frame_base = 0x1234;
    push(t.m, 0xA1B2C3D4);
    // CALL targets 0x14, the ENTER right after it, so the return address is 0x14 as well; the
    // three steps are CALL, ENTER and RETURN.
    t.run(3);
    EXPECT_EQ(t.m.memory[0xFFFE], 0x14); // return address 0x14
    EXPECT_EQ(t.m.memory[0xFFFF], 0x00);
    EXPECT_EQ(t.m.memory[0x0000], 0x00);
    EXPECT_EQ(read16(t.m, 0x0001), 0x1234);
    EXPECT_EQ(read32(t.m, 0x0003), 0xA1B2C3D4);
    EXPECT_EQ(t.m.frame_base, 0x1234);
    EXPECT_EQ(t.m.pc, 0x14u);
}

TEST(Jumps, ConditionalJumpsTestTheConditionAndKeepIt) {
    const struct {
        Opcode op;
        uint32_t condition;
        bool taken;
    } cases[] = {{Opcode::JUMP_IF_ZERO, 0, true},
                 {Opcode::JUMP_IF_ZERO, 5, false},
                 {Opcode::JUMP_IF_NONZERO, 0x80000000, true},
                 {Opcode::JUMP_IF_NONZERO, 0, false}};
    for (const auto& c : cases) {
        TestMachine t;
        // SET_CONDITION pops the pushed value into condition, leaving the stack empty. When the
        // jump is not taken, pc stops after the 5-byte push, the 1-byte SET_CONDITION and the
        // 4-byte jump.
        t.start(Code().push(c.condition).op(Opcode::SET_CONDITION).op(c.op).u24(0xABCDEF));
        t.run(3);
        EXPECT_EQ(t.m.pc, c.taken ? 0xABCDEFu : 16u + 5 + 1 + 4);
        EXPECT_EQ(t.m.condition, c.condition);
        EXPECT_EQ(t.depth(), 0u);
    }
}

TEST(Jumps, CodePastTheImageWrapsToItsStart) {
    TestMachine t;
    t.start(Code().op(Opcode::JUMP).u24(0xFFFFFE));
    step(t.m);
    // pc keeps the full jump target; only fetches are masked into the image.
    EXPECT_EQ(t.m.pc, 0xFFFFFEu);
    // 0xFFFFFE lands at image offset 0x7FFFE: PUSH_WORD with its operand wrapping.
    t.m.image[IMAGE_SIZE - 2] = uint8_t(Opcode::PUSH_WORD);
    t.m.image[IMAGE_SIZE - 1] = 0x34;
    t.m.image[0] = 0x12;
    step(t.m);
    EXPECT_EQ(t.slot(), 0x1234u);
    // PUSH_WORD's operand is read little-endian across the wrap, 0x34 then 0x12, while pc itself
    // grows past the 24-bit range to 0xFFFFFE + 3.
    EXPECT_EQ(t.m.pc, 0x1000001u);
}

TEST(FunctionMarks, ReturnRestoresTheCallersId) {
    TestMachine t;
    t.start(Code()
                .op(Opcode::FUNCTION_MARK)
                .u24(5)
                .op(Opcode::FUNCTION_MARK)
                .u24(9)
                .op(Opcode::LINE_MARK)
                .u24(30)
                .op(Opcode::RETURN));
    t.m.frame_base = 0x2000;
    // RETURN reads its return address at frame_base, so this frame sends it to 0x100.
    write32(t.m, 0x2000, 0x000100); // return to 0x100
    t.run(3);
    EXPECT_EQ(t.m.function_id, 9u);
    // The two marks and the line marker, 4 bytes each, run without a break under the default stop
    // mode.
    EXPECT_EQ(t.m.pc, 16u + 12);
    step(t.m);
    EXPECT_EQ(t.m.function_id, 5u);
    // RETURN pops the mark that FUNCTION_MARK 9 pushed, so the caller's id 5 comes back and one
    // mark remains.
    EXPECT_EQ(t.m.function_mark_count, 1u);
}

TEST(FunctionMarks, ReturnWithNoMarksKeepsTheIdAndAFullStackIsNotOverrun) {
    TestMachine t;
    t.start(Code().op(Opcode::RETURN));
    t.m.function_id = 77;
    step(t.m);
    // With no marks to pop, RETURN leaves function_id as it was.
    EXPECT_EQ(t.m.function_id, 77u);

    TestMachine full;
    // Each pass of this loop of FUNCTION_MARK and a jump back to code start pushes one mark. After
    // FUNCTION_MARKS_MAX + 10 passes, the count must stop at the maximum.
    full.start(Code().op(Opcode::FUNCTION_MARK).u24(1).op(Opcode::JUMP).u24(16));
    full.run(2 * (FUNCTION_MARKS_MAX + 10));
    EXPECT_EQ(full.m.function_mark_count, FUNCTION_MARKS_MAX);
    EXPECT_EQ(full.m.function_id, 1u);
}

} // namespace
} // namespace orv

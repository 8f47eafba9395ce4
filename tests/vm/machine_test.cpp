// Machine memory, the evaluation-stack ring and machine initialisation.
#include <gtest/gtest.h>

#include "lib/testing/test_machine.h"

namespace orv {
namespace {

using test::Code;
using test::TestMachine;

// Values are stored low byte first, and addresses wrap at 0x10000. A 32-bit write at 0xFFFE
// therefore puts its top two bytes at 0x0000 and 0x0001, and reads wrap the same way.
TEST(Memory, LittleEndianAccessWrapsPastTheTop) {
    TestMachine t;
    write32(t.m, 0x1000, 0x11223344);
    EXPECT_EQ(t.m.memory[0x1000], 0x44);
    EXPECT_EQ(t.m.memory[0x1003], 0x11);
    EXPECT_EQ(read16(t.m, 0x1001), 0x2233);
    write32(t.m, 0xFFFE, 0xAABBCCDD);
    EXPECT_EQ(t.m.memory[0xFFFE], 0xDD);
    EXPECT_EQ(t.m.memory[0xFFFF], 0xCC);
    EXPECT_EQ(t.m.memory[0x0000], 0xBB);
    EXPECT_EQ(t.m.memory[0x0001], 0xAA);
    EXPECT_EQ(read32(t.m, 0xFFFE), 0xAABBCCDDu);
    write16(t.m, 0xFFFF, 0x1234);
    EXPECT_EQ(t.m.memory[0xFFFF], 0x34);
    EXPECT_EQ(t.m.memory[0x0000], 0x12);
    EXPECT_EQ(read16(t.m, 0xFFFF), 0x1234);
    // read16_signed sign-extends from bit 15. 0x1234 has that bit clear, so it stays 0x1234, while
    // 0x8001 becomes 0xFFFF8001.
    EXPECT_EQ(read16_signed(t.m, 0xFFFF), 0x1234u);
    write16(t.m, 0x10, 0x8001);
    EXPECT_EQ(read16_signed(t.m, 0x10), 0xFFFF8001u);
}

// The stack is 64 four-byte slots from 0x7600 to 0x76FF. stack_index is a byte offset that moves
// by 4 and wraps at 256, and a push writes at the current index and then advances. After 64 pushes
// the index is 0 again, so the 65th push overwrites 0x7600 and leaves the index at 4.
TEST(Stack, RingOf64Slots) {
    TestMachine t;
    for (uint32_t i = 0; i < 64; ++i) push(t.m, 100 + i);
    EXPECT_EQ(t.m.stack_index, 0);
    EXPECT_EQ(read32(t.m, 0x7600), 100u);
    push(t.m, 999); // the 65th push overwrites the oldest slot
    EXPECT_EQ(t.m.stack_index, 4);
    EXPECT_EQ(read32(t.m, 0x7600), 999u);

    TestMachine empty;
    // Popping at index 0 wraps back to 252 and reads the slot at 0x76FC.
    write32(empty.m, 0x76FC, 0xCAFE);
    EXPECT_EQ(pop(empty.m), 0xCAFEu);
    EXPECT_EQ(empty.m.stack_index, 252);
}

// pop_operands puts the later-pushed value in b and the earlier one in a. Pushing 1 then 2 gives
// a=1 and b=2, and the two pops bring the index back to 0.
TEST(Stack, OperandOrder) {
    TestMachine t;
    push(t.m, 1);
    push(t.m, 2);
    pop_operands(t.m);
    EXPECT_EQ(t.m.a, 1u);
    EXPECT_EQ(t.m.b, 2u);
    EXPECT_EQ(t.m.stack_index, 0);
}

// Everything is dirtied with 0x5A and odd register values before the start. The checks below show
// which state start_program resets and which it leaves alone.
TEST(Initialisation, ResetsOnlyWhatItShould) {
    TestMachine t;
    EXPECT_TRUE(
        std::all_of(t.m.memory.begin(), t.m.memory.end(), [](uint8_t b) { return b == 0; }));
    t.m.memory.fill(0x5A);
    t.m.frame_base = 0x2222;
    t.m.frame_top = 0x3333;
    t.m.condition = 44;
    t.m.a = 1;
    t.m.b = 2;
    t.m.stack_index = 12;
    t.m.string_pointer = 0x7100;
    t.m.string_key = 9;
    t.m.delay_count = 10;
    t.m.pending_key = 0x85;
    t.m.waiting_for_key = true;
    t.m.host_key_state[0x41] = 0x80;
    t.m.function_id = 3;
    t.m.text.cursor_row = 2;
    t.m.drawing.mirror = true;
    t.host.counter = 0x1234567800000002ull;
    t.start(Code());

    EXPECT_EQ(t.m.pc, 16u);
    EXPECT_EQ(t.m.stack_index, 0);
    EXPECT_EQ(t.m.string_pointer, 0x7000);
    EXPECT_EQ(t.m.string_key, 0);
    EXPECT_EQ(t.m.delay_count, 0u);
    EXPECT_EQ(t.m.pending_key, 0);
    EXPECT_FALSE(t.m.waiting_for_key);
    EXPECT_EQ(t.m.host_key_state[0x41], 0);
    EXPECT_EQ(t.m.text.cursor_row, 0);
    // The counter's low 32 bits are 2, and setting bit 0 makes 3.
    EXPECT_EQ(t.m.clock.random_seed, 3u); // low 32 bits of the counter, bit 0 set
    EXPECT_EQ(t.m.drawing.bit_reversal[0x01], 0x80);
    // 0xC2 is 11000010, and read in reverse it is 01000011, which is 0x43.
    EXPECT_EQ(t.m.drawing.bit_reversal[0xC2], 0x43);
    for (uint32_t a = 0x2000; a < 0x7000; ++a) ASSERT_EQ(t.m.memory[a], 0) << a;
    for (uint32_t a = 0x01C0; a < 0x025C; ++a) ASSERT_EQ(t.m.memory[a], 0) << a;
    // The 0x5A bytes just outside 0x01C0..0x025B mark the exact edges of the cleared range.
    EXPECT_EQ(t.m.memory[0x01BF], 0x5A);
    EXPECT_EQ(t.m.memory[0x025C], 0x5A);
    EXPECT_EQ(t.m.memory[0x18C0], 0x5A); // screen memory
    EXPECT_EQ(t.m.memory[0x1FFF], 0x5A);
    EXPECT_EQ(t.m.memory[0x7000], 0x5A); // string pool and stack keep their bytes
    EXPECT_EQ(t.m.memory[0x76FF], 0x5A);
    EXPECT_EQ(t.m.memory[0x79C0], 0x5A); // graphics buffer
    // The frame registers, condition, a, b, function_id and the mirror flag keep the values set
    // before the start.
    EXPECT_EQ(t.m.frame_base, 0x2222);
    EXPECT_EQ(t.m.frame_top, 0x3333);
    EXPECT_EQ(t.m.condition, 44u);
    EXPECT_EQ(t.m.a, 1u);
    EXPECT_EQ(t.m.b, 2u);
    EXPECT_EQ(t.m.function_id, 3u);
    EXPECT_TRUE(t.m.drawing.mirror);
}

} // namespace
} // namespace orv

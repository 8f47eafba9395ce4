// The instructions whose work the code stream sets, PUSH_STRING and INIT_DATA,
// against plain byte-by-byte models: the same memory, pc and string pointer for
// strings and blocks that wrap the image and memory, and PUSH_STRING's cut after one
// lap of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "lib/testing/test_machine.h"
#include "syslib/memory_blocks.h"

namespace orv {
namespace {

using test::Code;
using test::TestMachine;

// PUSH_STRING one byte at a time, cut after MEMORY_SCAN_LIMIT bytes.
void push_string_model(Machine& m) {
    push(m, (REF_SIZE_STRING << 16) | m.string_pointer);
    for (uint32_t n = 0; n < MEMORY_SCAN_LIMIT; ++n) {
        const uint8_t c = static_cast<uint8_t>(m.image[m.pc++ & IMAGE_MASK] ^ m.string_key);
        m.memory[m.string_pointer++] = c;
        if (c == 0) break;
    }
    if (m.string_pointer >= STRING_POOL_LIMIT) m.string_pointer = STRING_POOL;
}

struct StringCase {
    const char* name;
    uint32_t pc;         // where the opcode stands
    uint8_t key;         // string key
    uint8_t fill;        // every other image byte
    uint32_t terminator; // string bytes before the one that decodes to 0 (none if past the image)
    uint16_t pointer;    // string pointer before
    uint32_t copied;     // bytes the instruction copies
};

TEST(PushStringBound, MatchesTheModelAndStopsAfterOneLapOfMemory) {
    constexpr uint32_t NONE = IMAGE_SIZE;
    const StringCase cases[] = {
        {"short, key 0", CODE_START, 0, 'a', 5, 0x7000, 6},
        {"short, key 0x77", CODE_START, 0x77, 0x11, 3, 0x7000, 4},
        {"empty", CODE_START, 0x5A, 0x11, 0, 0x7000, 1},
        {"across the end of the image", IMAGE_SIZE - 4, 0x77, 0x11, 10, 0x7100, 11},
        {"pool wraps after the limit", CODE_START, 0, 'b', 0x300, 0x72F0, 0x301},
        {"ends on the last byte of the bound", CODE_START, 0x77, 0x11, MEMORY_SCAN_LIMIT - 1,
         0x7000, MEMORY_SCAN_LIMIT},
        {"ends one byte past the bound", CODE_START, 0x77, 0x11, MEMORY_SCAN_LIMIT, 0x7000,
         MEMORY_SCAN_LIMIT},
        {"no terminator in the image", CODE_START, 0x77, 0x11, NONE, 0x7000, MEMORY_SCAN_LIMIT},
        {"no terminator, from near the image end", IMAGE_SIZE - 100, 0x77, 0x11, NONE, 0x7123,
         MEMORY_SCAN_LIMIT},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        t.start(Code());
        std::fill(t.m.image.begin(), t.m.image.end(), c.fill);
        for (uint32_t i = 0; i < MEMORY_SIZE; ++i) t.m.memory[i] = uint8_t(i * 7);
        t.m.image[c.pc & IMAGE_MASK] = uint8_t(Opcode::PUSH_STRING);
        if (c.terminator != NONE) t.m.image[(c.pc + 1 + c.terminator) & IMAGE_MASK] = c.key;
        t.m.pc = c.pc;
        t.m.string_key = c.key;
        t.m.string_pointer = c.pointer;

        const auto expected = std::make_unique<Machine>(t.m);
        expected->pc = c.pc + 1;
        push_string_model(*expected);
        step(t.m);

        EXPECT_EQ(t.m.pc, c.pc + 1 + c.copied);
        EXPECT_EQ(t.m.pc, expected->pc);
        EXPECT_EQ(t.m.string_pointer, expected->string_pointer);
        EXPECT_EQ(t.m.stack_index, expected->stack_index);
        EXPECT_TRUE(t.m.memory == expected->memory);
        EXPECT_EQ(t.m.a, (REF_SIZE_STRING << 16) | c.pointer);
    }
}

TEST(PushStringBound, TheNextInstructionIsFetchedWhereTheCutStringStopped) {
    // The image holds no 0x77, so the string never ends; after the cut the step
    // goes on at the byte 65,536 bytes on, here an EXIT.
    TestMachine t;
    t.start(Code().op(Opcode::SET_STRING_KEY).byte(0x77).op(Opcode::PUSH_STRING));
    const uint32_t string_start = CODE_START + 3;
    std::fill(t.m.image.begin() + string_start, t.m.image.end(), uint8_t{0x11});
    t.m.image[string_start + MEMORY_SCAN_LIMIT] = uint8_t(Opcode::EXIT);
    EXPECT_EQ(t.run(3), 3u);
    EXPECT_FALSE(t.m.running);
    EXPECT_EQ(t.m.pc, string_start + MEMORY_SCAN_LIMIT + 1);
}

struct DataCase {
    const char* name;
    uint32_t pc;
    uint16_t address;
    uint16_t count;
};

TEST(InitDataBound, CopiesTheCodeStreamAsTheModelDoes) {
    const DataCase cases[] = {
        {"nothing", CODE_START, 0x2000, 0},
        {"a few bytes", CODE_START, 0x2000, 5},
        {"past the top of memory", CODE_START, 0xFFF0, 0x40},
        {"across the end of the image", IMAGE_SIZE - 20, 0x3000, 100},
        {"largest count, both wrapping", IMAGE_SIZE - 1000, 0xFF00, 0xFFFF},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine t;
        t.start(Code());
        for (uint32_t i = 0; i < IMAGE_SIZE; ++i) t.m.image[i] = uint8_t(i * 13 + (i >> 9));
        for (uint32_t i = 0; i < MEMORY_SIZE; ++i) t.m.memory[i] = uint8_t(i * 7);
        const uint32_t operands[] = {uint8_t(Opcode::INIT_DATA), uint8_t(c.address),
                                     uint8_t(c.address >> 8), uint8_t(c.count),
                                     uint8_t(c.count >> 8)};
        for (uint32_t i = 0; i < 5; ++i) t.m.image[(c.pc + i) & IMAGE_MASK] = uint8_t(operands[i]);
        t.m.pc = c.pc;

        std::array<uint8_t, MEMORY_SIZE> expected = t.m.memory;
        for (uint32_t i = 0; i < c.count; ++i)
            expected[uint16_t(c.address + i)] = t.m.image[(c.pc + 5 + i) & IMAGE_MASK];
        step(t.m);

        EXPECT_EQ(t.m.pc, c.pc + 5 + c.count);
        EXPECT_TRUE(t.m.memory == expected);
    }
}

} // namespace
} // namespace orv

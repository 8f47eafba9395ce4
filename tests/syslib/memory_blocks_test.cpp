// MemFill, MemCopy (four-byte groups), MemMove, Crc16 and XorWithKey, with wrapping
// past 0xFFFF and keys that the data overlaps; and every string, memory, time and
// miscellaneous function on hostile arguments and memory contents.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string_view>
#include <vector>

#include "lib/testing/test_machine.h"
#include "syslib/system_functions.h"

namespace orv {
namespace {

using test::TestMachine;

void put_bytes(Machine& m, uint16_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) write8(m, uint16_t(address + i), bytes[i]);
}

std::vector<uint8_t> get_bytes(const Machine& m, uint16_t address, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = read8(m, uint16_t(address + i));
    return bytes;
}

void call(TestMachine& t, SystemFunction f, std::initializer_list<uint32_t> args) {
    for (uint32_t a : args) push(t.m, a);
    f(t.m);
}

TEST(MemoryBlocks, FillWrapsAndUsesLowBitsOfItsArguments) {
    TestMachine t;
    call(t, MemFill, {0x00102000, 0x1AB, 0x10003});
    EXPECT_EQ(get_bytes(t.m, 0x1FFF, 5), (std::vector<uint8_t>{0, 0xAB, 0xAB, 0xAB, 0}));
    call(t, MemFill, {0xFFFE, 7, 4});
    EXPECT_EQ(get_bytes(t.m, 0xFFFD, 6), (std::vector<uint8_t>{0, 7, 7, 7, 7, 0}));
    EXPECT_EQ(t.depth(), 0u);
}

TEST(MemoryBlocks, CopyAndMoveOnOverlappingBlocks) {
    struct Case {
        uint16_t destination;
        uint16_t source;
        uint16_t count;
        std::vector<uint8_t> after_copy; // 0x2000-0x2009 after MemCopy
        std::vector<uint8_t> after_move; // and after MemMove
    };
    const Case cases[] = {
        // Destination one above the source: the groups show, a move does not.
        {0x2001, 0x2000, 8, {1, 1, 2, 3, 4, 4, 6, 7, 8, 0}, {1, 1, 2, 3, 4, 5, 6, 7, 8, 0}},
        {0x2002, 0x2000, 8, {1, 2, 1, 2, 3, 4, 3, 4, 7, 8}, {1, 2, 1, 2, 3, 4, 5, 6, 7, 8}},
        // Six bytes: one group, then two bytes one at a time.
        {0x2001, 0x2000, 6, {1, 1, 2, 3, 4, 4, 4, 8, 0, 0}, {1, 1, 2, 3, 4, 5, 6, 8, 0, 0}},
        // Four above: the group is read whole, the tail bytes see what it wrote.
        {0x2004, 0x2000, 6, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2}, {1, 2, 3, 4, 1, 2, 3, 4, 5, 6}},
        // Apart, or the destination below the source: both equal a plain move.
        {0x2005, 0x2000, 3, {1, 2, 3, 4, 5, 1, 2, 3, 0, 0}, {1, 2, 3, 4, 5, 1, 2, 3, 0, 0}},
        {0x2000, 0x2001, 7, {2, 3, 4, 5, 6, 7, 8, 8, 0, 0}, {2, 3, 4, 5, 6, 7, 8, 8, 0, 0}},
        {0x2000, 0x2003, 5, {4, 5, 6, 7, 8, 6, 7, 8, 0, 0}, {4, 5, 6, 7, 8, 6, 7, 8, 0, 0}},
        // Count 0 does nothing; the count is its low 16 bits.
        {0x2001, 0x2000, 0, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        for (bool move : {false, true}) {
            TestMachine t;
            put_bytes(t.m, 0x2000, {1, 2, 3, 4, 5, 6, 7, 8});
            call(t, move ? MemMove : MemCopy, {c.destination, c.source, 0x10000u + c.count});
            EXPECT_EQ(get_bytes(t.m, 0x2000, 10), move ? c.after_move : c.after_copy)
                << (move ? "MemMove " : "MemCopy ") << c.destination << " <- " << c.source << " x "
                << c.count;
            EXPECT_EQ(t.depth(), 0u);
        }
    }
}

TEST(MemoryBlocks, CopyAndMoveWrapPastTheTopOfMemory) {
    for (bool move : {false, true}) {
        TestMachine t;
        put_bytes(t.m, 0xFFFC, {1, 2, 3, 4, 5, 6, 7, 8}); // 0xFFFC-0x0003
        // Source wraps, destination overlaps its start from below.
        call(t, move ? MemMove : MemCopy, {0xFFFA, 0xFFFC, 8});
        EXPECT_EQ(get_bytes(t.m, 0xFFFA, 10), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 7, 8}))
            << move;
    }
    // A move whose blocks wrap and overlap at the top end.
    TestMachine t;
    put_bytes(t.m, 0xFFFE, {1, 2, 3, 4, 5, 6});
    call(t, MemMove, {0x0000, 0xFFFE, 6});
    EXPECT_EQ(get_bytes(t.m, 0xFFFE, 8), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 5, 6}));
}

TEST(MemoryBlocks, CrcCheckValues) {
    struct Case {
        uint16_t address;
        std::string_view data;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x2000, "123456789", 0x31C3},
        {0x2000, "abc", 0x9DD6},
        {0xFFFB, "123456789", 0x31C3}, // runs on at 0x0000
        {0x2000, "", 0},
    };
    for (const Case& c : cases) {
        TestMachine t;
        for (size_t i = 0; i < c.data.size(); ++i)
            t.m.memory[uint16_t(c.address + i)] = uint8_t(c.data[i]);
        t.m.memory[uint16_t(c.address + c.data.size())] = 0x55; // not part of the block
        call(t, Crc16, {c.address, 0xFFFF0000u + uint32_t(c.data.size())});
        ASSERT_EQ(t.depth(), 1u);
        EXPECT_EQ(t.slot(), c.expected) << c.data << " at " << c.address;
    }
}

TEST(MemoryBlocks, XorWithKeyRepeatsTheKeyAndTwiceRestores) {
    TestMachine t;
    const std::vector<uint8_t> data = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    put_bytes(t.m, 0xFFFE, data); // wraps to 0x0003
    put_bytes(t.m, 0x3000, {0x0F, 0xF0, 0x00});
    call(t, XorWithKey, {0xFFFE, 5, 0x3000});
    EXPECT_EQ(get_bytes(t.m, 0xFFFE, 6),
              (std::vector<uint8_t>{0x1F, 0xD0, 0x3F, 0xB0, 0x5F, 0x60}));
    call(t, XorWithKey, {0xFFFE, 5, 0x3000});
    EXPECT_EQ(get_bytes(t.m, 0xFFFE, 6), data);
    // An empty key and a count of 0 change nothing.
    call(t, XorWithKey, {0xFFFE, 5, 0x3002});
    call(t, XorWithKey, {0xFFFE, 0, 0x3000});
    EXPECT_EQ(get_bytes(t.m, 0xFFFE, 6), data);
    EXPECT_EQ(t.depth(), 0u);
}

TEST(MemoryBlocks, XorWithKeyOverlappingItsDataEnds) {
    // The data is the key: the first two bytes clear themselves, after which the key
    // is empty and the rest stays as it was.
    TestMachine t;
    put_bytes(t.m, 0x2000, {'A', 'B', 0, 'x', 'y'});
    call(t, XorWithKey, {0x2000, 5, 0x2000});
    EXPECT_EQ(get_bytes(t.m, 0x2000, 5), (std::vector<uint8_t>{0, 0, 0, 'x', 'y'}));

    // A key with no terminator anywhere (the argument slots hold no zero byte either),
    // one byte ahead of the data, for the longest count: each byte is XORed with its
    // still unchanged neighbour above, and the byte below the data's start, the last
    // key byte, is never touched.
    TestMachine u;
    u.m.memory.fill(0x41);
    for (uint32_t v : {0x41414141u, 0x4141FFFFu, 0x41414142u}) push(u.m, v);
    const auto before = u.m.memory;
    XorWithKey(u.m);
    for (uint32_t i = 0; i < 0xFFFF; ++i) {
        const uint16_t a = uint16_t(0x4141 + i);
        ASSERT_EQ(u.m.memory[a], before[a] ^ before[uint16_t(a + 1)]) << i;
    }
    EXPECT_EQ(u.m.memory[0x4140], 0x41);
}

TEST(MemoryBlocks, HostileArgumentsKeepTheStackBalanced) {
    // Every function of the character, string, memory, time and miscellany groups,
    // called with edge values and random ones on memory that is random, zero, or
    // holds no zero byte at all. Each call must end (the scans are bounded), stay in
    // memory (the sanitizer build checks that) and consume and push exactly its slots.
    std::vector<uint8_t> codes = {0x83, 0x84, 0x87, 0x8F, 0x90, 0x91, 0xB8, 0xBB,
                                  0xBD, 0xBE, 0xBF, 0xC2, 0xC3, 0xC8, 0xC9};
    for (uint8_t code = 0x9A; code <= 0xAD; ++code) codes.push_back(code);
    for (uint8_t code = 0xCC; code <= 0xD1; ++code) codes.push_back(code);
    const uint32_t edges[] = {0,          1,          0xFF,       0x100,      0xFFF8,
                              0xFFFC,     0xFFFF,     0x10000,    0x7600,     0x76FC,
                              0x80000000, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFF0000, 0x8000FFFF};
    std::mt19937 random(2024);
    // Two random memory images, about one byte in eight zero.
    std::vector<std::array<uint8_t, MEMORY_SIZE>> noise(2);
    for (auto& image : noise)
        for (uint8_t& b : image) b = uint8_t(random() % 8 ? random() : 0);
    TestMachine t;
    t.host.time.millisecond = 999;
    for (uint8_t code : codes) {
        const SystemFunctionInfo& info = kSystemFunctionInfo[code & 0x7F];
        for (int round = 0; round < 40; ++round) {
            switch (round % 4) {
            case 0: t.m.memory.fill(0); break;
            case 1: t.m.memory.fill(0x25); break; // "%%%%...": no terminator anywhere
            default: t.m.memory = noise[round % 2];
            }
            t.m.stack_index = uint8_t(random() * 4);
            auto value = [&] {
                return random() % 2 ? edges[random() % std::size(edges)] : random();
            };
            const unsigned arguments = info.arguments == VARIADIC ? 0 : unsigned(info.arguments);
            for (unsigned i = 0; i < arguments; ++i) push(t.m, value());
            uint8_t expected = uint8_t(t.m.stack_index - 4 * arguments);
            if (info.arguments == VARIADIC) {
                for (int i = 0; i < 6; ++i) push(t.m, value());
                const uint32_t count = value();
                push(t.m, count);
                expected = uint8_t(t.m.stack_index - 4 - 4 * (count & 0xFF));
            }
            if (info.result == SystemResult::Pushed) expected = uint8_t(expected + 4);
            kSystemFunctions[code & 0x7F](t.m);
            ASSERT_EQ(t.m.stack_index, expected) << info.name << " round " << round;
        }
    }
}

} // namespace
} // namespace orv

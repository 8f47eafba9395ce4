// The system functions whose work a program sets, at the sizes where that work is
// largest: whole-memory checksums and moves that wrap past 0xFFFF, string searches
// over strings of 64 KiB, lengths that wrap, and the work budget of PrintFormatted.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>

#include "lib/testing/test_machine.h"
#include "syslib/memory_blocks.h"
#include "syslib/system_functions.h"

namespace orv {
namespace {

using test::Code;
using test::TestMachine;

// A started machine whose memory holds pseudo-random bytes.
struct BoundsMachine : TestMachine {
    BoundsMachine() {
        start(Code().op(Opcode::EXIT));
        std::mt19937 rng(99);
        for (uint8_t& b : m.memory) b = uint8_t(rng());
    }
    // Pushes the arguments in order and calls f.
    void call(SystemFunction f, std::initializer_list<uint32_t> args) {
        m.stack_index = 0;
        for (uint32_t v : args) push(m, v);
        f(m);
    }
};

// CRC-16, polynomial 0x1021, one bit at a time.
uint16_t crc_model(const Machine& m, uint16_t address, uint16_t count) {
    uint16_t crc = 0;
    for (uint32_t i = 0; i < count; ++i) {
        crc = static_cast<uint16_t>(crc ^ read8(m, uint16_t(address + i)) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

TEST(WorkBounds, Crc16MatchesTheBitwiseModelAtEverySize) {
    struct Case {
        uint16_t address, count;
    };
    const Case cases[] = {{0x2000, 0},      {0x2000, 1},      {0x2000, 3},     {0x2000, 4},
                          {0x2001, 7},      {0xFFFD, 9},      {0xFFFF, 2},     {0x1234, 0xFFFF},
                          {0x0000, 0xFFFF}, {0xFFFF, 0xFFFF}, {0x8000, 0x8001}};
    BoundsMachine t;
    for (const Case& c : cases) {
        // The model reads memory as the call finds it, its argument slots included.
        t.m.stack_index = 0;
        push(t.m, c.address);
        push(t.m, c.count);
        const uint16_t expected = crc_model(t.m, c.address, c.count);
        Crc16(t.m);
        EXPECT_EQ(t.slot(), expected) << c.address << " x " << c.count;
    }
    // The known check value of this CRC ("123456789").
    std::memcpy(&t.m.memory[0x3000], "123456789", 9);
    t.call(Crc16, {0x3000, 9});
    EXPECT_EQ(t.slot(), 0x31C3u);
}

TEST(WorkBounds, MemMoveOfWrappingBlocksMovesTheSourceAsItWas) {
    struct Case {
        uint16_t destination, source, count;
    };
    const Case cases[] = {{0xFFF0, 0xFFF8, 0x20},
                          {0xFFF8, 0xFFF0, 0x20},
                          {0x0010, 0xFFF0, 0xFFFF},
                          {0xFFF0, 0x0010, 0xFFFF},
                          {0x8000, 0x0001, 0xFFFF}};
    for (const Case& c : cases) {
        BoundsMachine t;
        // The argument slots lie inside most of these blocks: the model starts
        // from memory with the arguments pushed.
        push(t.m, c.destination);
        push(t.m, c.source);
        push(t.m, c.count);
        std::array<uint8_t, MEMORY_SIZE> expected = t.m.memory;
        for (uint32_t i = 0; i < c.count; ++i)
            expected[uint16_t(c.destination + i)] = t.m.memory[uint16_t(c.source + i)];
        MemMove(t.m);
        EXPECT_TRUE(t.m.memory == expected)
            << c.destination << " <- " << c.source << " x " << c.count;
    }
}

// The first occurrence of sought in string (both read up to their terminators,
// wrapping), one position at a time.
uint32_t find_model(const Machine& m, uint16_t string, uint16_t sought) {
    const uint32_t length = string_length(m, string);
    const uint32_t sought_length = string_length(m, sought);
    if (sought_length == 0) return string;
    for (uint32_t at = 0; at + sought_length <= length; ++at) {
        uint32_t k = 0;
        while (k < sought_length &&
               read8(m, uint16_t(string + at + k)) == read8(m, uint16_t(sought + k)))
            ++k;
        if (k == sought_length) return uint16_t(string + at);
    }
    return 0;
}

TEST(WorkBounds, StringSearchOverWholeMemoryStrings) {
    // Memory without a terminator, its two argument slots included: both strings
    // are 64 KiB long and can only match at the start. The arguments are whatever
    // the pattern puts in the slots.
    for (const char* pattern : {"a", "aaaab", "xyz", "ab"}) {
        BoundsMachine t;
        const size_t n = std::strlen(pattern);
        for (uint32_t i = 0; i < MEMORY_SIZE; ++i) t.m.memory[i] = uint8_t(pattern[i % n]);
        t.m.stack_index = 8;
        const uint16_t string = read16(t.m, STACK_BASE);
        const uint16_t sought = read16(t.m, STACK_BASE + 4);
        const uint32_t expected = find_model(t.m, string, sought);
        StrFindStr(t.m);
        EXPECT_EQ(t.slot(), expected) << pattern;
    }
}

TEST(WorkBounds, StringSearchOfEqualLengthsAndOfLongNearMisses) {
    // Terminated strings of equal length (found only where they are equal), and a
    // long sought string that almost matches many times in a longer string.
    struct Case {
        const char* name;
        std::string text, sought;
    };
    const Case cases[] = {
        {"equal", "abcdef", "abcdef"},
        {"equal length, last byte differs", "abcdef", "abcdeg"},
        {"equal length, first byte differs", "xbcdef", "abcdef"},
        {"long near misses", std::string(30000, 'a') + "b", std::string(2000, 'a') + "b"},
        {"long near misses, absent", std::string(30000, 'a') + "c", std::string(2000, 'a') + "b"},
    };
    for (const Case& c : cases) {
        BoundsMachine t;
        const uint16_t string = 0xF000; // wraps past 0xFFFF
        const uint16_t sought = 0x8000;
        for (size_t i = 0; i <= c.text.size(); ++i)
            write8(t.m, uint16_t(string + i), i < c.text.size() ? uint8_t(c.text[i]) : 0);
        for (size_t i = 0; i <= c.sought.size(); ++i)
            write8(t.m, uint16_t(sought + i), i < c.sought.size() ? uint8_t(c.sought[i]) : 0);
        const uint32_t expected = find_model(t.m, string, sought);
        t.call(StrFindStr, {string, sought});
        EXPECT_EQ(t.slot(), expected) << c.name;
    }
}

TEST(WorkBounds, StringLengthWrapsPastTheTopOfMemory) {
    struct Case {
        uint16_t address;
        int zero;          // where the one 0 byte is, or -1 for none
        uint32_t expected; // StrLength
    };
    const Case cases[] = {
        {0x2000, 0x2000, 0},
        {0x2000, 0x2005, 5},
        {0xFFF0, 0xFFFF, 15},
        {0xFFF0, 0x0010, 0x20},
        {0xFFF0, 0xFFEF, 0xFFFF},
        {0x7701, 0x7700, 0xFFFF},
        {0x1234, -1, MEMORY_SCAN_LIMIT},
    };
    for (const Case& c : cases) {
        BoundsMachine t;
        std::fill(t.m.memory.begin(), t.m.memory.end(), uint8_t{'x'});
        if (c.zero >= 0) t.m.memory[uint16_t(c.zero)] = 0;
        // The argument's slot is memory too: its high bytes keep it free of zeros.
        t.call(StrLength, {0xFFFF0000u | c.address});
        EXPECT_EQ(t.slot(), c.expected) << c.address;
    }
}

TEST(WorkBounds, PrintFormattedStopsWhenItsWorkBudgetRunsOut) {
    // Large font, 20 x 5 cells: from the fifth, every line feed scrolls, so N line
    // feeds and an "X" cost N + (N - 4) x 8 + 2 of the 65,536 the call may spend.
    // 7,000 of them leave room for the X; 7,500 do not, and the call ends before it.
    struct Case {
        unsigned line_feeds;
        bool x_printed;
    };
    for (const Case c : {Case{7000, true}, Case{7500, false}}) {
        BoundsMachine t;
        t.call(SetTextMode, {0});
        const std::string format = std::string(c.line_feeds, '\n') + "X";
        std::memcpy(&t.m.memory[0x2000], format.c_str(), format.size() + 1);
        t.call(PrintFormatted, {0x2000, 1});
        EXPECT_EQ(t.m.stack_index, 0) << c.line_feeds;
        EXPECT_EQ(t.m.text.cursor_row, 4) << c.line_feeds;
        EXPECT_EQ(t.m.memory[TEXT_BUFFER + 80], c.x_printed ? 'X' : ' ') << c.line_feeds;
        EXPECT_EQ(t.m.text.cursor_column, c.x_printed ? 1 : 0) << c.line_feeds;
    }
}

TEST(WorkBounds, PrintFormattedOfEndlessNumbersAndStringsEnds) {
    // Memory of "%d" or "%s" everywhere, slots included: numbers and strings that
    // never end. The call ends, takes its slots and leaves the cursor on the screen.
    for (const char* pattern : {"%d", "%s", "\n"}) {
        BoundsMachine t;
        for (uint32_t i = 0; i < MEMORY_SIZE; ++i)
            t.m.memory[i] = uint8_t(pattern[i % std::strlen(pattern)]);
        t.m.stack_index = 0;
        push(t.m, 0x2000);
        push(t.m, 1);
        PrintFormatted(t.m);
        EXPECT_EQ(t.m.stack_index, 0) << pattern;
        EXPECT_LE(t.m.text.cursor_row, t.m.text.rows) << pattern;
    }
}

} // namespace
} // namespace orv

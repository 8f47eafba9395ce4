// Character classes and case, and the string functions: copy, length, append,
// compare, search, with their 64 KiB bounds on memory that holds no terminator.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/testing/test_machine.h"
#include "syslib/system_functions.h"

namespace orv {
namespace {

using test::TestMachine;

// Each test's machine lives in the fixture.
class StringFunctions : public ::testing::Test {
protected:
    TestMachine t;
};
using Characters = StringFunctions;
using StringBounds = StringFunctions;

void put_string(Machine& m, uint16_t address, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) write8(m, uint16_t(address + i), uint8_t(text[i]));
    write8(m, uint16_t(address + text.size()), 0);
}

std::string read_string(const Machine& m, uint16_t address) {
    std::string s;
    for (uint8_t c; (c = read8(m, address)) != 0; ++address) s.push_back(char(c));
    return s;
}

// Pushes the arguments in order, calls the handler, and checks it left exactly
// `results` slots.
void call(TestMachine& t, SystemFunction f, std::initializer_list<uint32_t> args,
          unsigned results) {
    const unsigned before = t.depth();
    for (uint32_t a : args) push(t.m, a);
    f(t.m);
    ASSERT_EQ(t.depth(), before + results);
}

uint32_t result(TestMachine& t, SystemFunction f, std::initializer_list<uint32_t> args) {
    call(t, f, args, 1);
    return pop(t.m);
}

struct ClassCase {
    SystemFunction function;
    const char* name;
    std::vector<std::pair<int, int>> ranges; // inclusive code ranges in the class
};

TEST_F(Characters, EveryClassMatchesItsRangesAtEveryCode) {
    const std::vector<ClassCase> cases = {
        {IsAlnum, "IsAlnum", {{0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}}},
        {IsAlpha, "IsAlpha", {{0x41, 0x5A}, {0x61, 0x7A}}},
        {IsCntrl, "IsCntrl", {{0x00, 0x1F}, {0x7F, 0x7F}}},
        {IsDigit, "IsDigit", {{0x30, 0x39}}},
        {IsGraph, "IsGraph", {{0x21, 0x7E}}},
        {IsLower, "IsLower", {{0x61, 0x7A}}},
        {IsPrint, "IsPrint", {{0x20, 0x7E}}},
        {IsPunct, "IsPunct", {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}}},
        {IsSpace, "IsSpace", {{0x09, 0x0D}, {0x20, 0x20}}},
        {IsUpper, "IsUpper", {{0x41, 0x5A}}},
        {IsXDigit, "IsXDigit", {{0x30, 0x39}, {0x41, 0x46}, {0x61, 0x66}}},
    };
    for (const ClassCase& c : cases) {
        // -1 and codes above 0xFF are in no class, even where their low byte would be.
        for (int code = -1; code <= 0x1FF; ++code) {
            bool in = false;
            for (auto [low, high] : c.ranges) in = in || (code >= low && code <= high);
            EXPECT_EQ(result(t, c.function, {uint32_t(code)}), in ? 0xFFFFFFFFu : 0u)
                << c.name << " of " << code;
        }
    }
}

TEST_F(Characters, CaseChangesOnlyAsciiLetters) {
    struct Case {
        uint32_t argument;
        uint32_t lower;
        uint32_t upper;
    };
    const Case cases[] = {
        {'A', 'a', 'A'},    {'Z', 'z', 'Z'},    {'a', 'a', 'A'},   {'z', 'z', 'Z'},
        {'@', '@', '@'},    {'[', '[', '['},    {'`', '`', '`'},   {'{', '{', '{'},
        {0xC1, 0xC1, 0xC1}, {0xE1, 0xE1, 0xE1}, {0x141, 'a', 'A'}, {0xFFFFFF7A, 'z', 'Z'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(result(t, CharToLower, {c.argument}), c.lower) << c.argument;
        EXPECT_EQ(result(t, CharToUpper, {c.argument}), c.upper) << c.argument;
    }
}

TEST_F(StringFunctions, CompareIsUnsignedAndShorterPrefixSortsFirst) {
    struct Case {
        const char* first;
        const char* second;
        int32_t expected;
    };
    const Case cases[] = {
        {"abc", "abd", -1},
        {"abd", "abc", 1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"abc", "abc", 0},
        {"", "", 0},
        {"", "a", -1},
        {"\xB0", "z", 1},
        {"z", "\xB0", -1},
        {"a\xFF", "a\x01", 1},
        {"\xB0\xA1", "\xB0\xA1", 0},
    };
    for (const Case& c : cases) {
        put_string(t.m, 0x2000, c.first);
        put_string(t.m, 0x3000, c.second);
        EXPECT_EQ(int32_t(result(t, StrCompare, {0x2000, 0x00103000})), c.expected)
            << c.first << " vs " << c.second;
    }
}

TEST_F(StringFunctions, LengthCopyAndConcat) {
    put_string(t.m, 0x2000, "hello");
    EXPECT_EQ(result(t, StrLength, {0x00102000}), 5u);
    EXPECT_EQ(result(t, StrLength, {0x2005}), 0u);

    // The copy brings the terminator along and nothing after it.
    std::fill_n(t.m.memory.begin() + 0x3000, 16, uint8_t{'#'});
    call(t, StrCopy, {0x3000, 0x2000}, 0);
    EXPECT_EQ(read_string(t.m, 0x3000), "hello");
    EXPECT_EQ(read8(t.m, 0x3006), '#');

    call(t, StrConcat, {0x3000, 0x2000}, 0);
    EXPECT_EQ(read_string(t.m, 0x3000), "hellohello");
    put_string(t.m, 0x2100, "");
    call(t, StrConcat, {0x3000, 0x2100}, 0);
    EXPECT_EQ(read_string(t.m, 0x3000), "hellohello");
}

TEST_F(StringFunctions, CopyOntoAnOverlappingDestinationMovesFourByteGroups) {
    // Length 7, so 8 bytes in two groups: the second group is read after the first
    // was written, which neither a move nor a byte-by-byte copy would give.
    put_string(t.m, 0x2000, "abcdefg");
    call(t, StrCopy, {0x2001, 0x2000}, 0);
    EXPECT_EQ(read_string(t.m, 0x2001), "abcddfg");
    // Downward it equals a move.
    put_string(t.m, 0x2002, "xyz");
    call(t, StrCopy, {0x2000, 0x2002}, 0);
    EXPECT_EQ(read_string(t.m, 0x2000), "xyz");
}

TEST_F(StringFunctions, SearchesReturnWrappedAddresses) {
    put_string(t.m, 0xFFFE, "abcd"); // "cd" and the terminator lie at 0x0000-0x0002
    put_string(t.m, 0x3000, "cd");
    EXPECT_EQ(result(t, StrFindStr, {0xFFFE, 0x3000}), 0x0000u);
    EXPECT_EQ(result(t, StrFindChar, {0xFFFE, 'd'}), 0x0001u);
    EXPECT_EQ(result(t, StrFindChar, {0xFFFE, 0}), 0x0002u);
    EXPECT_EQ(result(t, StrLength, {0xFFFE}), 4u);
}

TEST_F(StringFunctions, ConcatWrapsPastTheTopOfMemory) {
    t.m.memory[0xFFFE] = 'x';
    t.m.memory[0xFFFF] = 0;
    put_string(t.m, 0x2000, "abc");
    call(t, StrConcat, {0xFFFE, 0x2000}, 0);
    EXPECT_EQ(t.m.memory[0xFFFF], 'a');
    EXPECT_EQ(t.m.memory[0x0000], 'b');
    EXPECT_EQ(t.m.memory[0x0001], 'c');
    EXPECT_EQ(t.m.memory[0x0002], 0);
}

TEST_F(StringFunctions, FindChar) {
    struct Case {
        uint32_t byte;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0x1005},   {'a', 0x1000}, {'b', 0x1001},
        {'e', 0x1004}, {'z', 0},      {0x162, 0x1001}, // only the low byte is sought
        {'q', 0},                                      // after the terminator, not found
    };
    put_string(t.m, 0x1000, "abcbe");
    t.m.memory[0x1006] = 'q';
    for (const Case& c : cases)
        EXPECT_EQ(result(t, StrFindChar, {0x1000, c.byte}), c.expected) << c.byte;
}

TEST_F(StringFunctions, FindString) {
    struct Case {
        const char* string;
        const char* sought;
        int32_t offset; // -1: not found
    };
    const Case cases[] = {
        {"hello", "", 0},
        {"", "", 0},
        {"", "a", -1},
        {"hello", "llo", 2},
        {"hello", "hello", 0},
        {"hello", "helloo", -1},
        {"aaab", "aab", 1},
        {"abababc", "ababc", 2},
        {"abcabd", "abd", 3},
        {"hello", "lx", -1},
        {"a\xB0\xA1", "\xB0\xA1", 1},
    };
    for (const Case& c : cases) {
        put_string(t.m, 0x2000, c.string);
        put_string(t.m, 0x3000, c.sought);
        EXPECT_EQ(result(t, StrFindStr, {0x2000, 0x3000}),
                  c.offset < 0 ? 0u : uint32_t(0x2000 + c.offset))
            << c.string << " / " << c.sought;
    }
}

TEST_F(StringFunctions, FindStringAgreesWithAPlainSearchOnRandomText) {
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, 'a'), sought(random() % 6, 'a');
        for (char& c : text) c = "ab"[random() % 2];
        for (char& c : sought) c = "ab"[random() % 2];
        put_string(t.m, 0x4000, text);
        put_string(t.m, 0x5000, sought);
        const size_t at = text.find(sought);
        EXPECT_EQ(result(t, StrFindStr, {0x4000, 0x5000}),
                  at == std::string::npos ? 0u : uint32_t(0x4000 + at))
            << text << " / " << sought;
    }
}

TEST_F(StringBounds, ScansOverMemoryWithoutTerminatorStopAfter64KiB) {
    // No zero byte anywhere, the argument slots included. (A sought byte always lies
    // in its own argument slot, so StrFindChar finds it there at the latest.)
    t.m.memory.fill('A');
    EXPECT_EQ(result(t, StrLength, {0x41414141}), 0x10000u);
    EXPECT_EQ(result(t, StrCompare, {0x41414141, 0x41414141}), 0u);
    EXPECT_EQ(result(t, StrFindStr, {0x41414141, 0x41414141}), 0x4141u);
    call(t, StrCopy, {0x41414241, 0x41414141}, 0);
    call(t, StrConcat, {0x41414241, 0x41414141}, 0);
    // A byte that is present is found past the wrap.
    t.m.memory[0x1000] = 'B';
    EXPECT_EQ(result(t, StrFindChar, {0x41417741, 0x41414142}), 0x1000u);
}

TEST_F(StringBounds, ConcatOfAStringOntoItselfEndsAfter64KiB) {
    put_string(t.m, 0x2000, "ab");
    call(t, StrConcat, {0x2000, 0x2000}, 0);
    // Every one of the 65536 bytes written continues the pattern; none is a terminator.
    for (uint32_t address = 0; address < MEMORY_SIZE; ++address)
        ASSERT_EQ(t.m.memory[address], (address - 0x2000) % 2 ? 'b' : 'a') << address;
}

TEST_F(StringBounds, FindStringOverLongNearMisses) {
    // 34816 bytes "a" (above the stack), sought 16383 bytes "a" and a "b": every
    // position almost matches.
    std::fill_n(t.m.memory.begin() + 0x0100, 0x3FFF, uint8_t{'a'});
    put_string(t.m, 0x0100 + 0x3FFF, "b");
    std::fill_n(t.m.memory.begin() + 0x7700, 0x8800, uint8_t{'a'});
    t.m.memory[0x7700 + 0x8800] = 0;
    EXPECT_EQ(result(t, StrFindStr, {0x7700, 0x0100}), 0u);
    put_string(t.m, 0x7700 + 0x8700, "b");
    EXPECT_EQ(result(t, StrFindStr, {0x7700, 0x0100}), 0x7700u + 0x8700 - 0x3FFF);
}

} // namespace
} // namespace orv

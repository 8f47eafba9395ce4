// FormatToString: conversions, the slot count, fetches past the pushed values, and
// the bound on output that feeds itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "lib/testing/test_machine.h"
#include "syslib/system_functions.h"

namespace orv {
namespace {

using test::TestMachine;

constexpr uint16_t DESTINATION = 0x3000;
constexpr uint16_t FORMAT = 0x2000;

void put_string(Machine& m, uint16_t address, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) write8(m, uint16_t(address + i), uint8_t(text[i]));
    write8(m, uint16_t(address + text.size()), 0);
}

// The bytes written at the destination, up to and including the first zero byte
// after `length` bytes, so embedded zeros are visible.
std::string output(const Machine& m, size_t length) {
    std::string s;
    for (size_t i = 0; i <= length; ++i) s.push_back(char(read8(m, uint16_t(DESTINATION + i))));
    return s;
}

// Formats with the given values and checks that all pushed slots were consumed.
void format(TestMachine& t, std::string_view text, const std::vector<uint32_t>& values) {
    put_string(t.m, FORMAT, text);
    const uint8_t before = t.m.stack_index;
    push(t.m, DESTINATION);
    push(t.m, FORMAT);
    for (uint32_t v : values) push(t.m, v);
    push(t.m, uint32_t(2 + values.size()));
    FormatToString(t.m);
    ASSERT_EQ(t.m.stack_index, before);
}

TEST(FormatToString, Conversions) {
    struct Case {
        std::string_view format;
        std::vector<uint32_t> values;
        std::string expected; // with its terminator
    };
    const Case cases[] = {
        {"x=%d, %s!%%", {uint32_t(-42), 0x00104000}, std::string("x=-42, ok!%\0", 12)},
        {"%d", {0x80000000}, std::string("-2147483648\0", 12)},
        {"%d|%d", {0, 2147483647}, std::string("0|2147483647\0", 13)},
        {"end%", {}, std::string("end\0", 4)},
        {"%5d", {}, std::string("5d\0", 3)},
        {"%q%", {}, std::string("q\0", 2)},
        {"a%cb%c", {0x141, 0}, std::string("aAb\0\0", 5)},
        {"%c%c", {0, 'z'}, std::string("\0z\0", 3)},
        {"%s%s", {0x4000, 0x4010}, std::string("ok\0", 3)},
        {"", {}, std::string("\0", 1)},
        {"\xB0\xA1%d",
         {7},
         std::string("\xB0\xA1"
                     "7\0",
                     4)},
    };
    for (const Case& c : cases) {
        TestMachine t;
        put_string(t.m, 0x4000, "ok");
        put_string(t.m, 0x4010, "");
        std::fill_n(t.m.memory.begin() + DESTINATION, 32, uint8_t{'#'});
        format(t, c.format, c.values);
        EXPECT_EQ(output(t.m, c.expected.size() - 1), c.expected) << c.format;
    }
}

TEST(FormatToString, FetchesBeyondThePushedValuesReadTheSlotsAbove) {
    TestMachine t;
    // An older slot above the current top of the stack.
    write32(t.m, uint16_t(STACK_BASE + 16), 99);
    format(t, "%d %d %d", {5});
    // 5, then the count slot (3), then the older slot.
    EXPECT_EQ(output(t.m, 6), std::string("5 3 99\0", 7));
}

TEST(FormatToString, OnlyTheLowByteOfTheCountIsUsed) {
    TestMachine t;
    put_string(t.m, FORMAT, "%d");
    const uint8_t before = t.m.stack_index;
    push(t.m, DESTINATION);
    push(t.m, FORMAT);
    push(t.m, 77);
    push(t.m, 0xFFFFFF03);
    FormatToString(t.m);
    EXPECT_EQ(t.m.stack_index, before);
    EXPECT_EQ(output(t.m, 2), std::string("77\0", 3));
}

TEST(FormatToString, SlotsWrapAroundTheStackRing) {
    TestMachine t;
    t.m.stack_index = 248; // destination in the last slot, format and value wrap to 0
    format(t, "v%d", {12});
    EXPECT_EQ(output(t.m, 3), std::string("v12\0", 4));
    EXPECT_EQ(t.m.stack_index, 248);
}

TEST(FormatToString, DestinationWrapsPastTheTopOfMemory) {
    TestMachine t;
    put_string(t.m, FORMAT, "abc%d");
    push(t.m, 0xFFFE);
    push(t.m, FORMAT);
    push(t.m, 45);
    push(t.m, 3);
    FormatToString(t.m);
    EXPECT_EQ(t.m.memory[0xFFFE], 'a');
    EXPECT_EQ(t.m.memory[0xFFFF], 'b');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t.m.memory[0])), "c45");
}

TEST(FormatToString, OutputThatFeedsItselfStopsAfter64KiB) {
    // "%s" of the string just below the destination: each copied byte extends the
    // source, which never reaches a terminator.
    TestMachine t;
    put_string(t.m, 0x5000, "x");
    put_string(t.m, FORMAT, "%s");
    push(t.m, 0x5001);
    push(t.m, FORMAT);
    push(t.m, 0x5000);
    push(t.m, 3);
    FormatToString(t.m);
    // 65536 bytes were written, all of memory, and no terminator after them.
    EXPECT_EQ(std::count(t.m.memory.begin(), t.m.memory.end(), uint8_t{'x'}), 0x10000);
}

} // namespace
} // namespace orv

// The simulator's clock: the date record, the fraction of the second, and the
// offset that SetDateTime keeps instead of changing the host computer's clock.
#include <gtest/gtest.h>

#include <vector>

#include "lib/testing/test_machine.h"
#include "syslib/clock.h"
#include "syslib/system_functions.h"

namespace orv {
namespace {

using test::TestMachine;

// Each test's machine lives in the fixture.
class DateTime : public ::testing::Test {
protected:
    TestMachine t;
};

LocalTime at(int year, int month, int day, int hour, int minute, int second, int millisecond = 0) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.millisecond = millisecond;
    return t;
}

std::vector<uint8_t> date_record(TestMachine& t, uint16_t address = 0x2000) {
    push(t.m, address);
    GetDateTime(t.m);
    EXPECT_EQ(t.depth(), 0u);
    std::vector<uint8_t> bytes(8);
    for (unsigned i = 0; i < 8; ++i) bytes[i] = read8(t.m, uint16_t(address + i));
    return bytes;
}

void set_clock(TestMachine& t, std::vector<uint8_t> record) {
    for (unsigned i = 0; i < record.size(); ++i) write8(t.m, uint16_t(0x2100 + i), record[i]);
    push(t.m, 0x00102100);
    SetDateTime(t.m);
    EXPECT_EQ(t.depth(), 0u);
}

int32_t second_fraction(TestMachine& t) {
    GetSecondFraction(t.m);
    EXPECT_EQ(t.depth(), 1u);
    return static_cast<int32_t>(pop(t.m));
}

TEST_F(DateTime, RecordOfAKnownTime) {
    t.host.time = at(2024, 3, 5, 14, 7, 9);
    t.host.time.weekday = 2;
    EXPECT_EQ(date_record(t),
              (std::vector<uint8_t>{0xE8, 0x07, 0x03, 0x05, 0x0E, 0x07, 0x09, 0x02}));
    // A record at the top of memory continues at 0x0000.
    const std::vector<uint8_t> wrapped = date_record(t, 0xFFFC);
    EXPECT_EQ(wrapped, (std::vector<uint8_t>{0xE8, 0x07, 0x03, 0x05, 0x0E, 0x07, 0x09, 0x02}));
    EXPECT_EQ(t.m.memory[0x0003], 0x02);
}

TEST_F(DateTime, FractionOfTheSecond) {
    for (auto [milliseconds, expected] :
         {std::pair{0, 0}, {3, 0}, {4, 1}, {500, 128}, {999, 255}}) {
        t.host.time = at(2024, 3, 5, 14, 7, 9, milliseconds);
        EXPECT_EQ(second_fraction(t), expected) << milliseconds;
    }
}

TEST_F(DateTime, SetClockRunsOnFromTheGivenTimeWithoutTouchingTheHost) {
    const LocalTime host_start = at(2024, 3, 5, 14, 7, 9, 700);
    t.host.time = host_start;
    set_clock(t, {0xEE, 0x07, 12, 31, 23, 59, 58, 0x77}); // 2030-12-31 23:59:58
    EXPECT_EQ(t.host.time.year, 2024);
    EXPECT_EQ(t.host.time.second, 9);
    // Right after the call: the given time, 0 milliseconds, the weekday worked out.
    EXPECT_EQ(date_record(t), (std::vector<uint8_t>{0xEE, 0x07, 12, 31, 23, 59, 58, 2}));
    EXPECT_EQ(second_fraction(t), 0);

    // 2.5 s of host time later the clock has passed midnight into a new year.
    t.host.time = at(2024, 3, 5, 14, 7, 12, 200);
    EXPECT_EQ(date_record(t), (std::vector<uint8_t>{0xEF, 0x07, 1, 1, 0, 0, 0, 3}));
    EXPECT_EQ(second_fraction(t), 128);

    // The offset outlives the program: initialisation leaves the clock alone.
    initialise_machine(t.m);
    EXPECT_EQ(date_record(t), (std::vector<uint8_t>{0xEF, 0x07, 1, 1, 0, 0, 0, 3}));

    // Setting it back into the past works the same way.
    set_clock(t, {0xD0, 0x07, 2, 29, 0, 0, 0, 0}); // 2000-02-29, a Tuesday
    EXPECT_EQ(date_record(t), (std::vector<uint8_t>{0xD0, 0x07, 2, 29, 0, 0, 0, 2}));
}

TEST_F(DateTime, InvalidTimesAreRefusedAndChangeNothing) {
    const std::vector<std::vector<uint8_t>> refused = {
        {0xE8, 0x07, 0, 5, 14, 7, 9},  // month 0
        {0xE8, 0x07, 13, 5, 14, 7, 9}, // month 13
        {0xE8, 0x07, 3, 0, 14, 7, 9},  // day 0
        {0xE8, 0x07, 4, 31, 14, 7, 9}, // 31 April
        {0xE8, 0x07, 2, 30, 14, 7, 9}, // 30 February in a leap year
        {0xE7, 0x07, 2, 29, 14, 7, 9}, // 29 February 2023
        {0x34, 0x08, 2, 29, 14, 7, 9}, // 29 February 2100
        {0xE8, 0x07, 3, 5, 24, 7, 9},  // hour 24
        {0xE8, 0x07, 3, 5, 14, 60, 9}, // minute 60
        {0xE8, 0x07, 3, 5, 14, 7, 60}, // second 60
        {0x40, 0x06, 1, 1, 0, 0, 0},   // year 1600
        {0x8C, 0x78, 1, 1, 0, 0, 0},   // year 30860
        {0x00, 0x00, 1, 1, 0, 0, 0},   // year 0
    };
    for (const auto& record : refused) {
        t.m.clock = ClockState{};
        t.host.time = at(2024, 3, 5, 14, 7, 9, 250);
        set_clock(t, record);
        EXPECT_EQ(t.m.clock.offset_seconds, 0) << int(record[2]) << "/" << int(record[3]);
        EXPECT_EQ(t.m.clock.offset_milliseconds, 0);
        EXPECT_EQ(second_fraction(t), 64);
    }
    // The edges that are valid.
    for (const auto& record : std::vector<std::vector<uint8_t>>{{0x41, 0x06, 1, 1, 0, 0, 0},
                                                                {0x6B, 0x78, 12, 31, 23, 59, 59},
                                                                {0xE8, 0x07, 2, 29, 0, 0, 0}}) {
        t.m.clock = ClockState{};
        set_clock(t, record);
        std::vector<uint8_t> read = date_record(t);
        read.pop_back();
        std::vector<uint8_t> expected = record;
        EXPECT_EQ(read, expected);
    }
}

} // namespace
} // namespace orv

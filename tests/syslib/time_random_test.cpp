// Delay ticks, the random generator, the absolute value, and sine and cosine from
// the table of whole degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/test_machine.h"
#include "syslib/system_functions.h"

namespace orv {
namespace {

using test::TestMachine;

// Each test's machine lives in the fixture.
class TimeRandom : public ::testing::Test {
protected:
    TestMachine t;
};

int32_t call(TestMachine& t, SystemFunction f, uint32_t argument) {
    push(t.m, argument);
    f(t.m);
    EXPECT_EQ(t.depth(), 1u);
    return static_cast<int32_t>(pop(t.m));
}

TEST_F(TimeRandom, DelayTicksOf256PerSecond) {
    struct Case {
        uint32_t milliseconds;
        uint32_t ticks;
    };
    const Case cases[] = {
        {1000, 256},     {4, 1},     {3, 0},        {0, 0},
        {32767, 8388},   {32768, 0}, {40000, 1851}, {0xFFFFFFFF, 8388},
        {0x8003E8, 256},
    };
    for (const Case& c : cases) {
        t.m.delay_count = 12345;
        push(t.m, c.milliseconds);
        Delay(t.m);
        EXPECT_EQ(t.m.delay_count, c.ticks) << c.milliseconds;
        EXPECT_EQ(t.depth(), 0u);
    }
}

TEST_F(TimeRandom, DelayHoldsTheNextInstructionBack) {
    t.start(test::Code().push(1000).sys(0x87).push(7).op(Opcode::EXIT));
    // The run stops behind the call and waits for the host loop to count the ticks.
    EXPECT_EQ(run_steps(t.m, 100), 2u);
    EXPECT_EQ(t.m.delay_count, 256u);
    EXPECT_EQ(t.depth(), 0u);
    t.m.delay_count = 0;
    EXPECT_EQ(run_steps(t.m, 100), 2u);
    EXPECT_FALSE(t.m.running);
    EXPECT_EQ(t.slot(), 7u);
}

TEST_F(TimeRandom, GeneratorSequencesAfterSeeding) {
    struct Case {
        uint32_t seed;
        int32_t first[3];
    };
    const Case cases[] = {{1, {346, 130, 10982}}, {0, {0, 346, 130}}};
    for (const Case& c : cases) {
        push(t.m, c.seed);
        SeedRandom(t.m);
        EXPECT_EQ(t.depth(), 0u);
        for (int32_t expected : c.first) {
            Random(t.m);
            EXPECT_EQ(static_cast<int32_t>(pop(t.m)), expected) << c.seed;
        }
    }
    // The whole 32-bit seed is kept and the result never leaves 0-32767.
    push(t.m, 0xFFFFFFFF);
    SeedRandom(t.m);
    EXPECT_EQ(t.m.clock.random_seed, 0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        Random(t.m);
        const uint32_t v = pop(t.m);
        EXPECT_LE(v, 32767u);
    }
}

TEST_F(TimeRandom, InitialisationGivesAnOddSeedFromTheCounter) {
    t.host.counter = 0xABCD00001000;
    initialise_machine(t.m);
    EXPECT_EQ(t.m.clock.random_seed, 0x00001001u);
}

TEST_F(TimeRandom, AbsoluteValue) {
    for (auto [value, expected] : {std::pair{-5, 5},
                                   {5, 5},
                                   {0, 0},
                                   {-2147483647, 2147483647},
                                   {int32_t(0x80000000), int32_t(0x80000000)}})
        EXPECT_EQ(call(t, AbsValue, uint32_t(value)), expected) << value;
}

TEST_F(TimeRandom, SineAndCosineAtNamedAngles) {
    struct Case {
        int32_t angle;
        int32_t sine;
        int32_t cosine;
    };
    const Case cases[] = {
        {0, 0, 1024},
        {1, 18, 1024},
        {30, 512, 887},
        {45, 724, 724},
        {89, 1024, 18},
        {90, 1024, 0},
        {180, 0, -1024},
        {270, -1024, 0},
        {-90, -984, 282},
        {450, 1024, 0},
        {359, -18, 1024},
        {360, 0, 1024},
        {0x10000 + 90, 1024, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(t, SinDeg, uint32_t(c.angle)), c.sine) << c.angle;
        EXPECT_EQ(call(t, CosDeg, uint32_t(c.angle)), c.cosine) << c.angle;
    }
}

TEST_F(TimeRandom, SineFollowsTheRoundedTableRoundTheCircle) {
    for (int k = 0; k <= 90; ++k)
        EXPECT_EQ(call(t, SinDeg, uint32_t(k)),
                  std::lround(1024 * std::sin(k * std::numbers::pi / 180)))
            << k;
    for (uint32_t a = 0; a < 360; ++a) {
        const int32_t sine = call(t, SinDeg, a);
        EXPECT_EQ(call(t, SinDeg, (a + 180) % 360), -sine) << a;
        EXPECT_EQ(call(t, SinDeg, 180 - a + (a > 180 ? 360 : 0)), sine) << a;
        EXPECT_EQ(call(t, CosDeg, a), call(t, SinDeg, (a + 90) % 360)) << a;
    }
}

} // namespace
} // namespace orv

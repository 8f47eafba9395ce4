// Delay ticks, the random generator, the absolute value, sine and cosine from the
// table of whole degrees, and the entries that only consume arguments or do nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "lib/testing/test_machine.h"
#include "syslib/system_functions.h"

namespace orv {
namespace {

using test::TestMachine;

// Each test's machine lives in the fixture.
class TimeRandom : public ::testing::Test {
protected:
    TestMachine t;
};

// Pushes one argument, runs the function and expects exactly one slot left, so the function must
// consume its argument and push one result, which is read back as signed.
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
    // Only the low 15 bits of the milliseconds count, then ticks = ms * 256 / 1000 truncated:
    // 40000 keeps 7232, giving 1851; 32768 keeps 0; 0x8003E8 keeps 1000, giving 256; 3 gives
    // 0.768, hence 0.
    const Case cases[] = {
        {1000, 256},     {4, 1},     {3, 0},        {0, 0},
        {32767, 8388},   {32768, 0}, {40000, 1851}, {0xFFFFFFFF, 8388},
        {0x8003E8, 256},
    };
    for (const Case& c : cases) {
        // A nonzero start value shows that Delay replaces the count rather than adding to it.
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
    // Clearing the count stands in for the host loop having counted down, so the second run does
    // the remaining push and EXIT.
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
    // The seed-0 values are the seed-1 values one step later, so the run from seed 1 reappears
    // after a single value from seed 0.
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
    // The seed is the low 32 bits of the counter with its lowest bit set.
    EXPECT_EQ(t.m.clock.random_seed, 0x00001001u);
}

TEST_F(TimeRandom, AbsoluteValue) {
    // Negating INT32_MIN wraps back to itself, so its absolute value stays negative.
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
    // The angle is read as its low 16 bits, then taken modulo 360: -90 becomes 65446, which is 286
    // degrees, so sine is round(1024 * sin 286) = -984 and cosine is 282.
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
    // Every angle is checked against the quarter table through sin(a+180) = -sin a, sin(180-a) =
    // sin a and cos a = sin(a+90).
    for (uint32_t a = 0; a < 360; ++a) {
        const int32_t sine = call(t, SinDeg, a);
        EXPECT_EQ(call(t, SinDeg, (a + 180) % 360), -sine) << a;
        // For a above 180, 180 - a wraps below zero and the added 360 brings it back into 0-359;
        // for example, 200 gives 340.
        EXPECT_EQ(call(t, SinDeg, 180 - a + (a > 180 ? 360 : 0)), sine) << a;
        EXPECT_EQ(call(t, CosDeg, a), call(t, SinDeg, (a + 90) % 360)) << a;
    }
}

TEST_F(TimeRandom, SinksAndNoOpsHaveExactStackEffects) {
    struct Case {
        uint8_t code;
        unsigned popped;
        bool pushes_zero;
    };
    const Case cases[] = {
        {0xCC, 3, true},  {0xCD, 1, true},  {0xCE, 4, true},  {0xD0, 1, false}, {0x9A, 0, false},
        {0xB9, 0, false}, {0xBA, 0, false}, {0xCF, 0, false}, {0xD1, 0, false},
    };
    for (const Case& c : cases) {
        for (uint8_t start : {uint8_t{0}, uint8_t{8}}) { // the second wraps round the ring
            TestMachine u;
            // Five 4-byte pushes raise the index by 20, so it ends at start; from start 8 the
            // index begins at 244 and wraps.
            u.m.stack_index = uint8_t(start - 20);
            for (uint32_t v : {11u, 22u, 33u, 44u, 55u}) push(u.m, v);
            const auto before = u.m.memory;
            // The table is indexed by the code with its top bit cleared.
            kSystemFunctions[c.code & 0x7F](u.m);
            const uint8_t expected = uint8_t(start - 4 * c.popped + (c.pushes_zero ? 4 : 0));
            EXPECT_EQ(u.m.stack_index, expected) << std::hex << int(c.code);
            if (c.pushes_zero) {
                EXPECT_EQ(read32(u.m, uint16_t(STACK_BASE + uint8_t(expected - 4))), 0u)
                    << std::hex << int(c.code);
                // The slots below the ones consumed are untouched.
                EXPECT_EQ(read32(u.m, uint16_t(STACK_BASE + uint8_t(expected - 8))),
                          11u * (5 - c.popped))
                    << std::hex << int(c.code);
            } else {
                // Popping only moves the index, so entries that push nothing leave every byte of
                // memory as it was.
                EXPECT_EQ(u.m.memory, before) << std::hex << int(c.code);
            }
        }
    }
}

} // namespace
} // namespace orv

// The host loop: pacing values, OnIdle's steps, delay ticks and display frames, and
// the new-press scan.
#include <gtest/gtest.h>

#include <vector>

#include "lib/testing/test_machine.h"
#include "vm/host_loop.h"
#include "vm/key_map.h"

namespace orv {
namespace {

using test::Code;

// A host whose counter the test sets and whose keyboard it holds.
class LoopHost : public test::FixedHost {
public:
    std::array<uint8_t, 256> keys{};
    int frames = 0;
    int ended = 0;
    void present_screen(const Machine&) override { ++frames; }
    void read_key_state(std::array<uint8_t, 256>& state) override { state = keys; }
    void show_program_ended() override { ++ended; }
};

struct HostLoopTest : ::testing::Test {
    std::unique_ptr<Machine> owned = std::make_unique<Machine>();
    Machine& m = *owned;
    LoopHost host;
    Pacing pacing = pacing_for_rate(60 * 256 * 10); // frame 2560, tick 600 counts

    HostLoopTest() { m.host = &host; }
    void start(const Code& code) {
        static constexpr uint8_t header[16] = {'O', 'R', 'V', 0x12};
        std::copy(std::begin(header), std::end(header), m.image.begin());
        std::copy(code.data().begin(), code.data().end(), m.image.begin() + CODE_START);
        m.program_loaded = true;
        start_program(m);
    }
    bool idle_at(uint32_t now) {
        host.counter = now;
        return OnIdle(m, pacing);
    }
};

TEST(Pacing, FromFrequency) {
    struct Case {
        uint32_t mhz, cycles, frame, delay;
    };
    const Case cases[] = {{1000, 1'000'000'000u, 16'666'666u, 3'906'250u},
                          {3000, 3'000'000'000u, 50'000'000u, 11'718'750u},
                          {5000, 705'032'704u, 11'750'545u, 2'754'034u}};
    for (const Case& c : cases) {
        const Pacing p = make_pacing(c.mhz);
        EXPECT_EQ(p.cycles_per_second, c.cycles);
        EXPECT_EQ(p.frame_cycles, c.frame);
        EXPECT_EQ(p.delay_unit_cycles, c.delay);
        EXPECT_EQ(p.last_frame_tick, 0u);
        EXPECT_EQ(p.last_delay_tick, 0u);
    }
}

TEST(Pacing, MeasuredFrequencyRoundsToNearest) {
    EXPECT_EQ(frequency_from_measurement(0, 2'999'999'500, 0, 1000), 3000u);
    EXPECT_EQ(frequency_from_measurement(100, 100 + 2'400'000'000ull, 5000, 6000), 2400u);
    // 1,234,500 counts / 1000 = 1234.5 -> 1235 per ms; over 1001 ms: 1.23 -> 1.
    EXPECT_EQ(frequency_from_measurement(0, 1'234'500, 0, 1001), 1u);
    // 1500 thousand counts over 1000 ms: 1.5 rounds up to 2.
    EXPECT_EQ(frequency_from_measurement(0, 1'500'000, 0, 1000), 2u);
    // The millisecond clock wraps.
    EXPECT_EQ(frequency_from_measurement(0, 1'000'000'000, 0xFFFFFF00u, 0xFFFFFF00u + 1000), 1000u);
}

TEST_F(HostLoopTest, DoesNothingWithoutARunningProgram) {
    EXPECT_FALSE(idle_at(100000));
    Code code;
    code.push(1).op(Opcode::EXIT);
    start(code);
    m.paused = true;
    EXPECT_FALSE(idle_at(200000));
    EXPECT_EQ(m.pc, CODE_START);
    EXPECT_EQ(host.frames, 0);
}

TEST_F(HostLoopTest, StepsEveryCallAndFramesEverySixtiethOfASecond) {
    Code code;
    const uint32_t loop = code.here();
    code.op(Opcode::JUMP).u24(loop);
    start(code);
    EXPECT_TRUE(idle_at(2560)); // 2560 - 0 >= frame_cycles
    EXPECT_EQ(host.frames, 1);
    EXPECT_EQ(pacing.last_frame_tick, 2560u);
    for (uint32_t now = 2561; now < 5120; now += 100) EXPECT_TRUE(idle_at(now));
    EXPECT_EQ(host.frames, 1);
    idle_at(5120);
    EXPECT_EQ(host.frames, 2);
    // Counter differences wrap modulo 2^32.
    pacing.last_frame_tick = 0xFFFFFF00u;
    idle_at(0x800);
    EXPECT_EQ(host.frames, 2);
    idle_at(0x900);
    EXPECT_EQ(host.frames, 3);
}

TEST_F(HostLoopTest, DelayTicksInsteadOfStepping) {
    Code code;
    const uint32_t loop = code.here();
    code.op(Opcode::NOP).op(Opcode::JUMP).u24(loop);
    start(code);
    m.delay_count = 2;
    pacing.last_delay_tick = 1000;
    EXPECT_FALSE(idle_at(1599)); // less than one tick period
    EXPECT_EQ(m.delay_count, 2u);
    EXPECT_FALSE(idle_at(1600));
    EXPECT_EQ(m.delay_count, 1u);
    EXPECT_EQ(pacing.last_delay_tick, 1600u);
    EXPECT_FALSE(idle_at(5000)); // at most one tick per call; the excess is dropped
    EXPECT_EQ(m.delay_count, 0u);
    EXPECT_EQ(m.pc, CODE_START); // the call that takes the last tick executes nothing
    EXPECT_TRUE(idle_at(5001));
    EXPECT_NE(m.pc, CODE_START);
}

// Delay 1000 ms: 256 ticks, the first one tick period after the step that set it.
TEST_F(HostLoopTest, AStepThatStartsADelayStartsItsFirstTickPeriod) {
    Code code;
    code.push(1000).sys(0x87).op(Opcode::EXIT);
    start(code);
    EXPECT_TRUE(idle_at(7000));
    EXPECT_TRUE(idle_at(7100));
    ASSERT_EQ(m.delay_count, 256u);
    EXPECT_EQ(pacing.last_delay_tick, 7100u);
    EXPECT_FALSE(idle_at(7699));
    EXPECT_EQ(m.delay_count, 256u);
    uint32_t now = 7700;
    int calls = 0;
    while (m.delay_count != 0) {
        EXPECT_FALSE(idle_at(now));
        now += 600;
        ++calls;
    }
    EXPECT_EQ(calls, 256);
    EXPECT_GT(host.frames, 0); // frames go on during the delay
    EXPECT_TRUE(m.running);
    EXPECT_TRUE(idle_at(now));
    EXPECT_FALSE(m.running);
}

TEST_F(HostLoopTest, FrameRefreshesKeysAndScansOnlyWithoutPendingKey) {
    Code code;
    const uint32_t loop = code.here();
    code.op(Opcode::JUMP).u24(loop);
    start(code);
    host.keys[vk::SHIFT] = KEY_HELD;
    host.keys[vk::LETTER_A] = KEY_HELD;
    idle_at(2560);
    EXPECT_EQ(m.host_key_state[vk::SHIFT], KEY_HELD);
    EXPECT_EQ(m.previous_host_key_state[vk::SHIFT], 0);
    EXPECT_EQ(m.pending_key, 0x9A); // Shift wins, A is lost
    m.pending_key &= 0x7F;
    idle_at(5120);
    EXPECT_EQ(m.pending_key, 0x1A); // holding never repeats
    EXPECT_EQ(m.previous_host_key_state[vk::LETTER_A], KEY_HELD);

    // A press while a new key is pending is lost.
    host.keys.fill(0);
    idle_at(7680);
    m.pending_key = 0x80 | 0x20;
    host.keys[vk::LETTER_A + 1] = KEY_HELD;
    idle_at(10240);
    EXPECT_EQ(m.pending_key, 0x80 | 0x20);
    m.pending_key = 0x20;
    idle_at(12800);
    EXPECT_EQ(m.pending_key, 0x20);
}

TEST_F(HostLoopTest, EndOfProgramClosesItAfterTheLastFrame) {
    Code code;
    code.op(Opcode::EXIT);
    start(code);
    idle_at(2560);
    EXPECT_FALSE(m.running);
    EXPECT_TRUE(m.paused); // close_program ran
    EXPECT_EQ(host.frames, 1);
    EXPECT_EQ(host.ended, 1);
    EXPECT_FALSE(idle_at(6000));
    EXPECT_EQ(host.ended, 1);
}

TEST(NewPressTable, Rows) {
    struct Case {
        uint8_t host;
        uint8_t device;
    };
    const Case cases[] = {
        {0x37, 0x74},
        {vk::F1 + 2, 0x1E},
        {vk::PAGE_DOWN, 0x0E},
        {vk::SHIFT, 0x1A},
        {vk::DELETE, 0x2E},
        {vk::FULL_STOP, 0},
        {vk::LETTER_A, 0x61},
        {0x5A, 0x7A},
        {vk::F1 + 4, 0x19},
        {vk::F1 + 5, 0x12},
        {vk::LEFT, 0x17},
        {vk::UP, 0x14},
        {vk::RIGHT, 0x16},
        {vk::DOWN, 0x15},
        {vk::PAGE_UP, 0x13},
        {vk::ENTER, 0x0D},
        {vk::ESCAPE, 0x1B},
        {vk::SPACE, 0x20},
        {vk::DIGIT_0, 0x30},
        {0x31, 0x62},
        {0x39, 0x75},
        {0x00, 0},
        {0x76, 0},
        {0xFF, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(NewPressDeviceKey(c.host), c.device) << int(c.host);
}

TEST(ScanNewKey, LowestNewlyHeldKeyInTheTableWins) {
    auto m = std::make_unique<Machine>();
    m->previous_host_key_state[vk::ENTER] = KEY_HELD; // held before: not new
    m->host_key_state[vk::ENTER] = KEY_HELD;
    m->host_key_state[vk::FULL_STOP] = KEY_HELD; // not in the table
    m->host_key_state[0x07] = KEY_HELD;          // not in the table
    m->host_key_state[0x37] = KEY_HELD;
    m->host_key_state[vk::F1] = KEY_HELD;
    ScanNewKey(*m);
    EXPECT_EQ(m->pending_key, 0xF4);
    m->pending_key = 0x11;
    m->host_key_state[0x37] = 0;
    m->host_key_state[vk::F1] = 0;
    ScanNewKey(*m);
    EXPECT_EQ(m->pending_key, 0x11); // nothing new: unchanged
}

TEST_F(HostLoopTest, BatchedStepsStopBeforeTheNextFrame) {
    Code code;
    const uint32_t loop = code.here();
    code.op(Opcode::JUMP).u24(loop);
    start(code);
    pacing.last_frame_tick = 1000;
    EXPECT_EQ(run_idle_steps(m, pacing, 1000, 1'000'000), 2560u);
    EXPECT_EQ(run_idle_steps(m, pacing, 3000, 100), 100u);
    EXPECT_EQ(run_idle_steps(m, pacing, 3560, 100), 0u); // frame due: OnIdle's turn
    m.delay_count = 3;
    EXPECT_EQ(run_idle_steps(m, pacing, 1000, 100), 0u);
}

TEST_F(HostLoopTest, QuietFramesAreSkippedWhereOnIdleWouldHaveDoneThem) {
    Code code;
    const uint32_t loop = code.here();
    code.op(Opcode::JUMP).u24(loop);
    start(code);
    // Frames every 2560 counts: due at 3560, 6120, 8680, ... after the one at 1000.
    struct Case {
        uint32_t last_frame_before, now;
        uint64_t max_steps, quiet;
        uint64_t steps;
        uint32_t last_frame_tick;
    };
    const Case cases[] = {
        {1000, 1000, 1'000'000, 0, 2560, 1000},     // not quiet: up to the first frame
        {1000, 1000, 1'000'000, 2560, 2560, 1000},  // quiet ends at that frame: it runs
        {1000, 1000, 1'000'000, 2561, 5120, 3560},  // one frame skipped
        {1000, 1000, 1'000'000, 7680, 7680, 6120},  // frames at 3560 and 6120 skipped
        {1000, 1000, 4000, 1'000'000, 4000, 3560},  // the step limit ends it
        {1000, 1000, 2561, UINT64_MAX, 2561, 3560}, // the step at a frame's tick skips it
        {1000, 1000, 2560, UINT64_MAX, 2560, 1000}, // stops just short of that frame
        {0xFFFFF000u, 0xFFFFF100u, 10'000, UINT64_MAX, 10'000, 0xFFFFF000u + 10240}, // wraps
    };
    for (const Case& c : cases) {
        pacing.last_frame_tick = c.last_frame_before;
        SCOPED_TRACE(testing::Message() << "quiet " << c.quiet << " max " << c.max_steps);
        EXPECT_EQ(run_idle_steps(m, pacing, c.now, c.max_steps, c.quiet), c.steps);
        EXPECT_EQ(pacing.last_frame_tick, c.last_frame_tick);
    }
    EXPECT_EQ(host.frames, 0);
}

TEST_F(HostLoopTest, BatchedStepsCloseAnEndedProgram) {
    Code code;
    code.push(1).push(2).op(Opcode::EXIT);
    start(code);
    EXPECT_EQ(run_idle_steps(m, pacing, 10, 1000), 3u);
    EXPECT_FALSE(m.running);
    EXPECT_TRUE(m.paused);
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(host.frames, 0);
}

TEST_F(HostLoopTest, RealCounterBatchRunsUntilTheRunStateChanges) {
    Code code;
    const uint32_t loop = code.here();
    code.push(7).op(Opcode::NOP).op(Opcode::JUMP).u24(loop);
    start(code);
    pacing.last_frame_tick = 1000;
    host.counter = 1100;
    EXPECT_EQ(run_idle_batch(m, pacing, 5000), 5000u); // the counter is read once
    EXPECT_EQ(pacing.last_frame_tick, 1000u);
    host.counter = 3560; // a frame is due: OnIdle's turn
    EXPECT_EQ(run_idle_batch(m, pacing, 5000), 0u);
    EXPECT_EQ(host.frames, 0);
    m.paused = true;
    host.counter = 1100;
    EXPECT_EQ(run_idle_batch(m, pacing, 5000), 0u);
}

TEST_F(HostLoopTest, RealCounterBatchStopsAtADelayAndAtTheEnd) {
    Code code;
    code.push(0).op(Opcode::NOP).push(20).sys(0x87); // Delay(20 ms)
    code.push(1).op(Opcode::EXIT);
    start(code);
    pacing.last_frame_tick = 1000;
    host.counter = 1100;
    EXPECT_EQ(run_idle_batch(m, pacing, 5000), 4u);
    EXPECT_NE(m.delay_count, 0u);
    EXPECT_EQ(pacing.last_delay_tick, 1100u);
    EXPECT_EQ(run_idle_batch(m, pacing, 5000), 0u); // ticks are OnIdle's work
    m.delay_count = 0;
    EXPECT_EQ(run_idle_batch(m, pacing, 5000), 2u);
    EXPECT_FALSE(m.running);
    EXPECT_EQ(host.ended, 1);
}

} // namespace
} // namespace orv

// The jump over a quiet delay lands where taking its ticks and frames one by one
// lands, and whole runs come out the same with and without it.
#include <gtest/gtest.h>

#include <memory>

#include "lib/headless/headless_host.h"
#include "lib/headless/quiet_skip.h"
#include "lib/headless/run_loop.h"
#include "lib/testing/test_machine.h"
#include "vm/host_loop.h"

namespace orv::test {
namespace {

using run::HeadlessHost;

struct DelayCase {
    const char* name;
    uint32_t rate;        // counts per second
    uint32_t delay_count; // ticks left
    uint64_t start;       // the counter when the jump is asked for
    uint32_t since_tick;  // counts since the last delay tick (or the delay's start)
    uint32_t since_frame; // counts since the last display frame
    uint64_t span;        // ticks and frames before start + span may go
};

struct Landing {
    uint32_t delay_count, last_delay_tick, last_frame_tick;
    uint64_t counter;
    bool operator==(const Landing&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Landing& l) {
    return out << "{delay " << l.delay_count << ", tick " << l.last_delay_tick << ", frame "
               << l.last_frame_tick << ", counter " << l.counter << "}";
}

struct DelayMachine {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    std::unique_ptr<HeadlessHost> host;
    Pacing pacing;

    explicit DelayMachine(const DelayCase& c) : host(std::make_unique<HeadlessHost>(c.rate)) {
        m->host = host.get();
        m->running = true;
        m->delay_count = c.delay_count;
        host->advance(c.start);
        pacing = pacing_for_rate(c.rate);
        pacing.last_delay_tick = static_cast<uint32_t>(c.start - c.since_tick);
        pacing.last_frame_tick = static_cast<uint32_t>(c.start - c.since_frame);
    }
    Landing landing() const {
        return {m->delay_count, pacing.last_delay_tick, pacing.last_frame_tick, host->time_stamp()};
    }
};

// The runner's loop during a delay before the jump existed: to the next tick or
// frame, OnIdle, one count on; while the next call comes before start + span.
Landing one_by_one(const DelayCase& c) {
    DelayMachine s(c);
    while (s.m->delay_count != 0) {
        const uint32_t now = static_cast<uint32_t>(s.host->time_stamp());
        const uint64_t wait =
            std::min(cycles_until_delay_tick(s.pacing, now), cycles_until_frame(s.pacing, now));
        if (s.host->time_stamp() + wait >= c.start + c.span) break;
        s.host->advance(wait);
        OnIdle(*s.m, s.pacing);
        s.host->advance(1);
    }
    return s.landing();
}

Landing jump(const DelayCase& c) {
    DelayMachine s(c);
    const run::QuietSkip skip =
        run::skip_quiet_delay(*s.m, s.pacing, static_cast<uint32_t>(c.start), c.span);
    s.host->advance(skip.counts);
    return s.landing();
}

TEST(QuietSkip, LandsWhereOneByOneLands) {
    const DelayCase cases[] = {
        // The Delay(32767 ms) of the default rate, just begun, whole.
        {"whole delay", 1'000'000, 8388, 5'000'017, 1, 4000, uint64_t{1} << 40},
        {"cut mid-delay", 1'000'000, 8388, 5'000'017, 1, 4000, 1'000'007},
        // span ends exactly on a tick: that tick is left for later.
        {"cut on a tick", 1'000'000, 100, 1000, 1, 10, 3 * 3906 - 1},
        {"cut one after a tick", 1'000'000, 100, 1000, 1, 10, 3 * 3906},
        // Ticks every 60 counts and frames every 256 meet every 3840 counts.
        {"ticks and frames meet", 15'360, 500, 7680, 0, 0, uint64_t{1} << 40},
        {"a frame overdue at the start", 1'000'000, 50, 100'000, 1, 3 * 16'666 + 5, 1 << 30},
        {"a tick overdue at the start", 1'000'000, 50, 100'000, 9000, 1, 1 << 30},
        {"one tick left", 1'000'000, 1, 70'000, 3000, 16'000, 1 << 30},
        // Below 256 (and 60) counts a second, ticks (and frames) come at every count.
        {"ticks every count", 100, 300, 50, 1, 0, 1 << 30},
        {"ticks and frames every count", 30, 300, 50, 1, 0, 1 << 30},
        {"slow counter", 1000, 2000, 3, 1, 15, 1 << 30},
        {"the counter's low 32 bits wrap", 1'000'000, 8388, 0xFFFF'0000, 1, 2, 1 << 30},
        {"fastest counter", UINT32_MAX, 40, 0x1'0000'0000, 1, 1, uint64_t{1} << 40},
        {"nothing before the span ends", 1'000'000, 10, 500, 1, 1, 100},
        {"empty span", 1'000'000, 10, 500, 1, 1, 0},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jump(c), one_by_one(c));
    }
}

TEST(QuietSkip, DoesNothingOutsideADelay) {
    const DelayCase c{"no delay", 1'000'000, 0, 1000, 1, 1, 1 << 30};
    EXPECT_EQ(jump(c), one_by_one(c));
    DelayMachine paused(DelayCase{"paused", 1'000'000, 10, 1000, 1, 1, 1 << 30});
    paused.m->paused = true;
    EXPECT_EQ(run::skip_quiet_delay(*paused.m, paused.pacing, 1000, 1 << 30).counts, 0u);
}

// Whole runs of a program of delays, polls and key waits, with scripted keys that
// come during the delays: with and without the jumps, and stopped at checkpoints and
// a time limit, they end in the same state.
TEST(QuietSkip, WholeRunsEndTheSameWithAndWithoutJumps) {
    Code code;
    code.push(300).sys(0x87).sys(0x93);  // Delay 300 ms, PollKey
    code.push(2000).sys(0x87).sys(0x81); // Delay 2000 ms, WaitKey
    code.push(0x7FFF).sys(0x87);         // Delay 32767 ms
    code.sys(0x93).push(5).sys(0x87);    // PollKey, Delay 5 ms
    code.sys(0x81).op(Opcode::EXIT);     // WaitKey
    struct Result {
        run::RunReport report;
        std::vector<uint8_t> memory;
        std::vector<uint32_t> at_checkpoints;
    };
    const auto run_once = [&](bool skip, uint32_t rate, uint64_t max_counts) {
        TestMachine t;
        HeadlessHost host(rate);
        std::string error;
        host.set_key_script(*run::parse_key_script("100:A 1500:B+300 2400:C 40000:D", error));
        t.m.host = &host;
        t.start(code);
        Result r;
        run::RunControl control;
        control.skip_quiet_delays = skip;
        control.max_counts = max_counts;
        control.checkpoints = {uint64_t(rate) / 2, uint64_t(rate) * 3, uint64_t(rate) * 30};
        control.checkpoint = [&](std::size_t) {
            r.at_checkpoints.insert(r.at_checkpoints.end(),
                                    {t.m.pc, t.m.delay_count, t.m.stack_index, t.m.pending_key});
        };
        r.report = run::run_host_loop(t.m, host, control);
        r.memory.assign(t.m.memory.begin(), t.m.memory.end());
        return r;
    };
    for (const uint32_t rate : {1'000'000u, 15'360u, 200u}) {
        for (const uint64_t limit : {UINT64_MAX, uint64_t(rate) * 20}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << ", limit " << limit);
            const Result fast = run_once(true, rate, limit);
            const Result slow = run_once(false, rate, limit);
            EXPECT_EQ(fast.report.outcome, slow.report.outcome);
            EXPECT_EQ(fast.report.steps, slow.report.steps);
            EXPECT_EQ(fast.report.counter, slow.report.counter);
            EXPECT_EQ(fast.report.waiting_since, slow.report.waiting_since);
            EXPECT_EQ(fast.at_checkpoints, slow.at_checkpoints);
            EXPECT_EQ(fast.memory, slow.memory);
            EXPECT_EQ(fast.at_checkpoints.size(), limit == UINT64_MAX ? 12u : 8u);
        }
    }
}

} // namespace
} // namespace orv::test

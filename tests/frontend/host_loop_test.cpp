// When the window's host loop has machine work, and when it may sleep.
#include <gtest/gtest.h>

#include <memory>

#include "apps/pelliard/host_loop.h"
#include "vm/host_loop.h"
#include "vm/key_map.h"
#include "vm/machine.h"

namespace orv::frontend {
namespace {

TEST(HostLoopWork, SleepsOnlyWhileNothingCanHappen) {
    auto owned = std::make_unique<Machine>();
    Machine& m = *owned;
    Pacing pacing = pacing_for_rate(60 * 256 * 10); // frame 2560, tick 600 counts
    pacing.last_frame_tick = 1000;
    pacing.last_delay_tick = 1000;
    const uint32_t now = 1100;
    const auto work = [&] { return counts_until_work(m, pacing, now); };

    EXPECT_EQ(work(), std::nullopt); // no program
    m.running = true;
    m.paused = true;
    EXPECT_EQ(work(), std::nullopt); // stopped at a break
    m.paused = false;
    EXPECT_EQ(work(), 0u); // running: work now
    m.waiting_for_key = true;
    EXPECT_EQ(work(), 2460u); // until the next frame brings a key
    m.pending_key = 0x61 | KEY_NEW;
    EXPECT_EQ(work(), 0u); // the next step takes the key
    m.waiting_for_key = false;
    m.delay_count = 5;
    EXPECT_EQ(work(), 500u); // the next delay tick comes before the frame
    pacing.last_frame_tick = now - 2560 + 100;
    EXPECT_EQ(work(), 100u);             // the frame comes first
    pacing.last_frame_tick = now - 2600; // a frame overdue, measured across the wrap
    EXPECT_EQ(work(), 0u);
}

} // namespace
} // namespace orv::frontend

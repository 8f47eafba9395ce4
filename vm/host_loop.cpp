// OnIdle, the display frame's key work and the pacing values.
#include "vm/host_loop.h"

#include <algorithm>

#include "vm/host.h"
#include "vm/key_map.h"
#include "vm/loader.h"
#include "vm/machine.h"
#include "vm/step.h"

namespace orv {

namespace {

// A batch of the host's steps, through the debug session when one is attached.
uint64_t host_steps(Machine& m, uint64_t max_steps) {
    return m.step_runner ? m.step_runner->run(m, max_steps) : run_steps(m, max_steps);
}

} // namespace

Pacing make_pacing(uint32_t frequency_mhz) {
    return pacing_for_rate(frequency_mhz * 1'000'000u); // wraps modulo 2^32 on purpose
}

Pacing pacing_for_rate(uint32_t cycles_per_second) {
    Pacing p;
    p.cycles_per_second = cycles_per_second;
    p.frame_cycles = cycles_per_second / 60;
    p.delay_unit_cycles = cycles_per_second >> 8;
    return p;
}

uint32_t frequency_from_measurement(uint64_t counter_before, uint64_t counter_after,
                                    uint32_t ms_before, uint32_t ms_after) {
    const uint64_t counted = counter_after - counter_before;
    uint64_t k = counted / 1000;
    if (counted % 1000 >= 500) ++k;
    const uint32_t d = ms_after - ms_before;
    if (d == 0) return 0;
    uint64_t mhz = k / d;
    if (2 * (k % d) >= d) ++mhz;
    return static_cast<uint32_t>(mhz);
}

void refresh_keys(Machine& m) {
    m.previous_host_key_state = m.host_key_state;
    m.host->read_key_state(m.host_key_state);
    // A new key still waiting is not replaced; presses that became new in this frame
    // are lost, since by the next frame they are no longer new.
    if (!(m.pending_key & KEY_NEW)) ScanNewKey(m);
}

bool OnIdle(Machine& m, Pacing& pacing) {
    if (!m.running || m.paused) return false;
    const uint32_t now = static_cast<uint32_t>(m.host->time_stamp());

    const bool frame_due = now - pacing.last_frame_tick >= pacing.frame_cycles;
    if (frame_due) pacing.last_frame_tick = now;

    bool stepped = false;
    if (m.delay_count == 0) {
        if (m.step_runner) {
            stepped = m.step_runner->run(m, 1) != 0;
        } else {
            step(m);
            stepped = true;
        }
        // A delay's first tick is counted one tick period after the call that set it.
        if (m.delay_count != 0) pacing.last_delay_tick = now;
    } else if (now - pacing.last_delay_tick >= pacing.delay_unit_cycles) {
        pacing.last_delay_tick = now;
        --m.delay_count;
    }

    if (frame_due) {
        m.host->present_screen(m);
        refresh_keys(m);
    }

    if (!m.running) {
        close_program(m);
        m.host->show_program_ended();
    }
    return stepped;
}

uint32_t cycles_until_frame(const Pacing& pacing, uint32_t now) {
    const uint32_t elapsed = now - pacing.last_frame_tick;
    return elapsed >= pacing.frame_cycles ? 0 : pacing.frame_cycles - elapsed;
}

uint32_t cycles_until_delay_tick(const Pacing& pacing, uint32_t now) {
    const uint32_t elapsed = now - pacing.last_delay_tick;
    return elapsed >= pacing.delay_unit_cycles ? 0 : pacing.delay_unit_cycles - elapsed;
}

std::optional<uint32_t> counts_until_work(const Machine& m, const Pacing& pacing, uint32_t now) {
    if (!m.running || m.paused) return std::nullopt;
    if (m.delay_count != 0)
        return std::min(cycles_until_delay_tick(pacing, now), cycles_until_frame(pacing, now));
    // A wait whose key has arrived is completed by the next step.
    if (m.waiting_for_key && !(m.pending_key & KEY_NEW)) return cycles_until_frame(pacing, now);
    return 0;
}

uint64_t run_idle_steps(Machine& m, Pacing& pacing, uint32_t now, uint64_t max_steps,
                        uint64_t quiet_counts) {
    if (!m.running || m.paused || m.delay_count != 0) return 0;
    // Display frames come at now + first_frame + k * frame_cycles.
    const uint64_t first_frame = cycles_until_frame(pacing, now);
    if (first_frame == 0) return 0; // a frame is due now: OnIdle's turn
    // Counter values stay below 2^32 apart, so 32-bit ticks remain unambiguous.
    constexpr uint64_t kLongestBatch = uint64_t{1} << 31;
    uint64_t budget = std::min(max_steps, kLongestBatch);
    if (quiet_counts > first_frame) {
        // The first frame that must run is the first one at or after now + quiet_counts.
        const uint64_t quiet = std::min(quiet_counts, kLongestBatch);
        const uint64_t frames_skipped =
            (quiet - first_frame + pacing.frame_cycles - 1) / pacing.frame_cycles;
        budget = std::min(budget, first_frame + frames_skipped * pacing.frame_cycles);
    } else {
        budget = std::min(budget, first_frame);
    }
    const uint64_t done = host_steps(m, budget);
    // The last step ran at now + done - 1; frames up to then went by unseen.
    if (done > first_frame) {
        const uint64_t last_frame =
            first_frame + (done - 1 - first_frame) / pacing.frame_cycles * pacing.frame_cycles;
        pacing.last_frame_tick = static_cast<uint32_t>(now + last_frame);
    }
    // A delay the last step started counts from that step.
    if (m.delay_count != 0) pacing.last_delay_tick = static_cast<uint32_t>(now + done - 1);
    if (!m.running) {
        close_program(m);
        m.host->show_program_ended();
    }
    return done;
}

uint64_t run_idle_batch(Machine& m, Pacing& pacing, uint64_t max_steps) {
    if (!m.running || m.paused || m.delay_count != 0) return 0;
    const uint32_t now = static_cast<uint32_t>(m.host->time_stamp());
    if (cycles_until_frame(pacing, now) == 0) return 0;
    const uint64_t done = host_steps(m, max_steps);
    if (m.delay_count != 0) pacing.last_delay_tick = static_cast<uint32_t>(m.host->time_stamp());
    if (!m.running) {
        close_program(m);
        m.host->show_program_ended();
    }
    return done;
}

} // namespace orv

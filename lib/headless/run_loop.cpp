// Driving the shared host loop on the runner's virtual clock.
#include "lib/headless/run_loop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "lib/headless/quiet_skip.h"
#include "lib/headless/trace.h"
#include "lib/headless/warnings.h"
#include "vm/host_loop.h"
#include "vm/key_map.h"

namespace orv::run {

namespace {

bool all_clear(const std::array<uint8_t, 256>& keys) {
    return std::all_of(keys.begin(), keys.end(), [](uint8_t entry) { return entry == 0; });
}

} // namespace

RunReport run_host_loop(Machine& m, HeadlessHost& host, const RunControl& control) {
    // Steps in one batch at most: a stop request waits for no more than a few
    // milliseconds of work.
    constexpr uint64_t kBatchSteps = uint64_t{1} << 20;
    Pacing pacing =
        control.start ? control.start->pacing : pacing_for_rate(host.counts_per_second());
    RunReport report;
    std::size_t next_checkpoint = 0;
    bool waiting = false;
    std::size_t next_mark = 0;
    if (control.start) {
        report.steps = control.start->steps;
        // The wait that the state was saved in goes on.
        if (control.start->waiting_since) {
            waiting = true;
            report.waiting_since = *control.start->waiting_since;
        }
        while (next_mark < control.step_marks.size() &&
               control.step_marks[next_mark] < report.steps)
            ++next_mark;
    }
    // The wall clock is looked at when this many steps or turns have gone by since the
    // last look: after every batch, and seldom enough that single steps stay cheap.
    constexpr uint64_t kStepsPerClockLook = 4096;
    using WallClock = std::chrono::steady_clock;
    const WallClock::time_point deadline =
        control.wall_limit ? WallClock::now() + *control.wall_limit : WallClock::time_point::max();
    uint64_t look_at_steps = report.steps + kStepsPerClockLook;
    uint64_t turns_unlooked = 0;
    const auto finish = [&](RunOutcome outcome) {
        report.outcome = outcome;
        report.counter = host.time_stamp();
        report.pacing = pacing;
        return report;
    };
    for (;;) {
        if (!m.running) return finish(RunOutcome::Ended); // OnIdle has closed it
        // A turn takes one step at most, and a batch ends at the next mark.
        while (next_mark < control.step_marks.size() &&
               control.step_marks[next_mark] == report.steps) {
            if (control.step_mark)
                control.step_mark(next_mark, pacing,
                                  waiting ? std::optional<uint64_t>(report.waiting_since)
                                          : std::nullopt);
            ++next_mark;
        }
        if (control.stop_request && *control.stop_request != 0) {
            report.signal = *control.stop_request;
            return finish(RunOutcome::Interrupted);
        }
        if (control.between_turns && !control.between_turns())
            return finish(RunOutcome::Interrupted);
        if (control.wall_limit &&
            (report.steps >= look_at_steps || ++turns_unlooked >= kStepsPerClockLook)) {
            if (WallClock::now() >= deadline) return finish(RunOutcome::Timeout);
            look_at_steps = report.steps + kStepsPerClockLook;
            turns_unlooked = 0;
        }
        // A debugger break waits for a launcher to resume it; with none, nothing can. A
        // signal during the wait stops the run as it would anywhere else.
        if (m.paused) {
            if (control.await_resume && control.await_resume()) continue;
            if (control.stop_request && *control.stop_request != 0) continue;
            // A debug adapter's client that ends the session while the program is held
            // stops the run; it was no line-marker break.
            if (control.between_turns) return finish(RunOutcome::Interrupted);
            report.break_line = host.last_break_line();
            return finish(RunOutcome::DebuggerBreak);
        }

        const uint64_t counter = host.time_stamp();
        const uint32_t now = static_cast<uint32_t>(counter);
        if (m.waiting_for_key && !waiting) report.waiting_since = counter - 1; // its step
        waiting = m.waiting_for_key;

        // Counts until the next OnIdle call.
        uint64_t wait = 0;
        const bool idle_wait = m.waiting_for_key && !(m.pending_key & KEY_NEW);
        // The next step takes the pending key; a wait that follows in the same batch
        // is a new one.
        if (m.waiting_for_key && !idle_wait) waiting = false;
        if (m.delay_count != 0) {
            // Nothing happens before the next delay tick or display frame.
            wait = std::min(cycles_until_delay_tick(pacing, now), cycles_until_frame(pacing, now));
        } else if (idle_wait) {
            if (host.key_input_exhausted()) return finish(RunOutcome::WaitingForKey);
            if (report.steps >= control.max_steps) return finish(RunOutcome::StepLimit);
            // Only a display frame can bring the key.
            wait = cycles_until_frame(pacing, now);
        } else if (report.steps >= control.max_steps) {
            return finish(RunOutcome::StepLimit);
        }

        // Checkpoints up to the next call see the machine as it will be then.
        while (next_checkpoint < control.checkpoints.size() &&
               control.checkpoints[next_checkpoint] <= counter + wait) {
            if (control.checkpoint) control.checkpoint(next_checkpoint);
            ++next_checkpoint;
        }
        if (counter + wait >= control.max_counts) {
            host.advance(control.max_counts - counter);
            return finish(RunOutcome::TimeLimit);
        }
        // Batches and jumps end before the next checkpoint and the time limit.
        uint64_t horizon = control.max_counts - counter;
        if (next_checkpoint < control.checkpoints.size())
            horizon = std::min(horizon, control.checkpoints[next_checkpoint] - counter);

        // With every key released now and at the last refresh, display frames change
        // nothing until a scripted key is held again, unless they are wanted.
        const bool keys_clear = all_clear(m.host_key_state) && all_clear(m.previous_host_key_state);
        const uint64_t quiet =
            keys_clear && !control.frames_wanted ? host.counts_until_key_held() : 0;

        if (m.delay_count != 0) {
            if (control.skip_quiet_delays) {
                // Past the next frame only when frames are quiet; delay ticks alone
                // change nothing but the delay.
                const uint64_t span =
                    std::min(horizon, std::max<uint64_t>(quiet, cycles_until_frame(pacing, now)));
                const QuietSkip skip = skip_quiet_delay(m, pacing, now, span);
                if (skip.last_frame) host.note_refresh(counter + *skip.last_frame);
                if (skip.counts != 0) {
                    host.advance(skip.counts);
                    continue;
                }
            }
            host.advance(wait);
        } else if (idle_wait) {
            host.advance(wait);
        } else if (!control.trace && !control.warnings) {
            // Display frames before counter + quiet go by in the batch: the runner
            // draws nothing then.
            const uint32_t frame_before = pacing.last_frame_tick;
            uint64_t budget = std::min({control.max_steps - report.steps, kBatchSteps, horizon});
            if (next_mark < control.step_marks.size())
                budget = std::min(budget, control.step_marks[next_mark] - report.steps);
            const uint64_t done = run_idle_steps(m, pacing, now, budget, quiet);
            if (pacing.last_frame_tick != frame_before)
                host.note_refresh(counter + static_cast<uint32_t>(pacing.last_frame_tick - now));
            report.steps += done;
            host.advance(done);
            if (done != 0) continue;
        }
        if (control.trace && m.delay_count == 0) trace_instruction(m, stderr);
        if (control.warnings) control.warnings->before_step(m);
        if (OnIdle(m, pacing)) {
            ++report.steps;
            if (control.warnings) control.warnings->after_step(m);
        }
        host.advance(1);
    }
}

} // namespace orv::run

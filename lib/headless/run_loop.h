// The headless side of the host loop: driving the shared OnIdle on the virtual clock,
// as orvrun runs a program and the web page plays one on that clock.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "lib/headless/headless_host.h"
#include "vm/host_loop.h"
#include "vm/machine.h"

namespace orv::run {

class WarningMonitor;

enum class RunOutcome {
    Ended,         // the program ended
    StepLimit,     // max_steps steps were taken and it still runs
    TimeLimit,     // the virtual clock reached the time limit and it still runs
    WaitingForKey, // it waits for a key and no scripted key can come any more
    DebuggerBreak, // it stopped at a debugger break and no launcher resumed it
    Interrupted,   // a signal asked the runner to stop
    Timeout,       // the wall-clock limit (--timeout) passed and it still runs
};

// How a run ended and when.
struct RunReport {
    RunOutcome outcome = RunOutcome::Ended;
    uint64_t steps = 0;
    uint64_t counter = 0;       // the virtual counter at the end
    uint64_t waiting_since = 0; // with WaitingForKey: the counter at the step that began the wait
    uint32_t break_line = 0;    // with DebuggerBreak: the line marker's number
    int signal = 0;             // with Interrupted: the signal's number
    // The loop's pacing at the end: a run stopped at a time limit goes on from here
    // (RunControl::start) as if it had not stopped.
    Pacing pacing;
};

struct RunControl {
    uint64_t max_steps = UINT64_MAX;
    uint64_t max_counts = UINT64_MAX; // a time limit in counter counts
    bool trace = false;
    // Every display frame is shown to the host (present_screen): no batch or jump runs
    // across one.
    bool frames_wanted = false;
    // Off: delay ticks and display frames during a delay are taken one by one, as the
    // reference for the jumps over them.
    bool skip_quiet_delays = true;
    // Where the run starts when it goes on from a save state: the loop's pacing, the
    // steps taken so far and, in a key wait, the counter at the step that began it. The
    // caller has set the host's counter. Without it: a fresh pacing at the host's rate.
    struct Start {
        Pacing pacing;
        uint64_t steps = 0;
        std::optional<uint64_t> waiting_since;
    };
    std::optional<Start> start;
    // Step counts, in ascending order, at which step_mark(i, pacing, waiting_since) is
    // called: the run has taken that many steps and the next one has not begun. Batches
    // end there; marks below the start's steps are passed over. waiting_since is the
    // counter at the step that began a key wait the loop has seen begin.
    std::vector<uint64_t> step_marks;
    std::function<void(std::size_t, const Pacing&, std::optional<uint64_t>)> step_mark;
    // Counter values, in ascending order, at which checkpoint(i) is called with the
    // machine as it is then: every OnIdle call before that time has run, none after.
    std::vector<uint64_t> checkpoints;
    std::function<void(std::size_t)> checkpoint;
    // Nonzero: stop at the next step boundary (a signal handler sets it).
    const volatile std::sig_atomic_t* stop_request = nullptr;
    // At a debugger break: waits until a launcher resumes the machine and returns
    // true, or returns false when none will. Without it a break ends the run.
    std::function<bool()> await_resume;
    // --warn: every step is watched (nothing is batched).
    WarningMonitor* warnings = nullptr;
    // Called before every turn of the loop (a batch, a jump or a step); false ends the
    // run as Interrupted with signal 0. The debug adapter takes its requests here.
    std::function<bool()> between_turns;
    // --timeout: the run stops once this much wall-clock time has passed since it began.
    // The clock is read between batches, and every few thousand single steps or jumps.
    std::optional<std::chrono::microseconds> wall_limit;
};

// Calls OnIdle until the program ends, waits for a key that cannot come, reaches a
// limit or is asked to stop. Each call advances the virtual counter by one count;
// runs of plain steps go in short batches, and while the machine only waits (a
// delay, a key) the counter jumps to the next display frame or delay tick, or, when
// they cannot change anything, over all of them at once. With trace, each step is
// printed before it executes and nothing is batched.
RunReport run_host_loop(Machine& m, HeadlessHost& host, const RunControl& control);

} // namespace orv::run

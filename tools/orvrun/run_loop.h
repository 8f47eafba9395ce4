// The runner's side of the host loop: setting up the headless host from the command
// line, and driving the shared OnIdle on the virtual clock.
#pragma once

#include <cstdint>

#include "headless_host.h"
#include "options.h"
#include "vm/machine.h"

namespace orv::run {

enum class RunOutcome {
    Ended,         // the program ended
    StepLimit,     // max_steps steps were taken and it still runs
    WaitingForKey, // it waits for a key and no scripted key can come any more
};

// Applies --ips, --keys, --clock, --choose-file and --root to the host and the
// machine's file state; must run before the program is loaded. On an error prints it
// and returns false.
bool configure_host(Machine& m, HeadlessHost& host, const Options& options);

// Calls OnIdle until the program ends, waits for a key that cannot come, or has taken
// max_steps steps. Each call advances the virtual counter by one count; runs of plain
// steps between display frames go in one batch, and while the machine only waits
// (a delay, a key) the counter jumps to the next display frame or delay tick. With
// trace, each step is printed before it executes and nothing is batched.
RunOutcome run_host_loop(Machine& m, HeadlessHost& host, uint64_t max_steps, bool trace,
                         uint64_t& steps);

} // namespace orv::run

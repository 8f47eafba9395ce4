// --load-state and --save-state: the machine, the virtual counter and the run loop's
// pacing and step count through a save state.
#include "apps/orvrun/state_options.h"

#include <cstdio>
#include <string>
#include <vector>

#include "lib/state/state.h"

namespace orv::run {

std::optional<RunControl::Start> load_state_for_run(Machine& m, HeadlessHost& host,
                                                    const std::string& path) {
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    if (!state::load_state_file(path, m, clock, error, notes)) {
        std::fprintf(stderr, "orvrun: %s\n", error.c_str());
        return std::nullopt;
    }
    for (const std::string& note : notes) std::fprintf(stderr, "orvrun: %s\n", note.c_str());
    // The virtual clock goes on at the rate it ran at: key scripts and --time are in
    // virtual time since the program started, and the pacing's frames and delay ticks
    // are counted in it.
    if (clock.counts_per_second != 0 && clock.counts_per_second != host.counts_per_second()) {
        std::fprintf(stderr,
                     "orvrun: %s: the state was saved at %u instructions per second; the run "
                     "goes on at that rate\n",
                     path.c_str(), clock.counts_per_second);
        host.set_counts_per_second(clock.counts_per_second);
    }
    clock.counts_per_second = host.counts_per_second();
    const uint32_t now = static_cast<uint32_t>(clock.counter);
    // The last refresh came with the last display frame, since_frame counts before.
    host.resume_at(clock.counter, clock.counter - clock.since_frame);
    RunControl::Start start;
    start.pacing = state::pacing_from(clock, now);
    start.steps = clock.steps;
    if (clock.waiting_since != UINT64_MAX) start.waiting_since = clock.waiting_since;
    return start;
}

std::string save_state_for_run(const Machine& m, HeadlessHost& host, const Pacing& pacing,
                               uint64_t steps, std::optional<uint64_t> waiting_since,
                               const std::string& path) {
    state::HostClock clock = state::host_clock(pacing, host.time_stamp(), steps);
    if (waiting_since) clock.waiting_since = *waiting_since;
    std::string error;
    return state::save_state_file(path, m, clock, error) ? std::string() : error;
}

} // namespace orv::run

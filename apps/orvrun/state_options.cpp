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
    // Virtual time goes on at this run's rate (--ips). A state saved at another rate (by
    // the simulator, or a run with another --ips) has its counter and the distances to
    // the last frame and delay tick scaled to it, so that its virtual time is kept.
    const uint32_t rate = host.counts_per_second();
    const uint32_t saved_rate = clock.counts_per_second ? clock.counts_per_second : rate;
    const auto scaled = [&](uint64_t counts) {
        return counts / saved_rate * rate + counts % saved_rate * rate / saved_rate;
    };
    if (saved_rate != rate)
        std::fprintf(stderr,
                     "orvrun: %s: the state was saved at %u counts per second; it goes on at %u, "
                     "its times kept\n",
                     path.c_str(), saved_rate, rate);
    const uint64_t counter = scaled(clock.counter);
    RunControl::Start start;
    start.pacing = state::pacing_from(clock, static_cast<uint32_t>(counter), rate);
    start.steps = clock.steps;
    if (clock.waiting_since != UINT64_MAX) start.waiting_since = scaled(clock.waiting_since);
    // The last key refresh came with the last display frame.
    const uint32_t since_frame = static_cast<uint32_t>(counter) - start.pacing.last_frame_tick;
    host.resume_at(counter, counter - since_frame);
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

// The runner's save states: --load-state puts a state into the machine and the host
// and says where the run loop starts; --save-state writes one when the run has taken
// a number of steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/headless/headless_host.h"
#include "lib/headless/run_loop.h"
#include "vm/host_loop.h"
#include "vm/machine.h"

namespace orv::run {

// Loads the state at path into m (whose program is loaded) and sets the host's counter,
// its rate and its last key refresh as they were at the save. Refusals are printed as
// "orvrun: PATH: MESSAGE" and give nullopt; what could not be restored is printed as
// "orvrun: PATH: NOTE" and the load goes on.
std::optional<RunControl::Start> load_state_for_run(Machine& m, HeadlessHost& host,
                                                    const std::string& path);

// Writes the state of m, the host's counter and the loop's pacing, steps and key wait
// to path. Returns "" on success, else "PATH: REASON".
std::string save_state_for_run(const Machine& m, HeadlessHost& host, const Pacing& pacing,
                               uint64_t steps, std::optional<uint64_t> waiting_since,
                               const std::string& path);

} // namespace orv::run

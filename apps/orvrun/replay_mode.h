// orvrun --replay: a session recorded by the simulator run again without a window, as
// fast as the machine goes. The recorded files are written into --root (or a temporary
// folder, removed afterwards), the program and its state come from the recording, and
// every display frame's screen and the final machine are checked against it. The
// outputs that make sense for a replay work as in a run: --frames, --screenshot-at (a
// display frame is 1/60 s), --gif, --screenshot, --dump-memory, --dump-state, --stats and
// --quiet.
#pragma once

#include <csignal>

#include "apps/orvrun/options.h"
#include "vm/machine.h"

namespace orv::run {

// Replays options.replay; returns 0 when the screens and the final machine match the
// recording, 1 when the replay went another way, the recording cannot be used or an
// output cannot be written, 128 + the signal when one stopped it. The fonts are loaded
// and m.host is unset.
int run_replay(Machine& m, const Options& options, const volatile std::sig_atomic_t* stop_request);

} // namespace orv::run

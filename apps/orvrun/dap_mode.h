// orvrun --dap: the runner as a debug adapter. Standard input and output carry the
// Debug Adapter Protocol; the launch request names the program and its settings, the
// run loop takes requests between its turns and waits for them while the program is
// stopped.
//
// Launch arguments: "program" (the .orv; NAME.dbg beside it gives lines and variables),
// "stopOnEntry", "showScreen" (the text screen as "stdout" output at every stop and at
// the end), and as the options of the same names take them: "keys" (a key script),
// "root", "seed", "time" (seconds of virtual time), "clock", "ips". The other command
// line options (--font, --quiet, --stop-mode) still apply.
#pragma once

#include <csignal>
#include <functional>

#include "apps/orvrun/options.h"
#include "lib/headless/run_loop.h"
#include "vm/machine.h"

namespace orv::run {

// Serves one debug session of the program the client launches; returns the runner's
// exit status (status_of the run's report; 0 when the client left before a launch).
// The fonts are loaded and m.host is unset. Standard output becomes standard error for
// everything but the protocol.
int run_dap(Machine& m, const Options& options, const volatile std::sig_atomic_t* stop_request,
            const std::function<int(const RunReport&)>& status_of);

} // namespace orv::run

// The runner's command-line options that set up the headless host: the virtual
// clock's rate and start, the key script, the file dialog's answer and the root folder.
#pragma once

#include "apps/orvrun/options.h"
#include "lib/headless/headless_host.h"
#include "vm/machine.h"

namespace orv::run {

// Applies --ips, --keys, --clock, --choose-file and --root to the host and the
// machine's file state; must run before the program is loaded. On an error prints it
// and returns false.
bool configure_host(Machine& m, HeadlessHost& host, const Options& options);

} // namespace orv::run

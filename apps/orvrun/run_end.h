// What the runner writes once a program has stopped, the same after a run and after a
// replay (orvrun --replay): the --stats lines, the end of --frames and --gif, the
// outputs by time that were never reached, and --dump-memory, --dump-state and
// --screenshot.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "apps/orvrun/frames.h"
#include "apps/orvrun/gif_output.h"
#include "apps/orvrun/options.h"
#include "lib/headless/run_loop.h"
#include "vm/machine.h"

namespace orv::run {

// An output's path as messages name it: "standard output" for "-".
const char* shown_path(const std::string& path);

// "orvrun: cannot write PATH: REASON" on standard error (PATH as shown_path gives it).
void report_write_failure(const std::string& path, const std::string& reason);

// Writes the end of the outputs in this order: --stats (the steps of the report and
// seconds of wall time), the last error of --frames, the end of --gif at the report's
// counter, then report_unwritten (which says on standard error which outputs by time
// the run never reached, and returns false when there were any), then --dump-memory,
// --dump-state (times in counts_per_second) and --screenshot. Returns false when any of
// them failed or was not written; each failure is said on standard error.
bool write_end_outputs(const Machine& m, const Options& options, const RunReport& report,
                       uint32_t counts_per_second, double seconds,
                       std::optional<FrameWriter>& frames, std::optional<GifOutput>& gif,
                       const std::function<bool()>& report_unwritten);

} // namespace orv::run

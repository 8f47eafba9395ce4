// The runner's output files: where the bytes of a file option go ("-" is standard
// output, which is never truncated or closed), the memory and state dumps, and the
// line on standard error that says how a run ended.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "lib/headless/run_loop.h"
#include "vm/machine.h"

namespace orv::run {

// Lets write fill the file at path and returns "" on success, else the reason (the C
// library's, when it gave one). write returns false on a failure and leaves the
// reason in errno. A regular file (or a new one) is written atomically: the bytes are
// made in memory and replace the file only when complete. "-" is standard output, and
// a pipe, a FIFO, a device or /dev/stdout is opened and written in place.
std::string write_output(const std::string& path, const std::function<bool(std::FILE*)>& write);

// The 65536 bytes of machine memory.
std::string write_memory(const Machine& m, const std::string& path);

// One JSON object: the registers, the run state, how the run ended and when.
std::string write_state(const Machine& m, const RunReport& report, uint32_t counts_per_second,
                        const std::string& path);

// Milliseconds of virtual time in a number of counter counts (rounded down).
uint64_t virtual_ms(uint64_t counts, uint32_t counts_per_second);

// The short name of an outcome in the state dump ("ended", "step_limit", ...).
const char* outcome_name(RunOutcome outcome);

// The line, without "orvrun: " and the newline, that says how the run ended.
std::string end_line(const RunReport& report, uint32_t counts_per_second);

} // namespace orv::run

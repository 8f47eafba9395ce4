// The outputs written at the end of a run or a replay.
#include "apps/orvrun/run_end.h"

#include <cstdio>

#include "apps/orvrun/outputs.h"
#include "apps/orvrun/screenshot.h"

namespace orv::run {

// The returned pointer is path's own buffer, so it stays valid only while the caller's string
// lives and is unchanged.
const char* shown_path(const std::string& path) {
    return path == "-" ? "standard output" : path.c_str();
}

void report_write_failure(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "orvrun: cannot write %s: %s\n", shown_path(path), reason.c_str());
}

bool write_end_outputs(const Machine& m, const Options& options, const RunReport& report,
                       uint32_t counts_per_second, double seconds,
                       std::optional<FrameWriter>& frames, std::optional<GifOutput>& gif,
                       const std::function<bool()>& report_unwritten) {
    bool written = true;
    // The write_* helpers return "" on success, so an empty reason records nothing. A failure only
    // clears written; every later output is still tried.
    const auto write = [&written](const std::string& path, const std::string& failure) {
        if (failure.empty()) return;
        report_write_failure(path, failure);
        written = false;
    };

    if (options.stats) {
        // With zero seconds of wall time the rate is printed as 0 instead of dividing by zero.
        std::fprintf(stderr, "steps: %llu\ntime: %.6f s\nsteps per second: %.0f\n",
                     static_cast<unsigned long long>(report.steps), seconds,
                     seconds > 0 ? double(report.steps) / seconds : 0.0);
    }
    if (frames && !frames->error().empty()) {
        std::fprintf(stderr, "orvrun: --frames: cannot write %s\n", frames->error().c_str());
        written = false;
    }
    if (gif) { // the animation ends at the run's end
        std::string error;
        if (!gif->close(report.counter, error)) {
            std::fprintf(stderr, "orvrun: --gif: cannot write %s: %s\n", options.gif.c_str(),
                         error.c_str());
            written = false;
        }
    }
    // It is called even after earlier failures, so its messages come between the --gif error and
    // the dump outputs.
    if (!report_unwritten()) written = false;
    if (!options.dump_memory.empty())
        write(options.dump_memory, write_memory(m, options.dump_memory));
    if (!options.dump_state.empty())
        write(options.dump_state, write_state(m, report, counts_per_second, options.dump_state));
    if (!options.screenshot.empty())
        write(options.screenshot, write_screenshot(m, options.screenshot, options.scale));
    return written;
}

} // namespace orv::run

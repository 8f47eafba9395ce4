// Command line of the headless runner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/util/numbers.h"

namespace orv::run {

// A screenshot taken when the virtual clock reaches a given time.
struct TimedScreenshot {
    uint64_t ms = 0;
    std::string path; // "-": standard output
};

// A state written when the run has taken a given number of steps.
struct StepState {
    uint64_t step = 0;
    std::string path;
};

struct Options {
    std::string program;
    uint64_t max_steps = UINT64_MAX;
    std::optional<uint64_t> time_limit_us; // --time, in microseconds of virtual time
    std::optional<uint32_t> seed;
    // File outputs; "-" stands for standard output.
    std::string dump_memory;
    std::string dump_state;
    std::string screenshot; // PNG of screen memory written at the end
    std::vector<TimedScreenshot> screenshots_at;
    std::string frames_folder; // a PNG of every changed display frame goes here
    uint64_t frames_every = 1; // only every Nth display frame is looked at
    unsigned scale = 1;        // screenshot pixels per machine pixel, 1-16
    std::string font;          // font data file; empty: mrvsim.dat beside the executable
    std::string root;          // machine files stay below it; empty: "."
    uint32_t instructions_per_second = 1'000'000; // virtual-clock counts per second
    std::string keys;                             // key script, see key_script.h
    std::string clock;                            // "YYYY-MM-DD HH:MM:SS" at virtual time 0
    std::string choose_file;                      // the file dialog's answer; empty: cancel
    bool trace = false;
    bool stats = false;
    bool quiet = false;                 // no end line
    uint32_t warn = 0;                  // classes of likely mistakes reported (warnings.h); 0: none
    bool warnings_as_errors = false;    // a run with a warning ends with its own status
    std::optional<uint64_t> timeout_us; // --timeout, in microseconds of wall-clock time
    uint32_t launcher_port = 0;         // a debugger listening on 127.0.0.1 at this port; 0: none
    int32_t stop_mode = -1;             // which line markers break (see vm/debugger.h)
    // Serve the Debug Adapter Protocol on standard input and output; the program and
    // its settings come with the launch request.
    bool dap = false;
    std::vector<StepState> save_states; // --save-state, in the command's order
    std::string load_state;             // start from this state instead of the beginning
    std::string gif;                    // GIF animation of the display frames
    unsigned gif_scale = 1;             // GIF pixels per machine pixel, 1-4
    std::string replay; // a recorded session; the program and its start come from it
};

enum class ParseOutcome { Run, ExitSuccess, ExitUsage }; // ExitUsage: status 2

// Parses argv into options; prints help, version or the usage error itself.
ParseOutcome parse_options(int argc, char** argv, Options& options);

// Decimal or 0x-hex number; nullopt when the text is not one or exceeds max.
using util::parse_number;

// Seconds as a decimal number ("2", "0.5", "1.25"; at most 6 decimals) in
// microseconds; nullopt when the text is not one or is too large.
std::optional<uint64_t> parse_seconds(const std::string& text);

// "STEP:FILE": a number of steps and a file name (which may hold ':'); nullopt when
// the text is not one.
std::optional<StepState> parse_step_state(const std::string& text);

// "MS:FILE": a virtual time in milliseconds and a file name (which may hold ':');
// nullopt when the text is not one.
std::optional<TimedScreenshot> parse_timed_screenshot(const std::string& text);

} // namespace orv::run

// Parsing the runner's command line with CLI11.
#include "apps/orvrun/options.h"

#include <CLI/CLI.hpp>
#include <cstdint>

#include <cstdio>
#include <cstdlib>

#include "lib/headless/headless_host.h"
#include "lib/headless/key_script.h"
#include "lib/headless/warnings.h"
#include "lib/util/tool_main.h"
#include "vm/memory_map.h"

namespace orv::run {

namespace {

// Help footer shown after the option list. Its exit statuses match the runner's status codes, and
// 130 and 143 are 128 plus the numbers of SIGINT (2) and SIGTERM (15).
constexpr const char* kFooter =
    R"(Times are virtual: the clock advances one count per step, --ips counts a second.
Display frames come every 1/60 s of it; delays and key waits pass on it at once.

Key scripts: items TIME:KEY or TIME:KEY+HOLD (TIME and HOLD in ms, HOLD 1 or more,
default 50), separated by spaces, tabs, newlines or commas. Keys (any letter case):
A-Z, 0-9, F1-F6, Up, Down, Left, Right, PageUp, PageDown, Enter, Esc, Space, Delete,
Shift, Period.

A FILE given as - means standard output.

Exit status: 0 the program ended (EXIT or EndProgram), 1 failure: a load error or an
output file that could not be written, 2 usage error, 3 the step or time limit was
reached while it still runs, 4 it waits for a key and no scripted key is left, 5 it
stopped at a debugger break and no launcher resumed it, 6 the --timeout was reached,
7 a warning was reported with --warnings-as-errors (in place of 0 and 3 to 6); 130 or
143 stopped by SIGINT or SIGTERM (the program's files are closed and the outputs
written first).
Unless --quiet, a last line on standard error says how the run ended.)";

// A CLI11 check built from a test that returns the reason of a refusal, or "".
CLI::Validator check(std::string description, std::function<std::string(const std::string&)> test) {
    // CLI11 accepts a value when the function returns an empty string and shows any other string
    // as the error. The test is copied into the lambda, so it outlives this call.
    return CLI::Validator([test](std::string& value) { return test(value); }, description);
}

// The upper bound is handed to parse_number and the lower bound is checked here. number_check(1,
// 16) refuses both "0" and "17".
CLI::Validator number_check(uint64_t min, uint64_t max) {
    return check("", [min, max](const std::string& text) -> std::string {
        const auto number = parse_number(text, max);
        if (number && *number >= min) return "";
        return "not a number from " + std::to_string(min) + " to " + std::to_string(max) +
               " (decimal or 0x-hex): " + text;
    });
}

} // namespace

// Decimal seconds to microseconds: digits, then optionally a '.' and 1 to 6 more digits. For
// "2.5": whole "2", fraction "5" padded to 500000, result 2,500,000.
std::optional<uint64_t> parse_seconds(const std::string& text) {
    constexpr uint64_t kMaxSeconds = 1'000'000'000;
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Ten whole digits keep the accumulation far below uint64 overflow before the kMaxSeconds
    // check. An empty whole part, as in ".5", is refused, and so is a seventh fraction digit.
    if (whole.empty() || whole.size() > 10 || fraction.size() > 6) return std::nullopt;
    // "3." is refused: a point needs at least one digit after it.
    if (point != std::string::npos && fraction.empty()) return std::nullopt;
    uint64_t seconds = 0, micro = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + static_cast<uint64_t>(c - '0');
    }
    // The fraction is padded on the right with '0' to six digits, so "25" means 250,000 µs.
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = i < fraction.size() ? fraction[i] : '0';
        if (c < '0' || c > '9') return std::nullopt;
        micro = micro * 10 + static_cast<uint64_t>(c - '0');
    }
    // At most 10^9 s, so the product is at most about 10^15 µs and fits in uint64.
    if (seconds > kMaxSeconds) return std::nullopt;
    return seconds * 1'000'000 + micro;
}

// MS:FILE split at the first colon, so the path may contain colons: "1500:a:b.png" gives 1500 ms
// and "a:b.png". An empty MS or FILE is refused.
std::optional<TimedScreenshot> parse_timed_screenshot(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
    const std::string ms = text.substr(0, colon);
    // Plain decimal digits only, which refuses the 0x-hex form that parse_number is described as
    // taking, and any sign.
    for (char c : ms)
        if (c < '0' || c > '9') return std::nullopt;
    const auto value = parse_number(ms, UINT32_MAX);
    if (!value) return std::nullopt;
    return TimedScreenshot{*value, text.substr(colon + 1)};
}

// Same form as the screenshot times, with STEP up to UINT64_MAX.
std::optional<StepState> parse_step_state(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
    const std::string steps = text.substr(0, colon);
    for (char c : steps)
        if (c < '0' || c > '9') return std::nullopt;
    const auto value = parse_number(steps, UINT64_MAX);
    if (!value) return std::nullopt;
    return StepState{*value, text.substr(colon + 1)};
}

// Numeric options are read into strings and validated as text by their checks. Only after parsing
// succeeds, and the program source is known, are they converted into options, so absent ones keep
// the Options defaults.
ParseOutcome parse_options(int argc, char** argv, Options& options) {
    CLI::App app("Runs a Morvane program without a window and reports how it ended.", "orvrun");
    app.set_version_flag("--version", "orvrun 0.1.0");
    app.footer(kFooter);
    // A repeated option keeps its last value, as it always has.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    // Empty strings mean the option was not given; the conversions at the end test for that.
    std::string steps, seed, scale, ips, time, timeout, frames_every;
    std::vector<std::string> screenshots_at;
    // 0 is allowed, giving a limit of zero steps.
    app.add_option("--steps", steps, "execute at most N steps (calls of step), then stop")
        ->type_name("N")
        ->check(number_check(0, UINT64_MAX));
    app.add_option("--time", time,
                   "stop after SECONDS of virtual time (decimals allowed, e.g. 2.5)")
        ->type_name("SECONDS")
        ->check(check("", [](const std::string& text) -> std::string {
            return parse_seconds(text) ? "" : "not a number of seconds (e.g. 2 or 0.25): " + text;
        }));
    // Unlike --time, a zero timeout is refused: "0" and "0.0" both fail the above-0 test.
    app.add_option("--timeout", timeout,
                   "stop after SECONDS of wall-clock time, with status 6 (decimals allowed)")
        ->type_name("SECONDS")
        ->check(check("", [](const std::string& text) -> std::string {
            const auto us = parse_seconds(text);
            return us && *us > 0 ? "" : "not a number of seconds above 0 (e.g. 30): " + text;
        }));
    app.add_option("--seed", seed, "after machine initialisation, set the random seed to exactly N")
        ->type_name("N")
        ->check(number_check(0, UINT32_MAX));
    app.add_option("--dump-memory", options.dump_memory,
                   "at the end, write the " + std::to_string(MEMORY_SIZE) +
                       " bytes of machine memory")
        ->type_name("FILE");
    app.add_option("--dump-state", options.dump_state,
                   "at the end, write one JSON object with the registers, the run state, how "
                   "the run ended and the virtual time")
        ->type_name("FILE");
    app.add_option("--screenshot", options.screenshot,
                   "at the end, write screen memory as a 160 x 80 PNG")
        ->type_name("FILE");
    // TakeAll overrides the TakeLast default so every occurrence is kept. allow_extra_args(false)
    // makes each occurrence take one value, so a following PROGRAM is not swallowed.
    app.add_option("--screenshot-at", screenshots_at,
                   "when the virtual clock reaches MS milliseconds, write screen memory as a PNG "
                   "(repeatable)")
        ->type_name("MS:FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false)
        ->check(check("", [](const std::string& text) -> std::string {
            return parse_timed_screenshot(text) ? "" : "expected MS:FILE, got " + text;
        }));
    app.add_option("--frames", options.frames_folder,
                   "write every display frame whose screen changed as frame-000001.png, ... "
                   "into DIR (created when missing)")
        ->type_name("DIR");
    // Stored as a 64-bit count; 0 is refused here, and FrameWriter also maps 0 to 1.
    app.add_option("--frames-every", frames_every,
                   "with --frames, look only at every Nth display frame (default 1)")
        ->type_name("N")
        ->check(number_check(1, UINT32_MAX));
    app.add_option("--scale", scale, "enlarge screenshots and frames N times (1-16, default 1)")
        ->type_name("N")
        ->check(number_check(1, 16));
    app.add_option("--font", options.font,
                   "font data file (default: mrvsim.dat beside orvrun, else in ../share/pelliard/)")
        ->type_name("FILE");
    app.add_option("--root", options.root,
                   "the folder machine files are confined to (default: the current one)")
        ->type_name("DIR");
    app.add_option("--ips", ips, "steps per second of virtual time (default 1000000)")
        ->type_name("N")
        ->check(number_check(1, UINT32_MAX));
    app.add_option("--keys", options.keys,
                   "host key presses by virtual time in ms, e.g. \"500:Down 1200:Enter+100\"")
        ->type_name("SCRIPT")
        ->check(check("", [](const std::string& text) {
            std::string error;
            return parse_key_script(text, error) ? std::string() : error;
        }));
    app.add_option("--clock", options.clock,
                   "the simulator's clock at the start, \"YYYY-MM-DD HH:MM:SS\" (default: the "
                   "present local time)")
        ->type_name("TIME")
        ->check(check("", [](const std::string& text) -> std::string {
            return parse_clock(text) ? "" : "not a date and time \"YYYY-MM-DD HH:MM:SS\": " + text;
        }));
    app.add_option("--choose-file", options.choose_file,
                   "the file the file dialog answers with (default: it is cancelled)")
        ->type_name("FILE");
    app.add_flag("--trace", options.trace,
                 "print each executed instruction (offset, mnemonic, operands) to stderr");
    app.add_flag("--stats", options.stats,
                 "print the number of steps, the wall time and steps per second to stderr");
    app.add_flag("--quiet", options.quiet, "no last line saying how the run ended");
    std::vector<std::string> warn;
    // CLI11's {all} gives a bare --warn the value "all", while --warn=stack,arith passes its list.
    // Each occurrence is kept and the classes are ORed after parsing.
    app.add_flag("--warn{all}", warn,
                 "report, once per instruction, likely mistakes of the classes given (default "
                 "all): stack (underflow, overflow), arith (division by zero), files (a "
                 "refused open and why, a failed write), strings (a scan stopped at 65,536 "
                 "bytes), code (an unassigned code executed, execution leaving the code)")
        ->option_text("[=CLASS,...]")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--warnings-as-errors", options.warnings_as_errors,
                 "end with status 7 when a warning was reported (implies --warn)");
    // Held as text and converted only when given; an absent --launcher leaves the port at its
    // default.
    std::string launcher, stop_mode;
    app.add_option("--launcher", launcher,
                   "report to a debugger listening on 127.0.0.1 at PORT and let it resume "
                   "breaks")
        ->type_name("PORT")
        ->check(number_check(1, 65535));
    // Any whole number in the int32 range passes; values other than -2, -1 and 0 name a line.
    app.add_option("--stop-mode", stop_mode,
                   "which line markers break: -1 none (default), -2 every one, 0 the next "
                   "of the function last stopped in, N the line N")
        ->type_name("N")
        ->check(check("", [](const std::string& text) -> std::string {
            // stoll throws on text without digits or beyond long long, and the catch turns that
            // into the refusal below. used must reach the end, so "3x" (used 1) is refused too.
            try {
                std::size_t used = 0;
                const long long value = std::stoll(text, &used, 10);
                if (used == text.size() && value >= INT32_MIN && value <= INT32_MAX) return "";
            } catch (...) {
            }
            return "not a stop mode (a whole number): " + text;
        }));
    app.add_flag("--dap", options.dap,
                 "serve the Debug Adapter Protocol on standard input and output: an editor "
                 "launches the program (with its keys, root, seed and time) and debugs it; "
                 "messages go to standard error");
    std::vector<std::string> save_states;
    std::string gif_scale;
    app.add_option("--save-state", save_states,
                   "when the run has taken STEP steps, write the machine's state to FILE and go "
                   "on (repeatable)")
        ->type_name("STEP:FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false)
        ->check(check("", [](const std::string& text) -> std::string {
            return parse_step_state(text) ? "" : "expected STEP:FILE, got " + text;
        }));
    app.add_option("--load-state", options.load_state,
                   "start from a state written by --save-state or the simulator instead of the "
                   "beginning")
        ->type_name("FILE");
    app.add_option("--gif", options.gif,
                   "write the display frames whose screen changed as a GIF animation")
        ->type_name("FILE");
    app.add_option("--gif-scale", gif_scale, "with --gif, N GIF pixels per machine pixel (1-4)")
        ->type_name("N")
        ->check(number_check(1, 4));
    app.add_option("--replay", options.replay,
                   "replay a session recorded by the simulator (the program comes with it)")
        ->type_name("FILE");
    app.add_option("PROGRAM", options.program,
                   "the .orv program to run (not with --dap or --replay)");

    // A returned status means no run: success becomes ExitSuccess, any other status ExitUsage.
    if (const auto status = util::parse_command_line(app, argc, argv))
        return *status == util::STATUS_SUCCESS ? ParseOutcome::ExitSuccess
                                               : ParseOutcome::ExitUsage;
    // Exactly one program source: PROGRAM, --dap or --replay. For --dap with PROGRAM,
    // program_elsewhere is true and program.empty() false, so the test fails; with neither a mode
    // nor PROGRAM it fails the other way.
    const bool program_elsewhere = options.dap || !options.replay.empty();
    if (program_elsewhere != options.program.empty() || (options.dap && !options.replay.empty())) {
        // The checks run in order, so using --dap and --replay together is reported first even
        // when PROGRAM is also given.
        std::fprintf(stderr, "orvrun: %s\n",
                     options.dap && !options.replay.empty()
                         ? "--dap and --replay cannot go together"
                     : options.dap ? "--dap takes the program from the launch request, not the "
                                     "command line"
                     : !options.replay.empty() ? "--replay takes the program from the recording"
                                               : "PROGRAM is required");
        return ParseOutcome::ExitUsage;
    }
    // The checks above have accepted every value, so the conversions succeed.
    if (!steps.empty()) options.max_steps = *parse_number(steps, UINT64_MAX);
    // parse_seconds runs again on text its check accepted, so the optional is always set here.
    if (!time.empty()) options.time_limit_us = parse_seconds(time);
    if (!timeout.empty()) options.timeout_us = parse_seconds(timeout);
    // Class names are only checked here, not by a validator. An unknown one ends parsing with a
    // usage error after the other options were already converted.
    for (const std::string& list : warn) {
        std::string unknown;
        const std::optional<uint32_t> classes = parse_warning_classes(list, unknown);
        if (!classes) {
            std::fprintf(stderr, "orvrun: --warn: unknown class \"%s\"; the classes are %s, all\n",
                         unknown.c_str(), warning_class_names().c_str());
            return ParseOutcome::ExitUsage;
        }
        options.warn |= *classes;
    }
    // --warnings-as-errors without any --warn turns on every class, so it has warnings to count.
    if (options.warnings_as_errors && options.warn == 0) options.warn = WARN_ALL;
    if (!seed.empty()) options.seed = static_cast<uint32_t>(*parse_number(seed, UINT32_MAX));
    // The bound 16 matches the check's maximum, so the dereference cannot fail.
    if (!scale.empty()) options.scale = static_cast<unsigned>(*parse_number(scale, 16));
    if (!ips.empty())
        options.instructions_per_second = static_cast<uint32_t>(*parse_number(ips, UINT32_MAX));
    if (!frames_every.empty()) options.frames_every = *parse_number(frames_every, UINT32_MAX);
    for (const std::string& text : screenshots_at)
        options.screenshots_at.push_back(*parse_timed_screenshot(text));
    // The check limited the port to 1..65535, so the narrowing cast keeps its value.
    if (!launcher.empty())
        options.launcher_port = static_cast<uint32_t>(*parse_number(launcher, 65535));
    for (const std::string& text : save_states)
        options.save_states.push_back(*parse_step_state(text));
    if (!gif_scale.empty()) options.gif_scale = static_cast<unsigned>(*parse_number(gif_scale, 4));
    // stoll cannot throw here: the stop-mode check accepted this exact text within the int32
    // range.
    if (!stop_mode.empty()) options.stop_mode = static_cast<int32_t>(std::stoll(stop_mode));
    return ParseOutcome::Run;
}

} // namespace orv::run

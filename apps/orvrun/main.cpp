// orvrun: runs a Morvane program without a window and reports how it ended.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "apps/orvrun/dap_mode.h"
#include "apps/orvrun/frames.h"
#include "apps/orvrun/gif_output.h"
#include "apps/orvrun/host_options.h"
#include "apps/orvrun/options.h"
#include "apps/orvrun/outputs.h"
#include "apps/orvrun/replay_mode.h"
#include "apps/orvrun/run_end.h"
#include "apps/orvrun/screenshot.h"
#include "apps/orvrun/state_options.h"
#include "lib/headless/headless_host.h"
#include "lib/headless/run_loop.h"
#include "lib/headless/warnings.h"
#include "lib/link/launcher_link.h"
#include "lib/util/installed_file.h"
#include "lib/util/tool_main.h"
#include "syslib/file_faults.h"
#include "syslib/fonts.h"
#include "vm/loader.h"
#include "vm/step.h"

namespace {

using namespace orv;

// The shared statuses (0 success: the program ended, 1 failure, 2 usage error) and
// the runner's own, which say how the program stopped.
enum ExitStatus {
    kEnded = util::STATUS_SUCCESS,
    kFailure = util::STATUS_FAILURE,
    kUsage = util::STATUS_USAGE,
    kLimit = 3,
    kWaitingForKey = 4,
    kDebuggerBreak = 5,
    kTimeout = 6,
    kWarned = 7 // --warnings-as-errors and a warning: in place of 0 and 3 to 6
};

// The signal that asked the runner to stop, or 0; the run loop looks at it between
// batches, and the launcher link while it waits for the launcher.
volatile std::sig_atomic_t stop_request = 0;

void request_stop(int signal) { stop_request = signal; }

// SIGINT and SIGTERM ask for a clean stop; a second one of them ends the process at
// once (the handler resets itself). Without SA_RESTART a signal also ends a wait of the
// launcher link at once.
void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = &request_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int status_of(const run::RunReport& report) {
    switch (report.outcome) {
    case run::RunOutcome::Ended: return kEnded;
    case run::RunOutcome::StepLimit:
    case run::RunOutcome::TimeLimit: return kLimit;
    case run::RunOutcome::WaitingForKey: return kWaitingForKey;
    case run::RunOutcome::DebuggerBreak: return kDebuggerBreak;
    case run::RunOutcome::Interrupted: return 128 + report.signal;
    case run::RunOutcome::Timeout: return kTimeout;
    }
    return kEnded;
}

// The counter value at a virtual time in microseconds (rounded down).
uint64_t counts_at_us(uint64_t us, uint32_t counts_per_second) {
    return us / 1'000'000 * counts_per_second + us % 1'000'000 * counts_per_second / 1'000'000;
}

int run_program(int argc, char** argv) {
    install_stop_handlers();
    run::Options options;
    switch (run::parse_options(argc, argv, options)) {
    case run::ParseOutcome::Run: break;
    case run::ParseOutcome::ExitSuccess: return kEnded;
    case run::ParseOutcome::ExitUsage: return kUsage;
    }

    Machine& m = the_machine();
    // The font tables, read once: --font, else mrvsim.dat beside the executable, else
    // the installed data folder (<prefix>/share/pelliard/ for <prefix>/bin/orvrun).
    static FontTables fonts;
    const auto load_fonts = [&] {
        const std::string font_path =
            options.font.empty() ? util::installed_file("mrvsim.dat") : options.font;
        if (load_font_file(fonts, font_path)) {
            m.fonts = &fonts;
            return true;
        }
        std::fprintf(stderr, "orvrun: cannot open the font file %s\n", font_path.c_str());
        return false;
    };
    if (options.dap)
        return load_fonts() ? run::run_dap(m, options, &stop_request, status_of) : kFailure;
    if (!options.replay.empty())
        return load_fonts() ? run::run_replay(m, options, &stop_request) : kFailure;

    run::HeadlessHost host;
    m.host = &host;
    // It refuses only option values (a key script, a clock, a root folder).
    if (!run::configure_host(m, host, options)) return kUsage;

    if (!load_fonts()) return kFailure;

    const LoadResult loaded = load_program(m, options.program);
    if (loaded != LoadResult::Loaded) {
        const bool cannot_open = loaded == LoadResult::CannotOpen;
        std::fprintf(stderr, "orvrun: %s: %s\n", options.program.c_str(),
                     cannot_open ? "cannot open the file" : "not a valid Morvane program");
        return kFailure;
    }
    if (options.seed) m.clock.random_seed = *options.seed;

    // The launcher: told of the start, of every break (with the data area) and of the
    // end; its resume records set the stop mode and let the machine go on. A launcher
    // that put its key in the environment hears it first. Once a signal asks the runner
    // to stop, records go out without waiting for their acknowledgements.
    m.stop_mode = options.stop_mode;
    // A save state replaces the machine's start (its random seed and stop mode too) and
    // the run goes on from its counter and step count.
    std::optional<run::RunControl::Start> start;
    if (!options.load_state.empty()) {
        start = run::load_state_for_run(m, host, options.load_state);
        if (!start) return kFailure;
    }
    link::LauncherLink launcher;
    launcher.stop_requested = [] { return stop_request != 0; };
    const uint32_t identifier = static_cast<uint32_t>(::getpid());
    if (launcher.connect(options.launcher_port, link::key_from_environment())) {
        launcher.on_resume = [&m](int32_t stop_mode) {
            m.stop_mode = stop_mode;
            m.paused = false;
        };
        launcher.send(link::MSG_STARTED, identifier, 0);
        host.set_break_reporter([&launcher, identifier](Machine& machine, uint32_t line) {
            launcher.report_break(identifier, machine, line);
        });
    } else if (options.launcher_port != 0) {
        std::fprintf(stderr, "orvrun: no launcher listens on port %u; running without one\n",
                     options.launcher_port);
    }

    const uint32_t rate = host.counts_per_second();
    bool output_failed = false;
    const auto report_failure = [&output_failed](const std::string& path,
                                                 const std::string& reason) {
        run::report_write_failure(path, reason);
        output_failed = true;
    };

    std::optional<run::FrameWriter> frames;
    if (!options.frames_folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.frames_folder, error);
        if (!std::filesystem::is_directory(options.frames_folder)) {
            std::fprintf(stderr, "orvrun: --frames: cannot make the folder %s: %s\n",
                         options.frames_folder.c_str(),
                         error ? error.message().c_str() : "not a folder");
            return kFailure;
        }
        frames.emplace(options.frames_folder, options.frames_every, options.scale);
        host.set_frame_sink([&frames](const Machine& machine) { frames->frame(machine); });
    }

    run::RunControl control;
    control.start = start;
    control.max_steps = options.max_steps;
    if (options.time_limit_us) control.max_counts = counts_at_us(*options.time_limit_us, rate);
    control.trace = options.trace;
    control.frames_wanted = frames.has_value();
    // --gif: the animation gets every display frame. The host has one frame sink: it feeds
    // --frames as well.
    std::optional<run::GifOutput> gif;
    if (!options.gif.empty()) {
        gif.emplace();
        std::string error;
        if (!gif->open(options.gif, options.gif_scale, rate, m, host.time_stamp(), error)) {
            std::fprintf(stderr, "orvrun: --gif: cannot write %s: %s\n", options.gif.c_str(),
                         error.c_str());
            return kFailure;
        }
        host.set_frame_sink([&frames, &gif, &host](const Machine& machine) {
            if (frames) frames->frame(machine);
            gif->frame(machine, host.time_stamp());
        });
        control.frames_wanted = true;
    }
    control.stop_request = &stop_request;
    if (options.timeout_us) control.wall_limit = std::chrono::microseconds(*options.timeout_us);
    std::optional<run::WarningMonitor> warnings;
    if (options.warn) {
        warnings.emplace(stderr, options.warn);
        control.warnings = &*warnings;
    }
    // Writes of the program's files that failed: the program is told by the results;
    // the user hears of every one found at a close, and with --warn of the others too.
    const FileFaultListener previous_listener =
        set_file_fault_listener([&warnings](const Machine&, const FileFault& fault) {
            if (fault.at_close)
                std::fprintf(stderr, "orvrun: %s\n", describe_file_fault(fault).c_str());
            else if (warnings)
                warnings->file_fault(fault);
        });
    struct ListenerReset {
        const FileFaultListener& previous;
        ~ListenerReset() { set_file_fault_listener(previous); }
    } listener_reset{previous_listener};
    // A resume that has arrived is taken at once; a signal ends the wait.
    control.await_resume = [&] {
        while (m.paused && launcher.connected() && stop_request == 0)
            launcher.wait(std::chrono::milliseconds(100));
        return !m.paused;
    };
    // Screenshots by time, in time order (stable: equal times keep the command's order).
    std::vector<run::TimedScreenshot> shots = options.screenshots_at;
    std::stable_sort(shots.begin(), shots.end(),
                     [](const auto& a, const auto& b) { return a.ms < b.ms; });
    std::vector<bool> shot_taken(shots.size(), false);
    for (const run::TimedScreenshot& shot : shots)
        control.checkpoints.push_back(counts_at_us(shot.ms * 1000, rate));
    // A time before the loaded state's cannot be shown any more.
    const uint64_t start_counter = host.time_stamp();
    control.checkpoint = [&](std::size_t i) {
        if (control.checkpoints[i] < start_counter) return;
        shot_taken[i] = true;
        const std::string failure = run::write_screenshot(m, shots[i].path, options.scale);
        if (!failure.empty()) report_failure(shots[i].path, failure);
    };

    // States by step count, in step order (stable, like the screenshots).
    std::vector<run::StepState> saves = options.save_states;
    std::stable_sort(saves.begin(), saves.end(),
                     [](const auto& a, const auto& b) { return a.step < b.step; });
    std::vector<bool> save_taken(saves.size(), false);
    for (const run::StepState& save : saves) control.step_marks.push_back(save.step);
    control.step_mark = [&](std::size_t i, const Pacing& pacing,
                            std::optional<uint64_t> waiting_since) {
        save_taken[i] = true;
        const std::string failure =
            run::save_state_for_run(m, host, pacing, saves[i].step, waiting_since, saves[i].path);
        if (!failure.empty()) {
            std::fprintf(stderr, "orvrun: cannot write %s\n", failure.c_str());
            output_failed = true;
        }
    };

    const auto started = std::chrono::steady_clock::now();
    const run::RunReport report = run::run_host_loop(m, host, control);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A stopped program's files are closed, so that what it wrote is kept.
    if (report.outcome == run::RunOutcome::Interrupted && m.running) end_program(m);

    // The outputs by time the run never reached: before a loaded state's start, or after
    // its stop.
    const auto report_unwritten = [&] {
        bool all_written = true;
        for (std::size_t i = 0; i < shots.size(); ++i) {
            if (shot_taken[i]) continue;
            all_written = false;
            if (control.checkpoints[i] < start_counter) {
                std::fprintf(stderr,
                             "orvrun: %s not written: the run began at %llu ms from a state, after "
                             "%llu ms\n",
                             run::shown_path(shots[i].path),
                             static_cast<unsigned long long>(run::virtual_ms(start_counter, rate)),
                             static_cast<unsigned long long>(shots[i].ms));
                continue;
            }
            std::fprintf(stderr,
                         "orvrun: %s not written: the run stopped at %llu ms, before %llu ms\n",
                         run::shown_path(shots[i].path),
                         static_cast<unsigned long long>(run::virtual_ms(report.counter, rate)),
                         static_cast<unsigned long long>(shots[i].ms));
        }
        for (std::size_t i = 0; i < saves.size(); ++i) {
            if (save_taken[i]) continue;
            all_written = false;
            const bool before = start && saves[i].step < start->steps;
            std::fprintf(stderr, "orvrun: %s not written: the run %s at step %llu, %s step %llu\n",
                         saves[i].path.c_str(), before ? "began" : "stopped",
                         static_cast<unsigned long long>(before ? start->steps : report.steps),
                         before ? "after" : "before",
                         static_cast<unsigned long long>(saves[i].step));
        }
        return all_written;
    };
    if (!run::write_end_outputs(m, options, report, rate, seconds, frames, gif, report_unwritten))
        output_failed = true;
    if (!options.quiet) std::fprintf(stderr, "orvrun: %s\n", run::end_line(report, rate).c_str());
    launcher.send(link::MSG_ENDED, 0, 0); // after a signal: without waiting for its answer
    // A stop by a signal keeps its status; otherwise an output that could not be
    // written is a failure, whatever the program did.
    if (report.outcome != run::RunOutcome::Interrupted && output_failed) return kFailure;
    if (options.warnings_as_errors && warnings && warnings->count() != 0 &&
        report.outcome != run::RunOutcome::Interrupted) {
        if (!options.quiet)
            std::fprintf(stderr, "orvrun: %u warning%s with --warnings-as-errors\n",
                         warnings->count(), warnings->count() == 1 ? "" : "s");
        return kWarned;
    }
    return status_of(report);
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("orvrun", [&] { return run_program(argc, argv); });
}

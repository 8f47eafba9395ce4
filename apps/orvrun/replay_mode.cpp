// orvrun --replay: the player on the runner's machine, its frames passed to the runner's
// frame outputs.
#include "apps/orvrun/replay_mode.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/orvrun/frames.h"
#include "apps/orvrun/gif_output.h"
#include "apps/orvrun/outputs.h"
#include "apps/orvrun/run_end.h"
#include "apps/orvrun/screenshot.h"
#include "lib/headless/headless_host.h"
#include "lib/replay/player.h"
#include "lib/replay/recording_file.h"
#include "vm/step.h"

namespace orv::run {

namespace {

namespace fs = std::filesystem;

// The counter rate the state dump reports times in; a display frame is 1/60 s of it.
constexpr uint32_t kCountsPerSecond = 1'000'000;

// A display frame is 1/60 s. For example, 90 frames give 90 * 1,000,000 / 60 = 1,500,000 counts,
// which is 1500 ms.
uint64_t counts_of_frames(uint64_t frames) { return frames * kCountsPerSecond / 60; }

// A temporary folder removed with the object.
class TemporaryRoot {
public:
    TemporaryRoot() {
        // mkdtemp replaces the XXXXXX in place; on failure path_ stays empty, which the caller
        // checks.
        std::string pattern = (fs::temp_directory_path() / "orvrun-replay-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TemporaryRoot() {
        // The error_code overload keeps removal failures from throwing out of the destructor.
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TemporaryRoot(const TemporaryRoot&) = delete;
    TemporaryRoot& operator=(const TemporaryRoot&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

// Returns 1 when the recording cannot be read or loaded, a folder or the GIF cannot be made, the
// replay diverges, or an output fails; returns 128 plus the signal when stopped; otherwise returns
// 0.
int run_replay(Machine& m, const Options& options, const volatile std::sig_atomic_t* stop_request) {
    std::string error;
    std::optional<replay::Recording> recording = replay::read_recording(options.replay, error);
    if (!recording) {
        std::fprintf(stderr, "orvrun: %s: %s\n", options.replay.c_str(), error.c_str());
        return 1;
    }

    // The temporary folder lives until this function returns, so the files the replayed program
    // makes are removed afterwards.
    std::optional<TemporaryRoot> temporary;
    std::string root = options.root;
    if (root.empty()) {
        temporary.emplace();
        root = temporary->path();
        if (root.empty()) {
            std::fprintf(stderr, "orvrun: cannot make a temporary folder for the replay\n");
            return 1;
        }
    } else {
        std::error_code made;
        // The error code matters only if the result is not a folder; a folder that already exists
        // is accepted.
        fs::create_directories(root, made);
        if (!fs::is_directory(root)) {
            std::fprintf(stderr, "orvrun: --root: cannot make the folder %s: %s\n", root.c_str(),
                         made ? made.message().c_str() : "not a folder");
            return 1;
        }
    }

    bool output_failed = false;
    // A failed output does not stop the replay; it only turns a normal exit status into 1 at the
    // end.
    const auto report_failure = [&output_failed](const std::string& path,
                                                 const std::string& reason) {
        report_write_failure(path, reason);
        output_failed = true;
    };

    // The frames go to --frames; the screenshots by time are taken at the first frame at
    // or after their time.
    HeadlessHost host(kCountsPerSecond);
    std::optional<FrameWriter> frames;
    if (!options.frames_folder.empty()) {
        std::error_code made;
        fs::create_directories(options.frames_folder, made);
        if (!fs::is_directory(options.frames_folder)) {
            std::fprintf(stderr, "orvrun: --frames: cannot make the folder %s: %s\n",
                         options.frames_folder.c_str(),
                         made ? made.message().c_str() : "not a folder");
            return 1;
        }
        frames.emplace(options.frames_folder, options.frames_every, options.scale);
    }
    std::vector<TimedScreenshot> shots = options.screenshots_at;
    // Sorting a copy by time lets shots_taken serve as the index of the next pending screenshot.
    // The sort is stable, so shots with equal times keep the command's order.
    std::stable_sort(shots.begin(), shots.end(),
                     [](const auto& a, const auto& b) { return a.ms < b.ms; });
    std::size_t shots_taken = 0;
    uint64_t frame_count = 0;
    std::optional<GifOutput> gif;
    host.set_frame_sink([&](const Machine& machine) {
        // Frames are counted from 1, so the first frame is at 16 ms. A screenshot asked for at 20
        // ms is taken at frame 2, which is 33 ms, and every shot whose time has passed is written
        // in that same frame.
        ++frame_count;
        if (frames) frames->frame(machine);
        // gif is emplaced only after the player has loaded, so the check is needed for any frame
        // before then.
        if (gif) gif->frame(machine, counts_of_frames(frame_count));
        const uint64_t ms = virtual_ms(counts_of_frames(frame_count), kCountsPerSecond);
        for (; shots_taken < shots.size() && shots[shots_taken].ms <= ms; ++shots_taken) {
            const std::string failure =
                write_screenshot(machine, shots[shots_taken].path, options.scale);
            if (!failure.empty()) report_failure(shots[shots_taken].path, failure);
        }
    });

    replay::Player player(&host);
    // The recording is moved into the player.
    if (!player.load(m, std::move(*recording), root, error)) {
        std::fprintf(stderr, "orvrun: %s: %s\n", options.replay.c_str(), error.c_str());
        return 1;
    }

    // --gif: the animation starts with the screen of the recording's start.
    if (!options.gif.empty()) {
        gif.emplace();
        // The animation's first image is the machine as load left it, at time 0.
        if (!gif->open(options.gif, options.gif_scale, kCountsPerSecond, m, 0, error)) {
            std::fprintf(stderr, "orvrun: --gif: cannot write %s: %s\n", options.gif.c_str(),
                         error.c_str());
            return 1;
        }
    }

    const auto started = std::chrono::steady_clock::now();
    replay::ReplayStatus status;
    bool interrupted = false;
    // The stop request is checked only between frames, so a stop takes effect at a frame boundary.
    while ((status = player.run_to_next_frame()) == replay::ReplayStatus::Running) {
        if (stop_request && *stop_request != 0) {
            interrupted = true;
            break;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A stopped replay's files are closed, so that what it wrote is kept.
    if (interrupted && m.running) end_program(m);

    RunReport report;
    report.outcome = interrupted ? RunOutcome::Interrupted
                     : m.running ? RunOutcome::TimeLimit
                                 : RunOutcome::Ended;
    report.signal = interrupted ? *stop_request : 0;
    report.steps = player.steps();
    // Virtual time in the report comes from the frame count alone, frames / 60 seconds.
    report.counter = counts_of_frames(player.frames());

    // Reports each screenshot whose time the recording never reached, and returns true only when
    // all were taken.
    const auto report_unwritten = [&] {
        for (std::size_t i = shots_taken; i < shots.size(); ++i) {
            std::fprintf(
                stderr, "orvrun: %s not written: the recording ends at %llu ms, before %llu ms\n",
                shown_path(shots[i].path),
                static_cast<unsigned long long>(virtual_ms(report.counter, kCountsPerSecond)),
                static_cast<unsigned long long>(shots[i].ms));
        }
        return shots_taken == shots.size();
    };
    if (!write_end_outputs(m, options, report, kCountsPerSecond, seconds, frames, gif,
                           report_unwritten))
        output_failed = true;
    // host is a local destroyed on return, so the machine's pointer to it is cleared.
    m.host = nullptr;

    if (interrupted) {
        if (!options.quiet)
            std::fprintf(stderr,
                         "orvrun: the replay was stopped after %llu steps and %llu frames\n",
                         static_cast<unsigned long long>(player.steps()),
                         static_cast<unsigned long long>(player.frames()));
        // For example, SIGINT (2) gives status 130.
        return 128 + report.signal;
    }
    // Divergence is checked only after interruption, and it returns 1 whether or not the outputs
    // succeeded.
    if (status == replay::ReplayStatus::Diverged) {
        std::fprintf(stderr, "orvrun: %s: %s\n", options.replay.c_str(), player.message().c_str());
        return 1;
    }
    if (!options.quiet)
        std::fprintf(stderr,
                     "orvrun: replayed %llu steps and %llu frames; the screens and the final "
                     "machine match the recording\n",
                     static_cast<unsigned long long>(player.steps()),
                     static_cast<unsigned long long>(player.frames()));
    return output_failed ? 1 : 0;
}

} // namespace orv::run

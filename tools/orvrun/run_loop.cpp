// Driving the shared host loop on the runner's virtual clock.
#include "run_loop.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "trace.h"
#include "vm/host_loop.h"
#include "vm/key_map.h"

namespace orv::run {

namespace {

// The absolute, symlink-free form of an existing folder, ending with '/'.
std::optional<std::string> root_folder_from(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path path =
        std::filesystem::canonical(folder.empty() ? "." : folder, error);
    if (error || !std::filesystem::is_directory(path, error)) return std::nullopt;
    std::string text = path.string();
    if (text.back() != '/') text += '/';
    return text;
}

bool all_clear(const std::array<uint8_t, 256>& keys) {
    return std::all_of(keys.begin(), keys.end(), [](uint8_t entry) { return entry == 0; });
}

} // namespace

bool configure_host(Machine& m, HeadlessHost& host, const Options& options) {
    host.set_counts_per_second(options.instructions_per_second);
    if (!options.keys.empty()) {
        std::string error;
        auto keys = parse_key_script(options.keys, error);
        if (!keys) {
            std::fprintf(stderr, "orvrun: --keys: %s\n", error.c_str());
            return false;
        }
        host.set_key_script(std::move(*keys));
    }
    if (!options.clock.empty()) {
        const std::optional<LocalTime> start = parse_clock(options.clock);
        if (!start) {
            std::fprintf(stderr,
                         "orvrun: --clock: not a date and time \"YYYY-MM-DD HH:MM:SS\": %s\n",
                         options.clock.c_str());
            return false;
        }
        host.set_clock_start(*start);
    }
    if (!options.choose_file.empty()) {
        std::error_code error;
        host.set_chosen_file(std::filesystem::absolute(options.choose_file, error).string());
    }
    const std::optional<std::string> root = root_folder_from(options.root);
    if (!root) {
        std::fprintf(stderr, "orvrun: --root: not a folder: %s\n", options.root.c_str());
        return false;
    }
    m.files.root_folder = *root;
    m.files.current_folder = *root;
    return true;
}

RunOutcome run_host_loop(Machine& m, HeadlessHost& host, uint64_t max_steps, bool trace,
                         uint64_t& steps) {
    Pacing pacing = pacing_for_rate(host.counts_per_second());
    for (;;) {
        if (!m.running) return RunOutcome::Ended; // OnIdle has closed it
        // A debugger break waits for a launcher; the runner has none, so it goes on.
        m.paused = false;
        const uint32_t now = static_cast<uint32_t>(host.time_stamp());
        if (m.delay_count != 0) {
            // Nothing happens before the next delay tick or display frame.
            host.advance(
                std::min(cycles_until_delay_tick(pacing, now), cycles_until_frame(pacing, now)));
        } else if (m.waiting_for_key && !(m.pending_key & KEY_NEW)) {
            if (host.key_input_exhausted()) return RunOutcome::WaitingForKey;
            if (steps >= max_steps) return RunOutcome::StepLimit;
            // Only a display frame can bring the key.
            host.advance(cycles_until_frame(pacing, now));
        } else {
            if (steps >= max_steps) return RunOutcome::StepLimit;
            if (!trace) {
                // With every key released now and at the last refresh, display frames
                // change nothing until a scripted key is held again: the runner draws
                // nothing, so the batch may run through them.
                const bool keys_clear =
                    all_clear(m.host_key_state) && all_clear(m.previous_host_key_state);
                const uint64_t quiet = keys_clear ? host.counts_until_key_held() : 0;
                const uint32_t frame_before = pacing.last_frame_tick;
                const uint64_t done = run_idle_steps(m, pacing, now, max_steps - steps, quiet);
                if (pacing.last_frame_tick != frame_before)
                    host.note_refresh(host.time_stamp() +
                                      static_cast<uint32_t>(pacing.last_frame_tick - now));
                steps += done;
                host.advance(done);
                if (done != 0) continue;
            }
        }
        if (trace && m.delay_count == 0) trace_instruction(m, stderr);
        if (OnIdle(m, pacing)) ++steps;
        host.advance(1);
    }
}

} // namespace orv::run

// orvrun: runs a Morvane program without a window and reports how it ended.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "headless_host.h"
#include "options.h"
#include "run_loop.h"
#include "screenshot.h"
#include "syslib/fonts.h"
#include "trace.h"
#include "vm/loader.h"
#include "vm/step.h"

namespace {

using namespace orv;

// The values match the exit statuses in the usage text: 0, 3 and 4 report how the run ended, and
// every option, load or output failure returns kUsage (1).
enum ExitStatus { kEnded = 0, kUsage = 1, kStepLimit = 3, kWaitingForKey = 4 };

// Writes the machine memory byte for byte in binary mode. Success needs both a full-length write
// and a successful close, because fclose flushes buffered data and can fail there; the file is
// closed even when the write fell short.
bool write_memory(const Machine& m, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(m.memory.data(), 1, m.memory.size(), file) == m.memory.size();
    return std::fclose(file) == 0 && ok;
}

// The step count is cast to unsigned long long to match %llu on any platform, and the two flags
// print as the JSON literals true and false, so the single line parses as one JSON object.
bool write_state(const Machine& m, uint64_t steps, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    std::fprintf(file,
                 "{\"pc\": %u, \"a\": %u, \"b\": %u, \"stack_index\": %u, \"frame_base\": %u, "
                 "\"frame_top\": %u, \"condition\": %u, \"string_pointer\": %u, "
                 "\"string_key\": %u, \"pending_key\": %u, \"delay_count\": %u, "
                 "\"steps\": %llu, \"running\": %s, \"waiting_for_key\": %s}\n",
                 m.pc, m.a, m.b, m.stack_index, m.frame_base, m.frame_top, m.condition,
                 m.string_pointer, m.string_key, m.pending_key, m.delay_count,
                 static_cast<unsigned long long>(steps), m.running ? "true" : "false",
                 m.waiting_for_key ? "true" : "false");
    return std::fclose(file) == 0;
}

// Runs the loaded program on the shared host loop until it ends, waits for a key
// that will not come, or reaches the step limit.
ExitStatus run_program(Machine& m, run::HeadlessHost& host, const run::Options& options,
                       uint64_t& steps) {
    // Maps the loop's three outcomes onto exit statuses. The loop fills in steps through the
    // reference, so main can report the count whichever outcome ends the run.
    switch (run::run_host_loop(m, host, options.max_steps, options.trace, steps)) {
    case run::RunOutcome::Ended: return kEnded;
    case run::RunOutcome::StepLimit: return kStepLimit;
    case run::RunOutcome::WaitingForKey: return kWaitingForKey;
    }
    // The switch names every enumerator, so this return only covers a value outside them and gives
    // the function a return on every path.
    return kEnded;
}

} // namespace

int main(int argc, char** argv) {
    run::Options options;
    // Help and version end with status 0 before any machine is set up; a bad option ends with
    // status 1, and parse_options has already printed the message.
    switch (run::parse_options(argc, argv, options)) {
    case run::ParseOutcome::Run: break;
    case run::ParseOutcome::ExitSuccess: return 0;
    case run::ParseOutcome::ExitUsage: return kUsage;
    }

    Machine& m = the_machine();
    run::HeadlessHost host;
    m.host = &host;
    // configure_host must run before load_program, so the key script, the start clock, the chosen
    // file and the root folder are in place when the program loads.
    if (!run::configure_host(m, host, options)) return kUsage;

    // The font tables, read once: --font, else mrvsim.dat beside the executable.
    static FontTables fonts;
    std::string font_path = options.font;
    if (font_path.empty()) {
        std::error_code error;
        // On Linux, /proc/self/exe links to the running executable, so /opt/orv/orvrun gives
        // /opt/orv/mrvsim.dat. If the link cannot be read, the file is looked up as mrvsim.dat in
        // the current folder.
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
        font_path = (error ? std::filesystem::path("mrvsim.dat") : exe.parent_path() / "mrvsim.dat")
                        .string();
    }
    if (!load_font_file(fonts, font_path)) {
        std::fprintf(stderr, "orvrun: cannot open the font file %s\n", font_path.c_str());
        return kUsage;
    }
    m.fonts = &fonts;

    // Every load failure other than an unopenable file is reported as an invalid program; both end
    // with status 1.
    const LoadResult loaded = load_program(m, options.program);
    if (loaded != LoadResult::Loaded) {
        const bool cannot_open = loaded == LoadResult::CannotOpen;
        std::fprintf(stderr, "orvrun: %s: %s\n", options.program.c_str(),
                     cannot_open ? "cannot open the file" : "not a valid Morvane program");
        return kUsage;
    }
    // Applied after loading, so it replaces whatever seed initialisation left in the clock;
    // without --seed that value stays.
    if (options.seed) m.clock.random_seed = *options.seed;

    uint64_t steps = 0;
    // Only the run itself is timed for --stats, not loading or the output files.
    const auto started = std::chrono::steady_clock::now();
    const ExitStatus status = run_program(m, host, options, steps);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (options.stats) {
        std::fprintf(stderr, "steps: %llu\ntime: %.6f s\nsteps per second: %.0f\n",
                     static_cast<unsigned long long>(steps), seconds,
                     seconds > 0 ? double(steps) / seconds : 0.0);
    }
    // Outputs are written after the run whatever its outcome, so a run stopped by the step limit
    // can still be inspected. The first write that fails ends with status 1 and skips the outputs
    // after it.
    if (!options.dump_memory.empty() && !write_memory(m, options.dump_memory)) {
        std::fprintf(stderr, "orvrun: cannot write %s\n", options.dump_memory.c_str());
        return kUsage;
    }
    if (!options.dump_state.empty() && !write_state(m, steps, options.dump_state)) {
        std::fprintf(stderr, "orvrun: cannot write %s\n", options.dump_state.c_str());
        return kUsage;
    }
    if (!options.screenshot.empty() && !run::write_screenshot(m, options.screenshot, options.scale)) {
        std::fprintf(stderr, "orvrun: cannot write %s\n", options.screenshot.c_str());
        return kUsage;
    }
    // The run outcome becomes the exit status only when every requested output was written.
    return status;
}

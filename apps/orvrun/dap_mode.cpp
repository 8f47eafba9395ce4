// The runner as a debug adapter: the launch request's arguments become the runner's
// options, the debug session is attached to the machine, and the run loop hands the
// server its turns.
#include "apps/orvrun/dap_mode.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/orvrun/host_options.h"
#include "apps/orvrun/outputs.h"
#include "lib/dap/launch_arguments.h"
#include "lib/dap/program_debug_info.h"
#include "lib/dap/server.h"
#include "lib/debug/session.h"
#include "lib/debuginfo/debug_info.h"
#include "lib/headless/headless_host.h"
#include "lib/headless/key_script.h"
#include "vm/loader.h"
#include "vm/step.h"

namespace orv::run {

namespace {

using dap::Json;

// The counter value at a virtual time in microseconds (rounded down).
uint64_t counts_at(uint64_t us, uint32_t counts_per_second) {
    return us / 1'000'000 * counts_per_second + us % 1'000'000 * counts_per_second / 1'000'000;
}

// A launch argument that is a string, or a number given as one; "" when it is absent or
// null.
std::string text_of(const Json& arguments, const char* name) {
    return dap::launch_text(arguments, name).value_or("");
}

// The launch arguments over the command line's options; "" when they are good, else
// the reason.
std::string options_from(const Json& arguments, Options& options) {
    options.program = text_of(arguments, "program");
    if (const std::string keys = text_of(arguments, "keys"); !keys.empty()) {
        std::string error;
        if (!parse_key_script(keys, error)) return "keys: " + error;
        options.keys = keys;
    }
    if (const std::string clock = text_of(arguments, "clock"); !clock.empty()) {
        if (!parse_clock(clock)) return "clock: not a date and time \"YYYY-MM-DD HH:MM:SS\"";
        options.clock = clock;
    }
    if (arguments.contains("root")) {
        options.root = text_of(arguments, "root");
        std::error_code error;
        if (!std::filesystem::is_directory(options.root.empty() ? "." : options.root, error))
            return dap::bad_root(options.root);
    }
    if (const std::string seed = text_of(arguments, "seed"); !seed.empty()) {
        const std::optional<uint64_t> value = parse_number(seed, UINT32_MAX);
        if (!value) return dap::bad_seed(seed);
        options.seed = uint32_t(*value);
    }
    if (const std::string time = text_of(arguments, "time"); !time.empty()) {
        options.time_limit_us = parse_seconds(time);
        if (!options.time_limit_us) return "time: not a number of seconds: " + time;
    }
    if (const std::string ips = text_of(arguments, "ips"); !ips.empty()) {
        const std::optional<uint64_t> value = parse_number(ips, UINT32_MAX);
        if (!value || *value == 0) return "ips: not a number from 1 to 4294967295: " + ips;
        options.instructions_per_second = uint32_t(*value);
    }
    return "";
}

void report_input_error(dap::Server& server) {
    const std::string error = server.input_error();
    if (!error.empty())
        std::fprintf(stderr, "orvrun: --dap: stopped reading the client: %s\n", error.c_str());
}

} // namespace

int run_dap(Machine& m, const Options& command_line, const volatile std::sig_atomic_t* stop_request,
            const std::function<int(const RunReport&)>& status_of) {
    // The protocol keeps standard output's descriptor; whatever else would be printed
    // there goes to standard error.
    std::fflush(stdout);
    const int protocol_fd = ::dup(STDOUT_FILENO);
    if (protocol_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("orvrun: --dap");
        return 1;
    }
    dap::Transport transport(STDIN_FILENO, protocol_fd);
    // A client that has gone shows as a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);

    HeadlessHost host;
    m.host = &host;
    Options options = command_line;
    std::unique_ptr<debug::Session> session;
    bool end_requested = false;
    dap::Server* server_of_launch = nullptr;

    dap::Server::Host adapter_host;
    adapter_host.launch = [&](const Json& arguments, std::string& error) -> debug::Session* {
        Options wanted = command_line;
        error = options_from(arguments, wanted);
        if (!error.empty()) return nullptr;
        if (!configure_host(m, host, wanted)) {
            error = "the launch arguments were refused (see standard error)";
            return nullptr;
        }
        const LoadResult loaded = load_program(m, wanted.program);
        if (loaded != LoadResult::Loaded) {
            error = wanted.program + (loaded == LoadResult::CannotOpen
                                          ? ": cannot open the file"
                                          : ": not a valid Morvane program");
            return nullptr;
        }
        if (wanted.seed) m.clock.random_seed = *wanted.seed;
        m.stop_mode = wanted.stop_mode;

        std::optional<debuginfo::DebugInfo> info =
            dap::program_debug_info(wanted.program, *server_of_launch, error);
        if (!info) return nullptr;
        session = std::make_unique<debug::Session>(m, std::move(*info));
        options = wanted;
        return session.get();
    };
    adapter_host.terminate = [&] { end_requested = true; };

    dap::Server server(transport, std::move(adapter_host));
    server_of_launch = &server;
    server.stop_requested = [stop_request] { return *stop_request != 0; };
    server.start();

    // Until the client has launched the program and ended its configuration.
    if (!server.wait_while_stopped() || end_requested) {
        server.finish();
        report_input_error(server);
        return 0;
    }

    RunControl control;
    control.stop_request = stop_request;
    if (options.time_limit_us)
        control.max_counts = counts_at(*options.time_limit_us, host.counts_per_second());
    control.between_turns = [&] {
        const bool staying = server.process_pending();
        server.after_run();
        return staying && !end_requested;
    };
    control.await_resume = [&] { return server.wait_while_stopped() && !m.paused; };

    const RunReport report = run_host_loop(m, host, control);
    const int status = status_of(report);
    // A program stopped before its end has its files closed, so what it wrote is kept.
    if (m.running) end_program(m);
    // How the run ended, for the user in the client's console too (a program that waits
    // for a key no script gives ends the run).
    const std::string end = "orvrun: " + end_line(report, host.counts_per_second()) + "\n";
    if (!options.quiet) std::fputs(end.c_str(), stderr);
    server.output(end);
    server.program_ended(status);
    // The client may still look at the ended program; it disconnects when done.
    server.finish();
    report_input_error(server);
    return status;
}

} // namespace orv::run

// orvdbg: a debugger for Morvane programs at the terminal. It starts the simulator
// (pelliard --dap) or, with --headless, the runner (orvrun --dap) from its own folder as
// a debug adapter, talks to it in the Debug Adapter Protocol and takes gdb-style
// commands: breakpoints, watchpoints, steps, the call stack, values and memory.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/orvdbg/commands.h"
#include "apps/orvdbg/console.h"
#include "apps/orvdbg/debugger.h"
#include "lib/util/tool_main.h"

namespace {

using namespace orv;

// The adapters are looked up beside this executable through the /proc/self/exe link; if that link
// cannot be read, the current folder "." stands in, so the adapter is then looked for relative to
// the working directory.
std::filesystem::path own_folder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : exe.parent_path();
}

// The handler only sets the shared atomic flag; the Debugger picks it up while it waits for the
// program to stop and pauses the program there.
void on_interrupt(int) { debugger::Debugger::interrupt = true; }

// Commands that an empty line repeats, as at a gdb prompt.
bool repeats(debugger::CommandKind kind) {
    using debugger::CommandKind;
    // Only commands that move the program on, plus List, are kept for repeating; after any other
    // command `last` is cleared, so an empty line then goes to the error branch with whatever
    // parse_command reports.
    return kind == CommandKind::Next || kind == CommandKind::Step ||
           kind == CommandKind::StepInstruction || kind == CommandKind::NextInstruction ||
           kind == CommandKind::Continue || kind == CommandKind::Finish ||
           kind == CommandKind::List;
}

int run(int argc, char** argv) {
    bool headless = false;
    uint32_t stop_at = 0;
    std::string program, keys, root, seed, time;
    CLI::App app("Debugs a Morvane program in the simulator (or, with --headless, the runner): "
                 "breakpoints, watchpoints, steps, the call stack, values and memory, with "
                 "commands as in gdb. The program is stopped at its entry; type help for the "
                 "commands.",
                 "orvdbg");
    app.set_version_flag("--version", "orvdbg " ORV_VERSION);
    app.add_flag("--headless", headless, "run the program in orvrun instead of the window");
    app.add_option("--stop-at", stop_at,
                   "run first to this line of the program's first source file")
        ->check(CLI::Range(1, 0xFFFFFF));
    app.add_option("--keys", keys, "key presses by virtual time, as orvrun --keys takes them");
    app.add_option("--root", root, "the folder the program's files are confined to")
        ->check(CLI::ExistingDirectory);
    app.add_option("--seed", seed, "the random seed, set after the machine starts");
    app.add_option("--time", time, "stop the run after SECONDS of virtual time");
    app.add_option("PROGRAM.orv", program, "the program, with PROGRAM.dbg beside it (orvcc -g)")
        ->required()
        ->check(CLI::ExistingFile);
    app.footer(std::string("Commands: break, tbreak, delete, info breakpoints, watch, continue, "
                           "next, step, finish, stepi, backtrace, frame, print, set var, info "
                           "locals|args|globals|registers, x/N, disassemble, list, run, quit; "
                           "help at the prompt lists them.\n") +
               util::EXIT_STATUS_HELP + " Success: quit, or the end of the commands.");
    if (const auto status = util::parse_command_line(app, argc, argv)) return *status;

    debugger::LaunchSettings settings;
    const std::filesystem::path folder = own_folder();
    // For example, with --headless the adapter's command line becomes FOLDER/orvrun --dap, and
    // without it FOLDER/pelliard --dap.
    settings.adapter = {(folder / (headless ? "orvrun" : "pelliard")).string(), "--dap"};
    // The program path is made absolute before it goes into the launch arguments; keys, root, seed
    // and time are added only when given, so an empty option leaves its key out of the request.
    settings.arguments = {{"program", std::filesystem::absolute(program).string()}};
    if (!keys.empty()) settings.arguments["keys"] = keys;
    if (!root.empty()) settings.arguments["root"] = std::filesystem::absolute(root).string();
    if (!seed.empty()) settings.arguments["seed"] = seed;
    if (!time.empty()) settings.arguments["time"] = time;

    // Ctrl-C pauses the running program; the prompt goes on reading.
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    // SA_RESTART lets an interrupted blocking read at the prompt resume instead of failing, so
    // Ctrl-C does not end the input loop as end of input would.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    debugger::Debugger session(std::move(settings));
    if (!session.start()) return util::STATUS_FAILURE;
    // --stop-at is carried out as an Advance command whose location has only its line set, run
    // once the program is stopped at its entry.
    if (stop_at != 0) {
        debugger::Command advance = debugger::Command::of(debugger::CommandKind::Advance);
        advance.location = debugger::Location{};
        advance.location->line = stop_at;
        session.execute(advance);
    }
    std::optional<debugger::Command> last;
    // The loop also ends when the adapter fails, when input ends, or when execute returns false.
    while (!session.failed()) {
        const std::optional<std::string> line = debugger::read_line("(orvdbg) ");
        if (!line) { // end of input: quit
            std::printf("\n");
            break;
        }
        debugger::Parsed parsed = debugger::parse_command(*line);
        // A line that is empty or only spaces and tabs, and parses to no command, reruns the last
        // repeatable command; for example, "next" followed by Enter steps again.
        if (!parsed.command && last && line->find_first_not_of(" \t") == std::string::npos)
            parsed.command = last;
        if (!parsed.command) {
            std::printf("%s\n", parsed.error.c_str());
            continue;
        }
        last = repeats(parsed.command->kind) ? parsed.command : std::nullopt;
        if (!session.execute(*parsed.command)) break;
    }
    // The status is read before quit, so an adapter failure during the session makes the exit
    // status a failure.
    const bool failed = session.failed();
    session.quit();
    return failed ? util::STATUS_FAILURE : util::STATUS_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("orvdbg", [&] { return run(argc, argv); });
}

// orvdbg: starts the simulator (or, with --headless, the runner) on a program with
// itself as the launcher, and shows every break at a line marker: the line, the
// function, frame_base and the source line; at a break the user continues, steps or
// looks at the data area.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "apps/orvdbg/commands.h"
#include "apps/orvdbg/console.h"
#include "lib/link/link_server.h"
#include "lib/util/tool_main.h"

extern char** environ;

namespace {

using namespace orv;
using namespace std::chrono_literals;

std::filesystem::path own_folder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : exe.parent_path();
}

pid_t start_child(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

std::vector<std::string> read_source(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// At a break: reads commands until one resumes the program (its stop mode) or quits.
std::optional<int32_t> ask_at_break(const debugger::BreakReport& report) {
    for (;;) {
        const std::optional<std::string> line = debugger::read_line("(orvdbg) ");
        if (!line) return std::nullopt; // end of input: quit
        const debugger::Parsed parsed = debugger::parse_command(*line);
        if (!parsed.command) {
            std::printf("%s\n", parsed.error.c_str());
            continue;
        }
        const debugger::Command& command = *parsed.command;
        if (command.kind == debugger::CommandKind::Quit) return std::nullopt;
        if (command.kind == debugger::CommandKind::Help) {
            std::fputs(debugger::help_text().c_str(), stdout);
            continue;
        }
        if (command.kind == debugger::CommandKind::Examine) {
            std::fputs(debugger::examine(report, command.address, command.count).c_str(), stdout);
            continue;
        }
        return debugger::resume_mode(command);
    }
}

int run(int argc, char** argv) {
    bool headless = false;
    int64_t stop_at = 0;
    std::string source_path, map_path, program;
    CLI::App app("Steps through a Morvane program's line markers in the simulator. Without "
                 "--stop-at it stops at the first line marker.",
                 "orvdbg");
    app.set_version_flag("--version", "orvdbg " ORV_VERSION);
    app.add_flag("--headless", headless, "run the program in orvrun instead of the window");
    app.add_option("--stop-at", stop_at, "stop first at this line")->check(CLI::Range(1, 0xFFFFFF));
    app.add_option("--source", source_path, "the source file, to show the line of each break")
        ->check(CLI::ExistingFile);
    app.add_option("--map", map_path,
                   "the compiler's map of function ids, names and files (default: "
                   "PROGRAM.map when it exists); names the function at a break and, "
                   "without --source, shows the line from the function's file")
        ->check(CLI::ExistingFile);
    app.add_option("PROGRAM.orv", program, "the program")->required()->check(CLI::ExistingFile);
    app.footer(std::string("At a break: c continue, n next line, o next line of this function, "
                           "b LINE run to a line, x ADDR [N] show data words, q quit.\n") +
               util::EXIT_STATUS_HELP + " Success: the simulator ended, or q ended it.");
    if (const auto status = util::parse_command_line(app, argc, argv)) return *status;

    link::LinkServer server;
    const uint16_t port = server.listen();
    if (port == 0) {
        std::fprintf(stderr, "orvdbg: cannot listen on a loopback port\n");
        return util::STATUS_FAILURE;
    }
    const std::filesystem::path folder = own_folder();
    const std::string mode = std::to_string(stop_at); // 0: the first line marker
    const std::string absolute = std::filesystem::absolute(program).string();
    const std::vector<std::string> child =
        headless
            ? std::vector<std::string>{(folder / "orvrun").string(),
                                       "--quiet",
                                       "--launcher",
                                       std::to_string(port),
                                       "--stop-mode",
                                       mode,
                                       absolute}
            : std::vector<std::string>{(folder / "pelliard").string(), "/W" + std::to_string(port),
                                       "/S" + mode, "/R" + absolute};
    const pid_t pid = start_child(child);
    if (pid < 0) {
        std::fprintf(stderr, "orvdbg: cannot start %s\n", child[0].c_str());
        return util::STATUS_FAILURE;
    }
    const auto child_running = [&] { return waitpid(pid, nullptr, WNOHANG) == 0; };
    bool connected = false;
    for (int i = 0; i < 100 && !connected && child_running(); ++i) connected = server.accept(100ms);
    if (!connected) {
        std::fprintf(stderr, "orvdbg: %s did not connect\n", child[0].c_str());
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return util::STATUS_FAILURE;
    }

    const std::vector<std::string> source =
        source_path.empty() ? std::vector<std::string>{} : read_source(source_path);
    if (map_path.empty()) {
        std::filesystem::path beside(program);
        beside.replace_extension(".map");
        std::error_code error;
        if (std::filesystem::is_regular_file(beside, error)) map_path = beside.string();
    }
    const debugger::FunctionMap functions = map_path.empty()
                                                ? debugger::FunctionMap{}
                                                : debugger::parse_function_map(read_text(map_path));
    std::map<std::string, std::vector<std::string>> function_sources; // read on first use
    debugger::BreakReport report;
    int status = util::STATUS_FAILURE;
    while (server.connected()) {
        const std::optional<link::Record> record = server.receive(500ms);
        if (!record) {
            if (!child_running()) break;
            continue;
        }
        // Answer at once: the simulator waits for every acknowledgement.
        server.acknowledge(*record);
        if (record->message == link::MSG_COPY_DATA && record->payload.size() >= 8) {
            report.word = uint32_t(record->payload[0]) | uint32_t(record->payload[1]) << 8 |
                          uint32_t(record->payload[2]) << 16 | uint32_t(record->payload[3]) << 24;
            report.data.assign(record->payload.begin() + 8, record->payload.end());
        } else if (record->message == link::MSG_BREAK_LINE) {
            report.line = record->wparam;
            const auto found = functions.find(report.word >> 16);
            const debugger::MappedFunction* function =
                found == functions.end() ? nullptr : &found->second;
            const std::vector<std::string>* lines = &source;
            if (source_path.empty() && function && !function->file.empty()) {
                auto [entry, added] = function_sources.try_emplace(function->file);
                if (added) entry->second = read_source(function->file);
                lines = &entry->second;
            }
            std::fputs(debugger::describe_break(report, *lines, function).c_str(), stdout);
            const std::optional<int32_t> resume = ask_at_break(report);
            if (!resume) {
                std::printf("quitting: ending the simulator\n");
                kill(pid, SIGTERM);
                status = util::STATUS_SUCCESS;
                break;
            }
            server.resume(*resume);
        } else if (record->message == link::MSG_ENDED) {
            std::printf("the simulator has ended\n");
            status = util::STATUS_SUCCESS;
            break;
        }
    }
    server.disconnect();
    int child_status = 0;
    waitpid(pid, &child_status, 0);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("orvdbg", [&] { return run(argc, argv); });
}

// orvdbg: starts the simulator (or, with --headless, the runner) on a program with
// itself as the launcher, and shows every break at a line marker: the line, the
// function, frame_base and the source line; at a break the user continues, steps or
// looks at the data area.
//
// Only the process it started may take the link: it hands that process a random key
// in its environment (never on the command line, which other users can read), and a
// connection that does not send the key first is closed.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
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

// How long the started simulator has to connect and give the key.
constexpr auto kConnectTime = 10s;

// Starts the simulator with this environment and the link's key in it.
pid_t start_child(const std::vector<std::string>& arguments, const std::string& key) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string prefix = std::string(link::LINK_KEY_VARIABLE) + "=";
    std::string key_entry = prefix + key;
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) envp.push_back(*entry);
    envp.push_back(key_entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// The started simulator's exit status once it has ended ("exit status N", "signal N").
class Child {
public:
    Child(pid_t pid, std::string name) : pid_(pid), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    // Nothing while it runs.
    std::optional<std::string> ended() {
        if (!how_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
            how_ = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                     : "signal " + std::to_string(WTERMSIG(status));
        }
        return how_;
    }
    // Waits up to a time for it to end.
    std::optional<std::string> ended_within(std::chrono::milliseconds time) {
        const auto deadline = std::chrono::steady_clock::now() + time;
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return ended();
    }
    void wait() {
        if (ended()) return;
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    void stop() {
        if (ended()) return;
        kill(pid_, SIGTERM);
        wait();
    }

private:
    pid_t pid_;
    std::string name_;
    std::optional<std::string> how_;
};

// Waits for the started simulator to connect with the key; says what went wrong when
// it does not: connections refused meanwhile, the simulator ending, the time running
// out.
bool await_connection(link::LinkServer& server, const std::string& key, Child& child) {
    const auto deadline = std::chrono::steady_clock::now() + kConnectTime;
    unsigned refused = 0;
    for (;;) {
        const bool connected = server.accept(100ms, key);
        if (server.refused() != refused) {
            std::fprintf(stderr,
                         "orvdbg: closed %u connection%s to the debugger's port that did not "
                         "give the key: another process tried to take the place of %s\n",
                         server.refused() - refused, server.refused() - refused == 1 ? "" : "s",
                         child.name().c_str());
            refused = server.refused();
        }
        if (connected) return true;
        if (const std::optional<std::string> how = child.ended()) {
            std::fprintf(stderr, "orvdbg: %s ended before it connected (%s)\n",
                         child.name().c_str(), how->c_str());
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(
                stderr, "orvdbg: %s did not connect within %lld s\n", child.name().c_str(),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(kConnectTime).count()));
            return false;
        }
    }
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
    const std::string key = link::make_link_key();
    if (key.empty()) {
        std::fprintf(stderr, "orvdbg: the system gave no random bytes for the link's key\n");
        return util::STATUS_FAILURE;
    }
    const pid_t pid = start_child(child, key);
    if (pid < 0) {
        std::fprintf(stderr, "orvdbg: cannot start %s\n", child[0].c_str());
        return util::STATUS_FAILURE;
    }
    Child simulator(pid, std::filesystem::path(child[0]).filename().string());
    if (!await_connection(server, key, simulator)) {
        simulator.stop();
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
    for (;;) {
        const std::optional<link::Record> record = server.receive(500ms);
        if (!record && server.connected()) {
            if (const std::optional<std::string> how = simulator.ended()) {
                std::fprintf(stderr, "orvdbg: %s ended without saying so (%s)\n",
                             simulator.name().c_str(), how->c_str());
                break;
            }
            continue;
        }
        if (!record) {
            // The link is gone: the simulator ended without saying so, or it gave up
            // on the debugger (it waited too long for an answer) and goes on alone.
            if (const std::optional<std::string> how = simulator.ended_within(1s)) {
                std::fprintf(stderr, "orvdbg: %s ended without saying so (%s)\n",
                             simulator.name().c_str(), how->c_str());
                break;
            }
            std::fprintf(stderr,
                         "orvdbg: %s dropped the link: it no longer waits for the debugger "
                         "and goes on by itself\n",
                         simulator.name().c_str());
            return util::STATUS_FAILURE;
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
                server.disconnect();
                simulator.stop();
                return util::STATUS_SUCCESS;
            }
            server.resume(*resume); // a link gone meanwhile shows at the next receive
        } else if (record->message == link::MSG_ENDED) {
            std::printf("the simulator has ended\n");
            status = util::STATUS_SUCCESS;
            break;
        }
    }
    server.disconnect();
    simulator.wait();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("orvdbg", [&] { return run(argc, argv); });
}

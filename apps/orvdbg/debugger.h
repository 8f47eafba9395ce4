// The debugger's commands carried out as requests to the debug adapter, and what it
// prints: every stop with its reason and source line, breakpoints, frames, values,
// memory and the program's end.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/orvdbg/adapter.h"
#include "apps/orvdbg/commands.h"

namespace orv::debugger {

// How the adapter is started and what it is asked to launch.
struct LaunchSettings {
    std::vector<std::string> adapter; // the adapter's command line
    Json arguments;                   // the launch request's arguments (program, keys, ...)
};

class Debugger {
public:
    explicit Debugger(LaunchSettings settings);
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // Starts the adapter and the program, stopped at its entry; false when it failed
    // (the reason printed on standard error).
    bool start();
    // Carries out one command; false when the debugger is to end.
    bool execute(const Command& command);
    // Ends the program and the adapter.
    void quit();
    // Set from a signal handler: the running program is to pause.
    static std::atomic<bool> interrupt;
    // Whether the adapter ended unexpectedly.
    bool failed() const { return failed_; }

private:
    struct UserBreakpoint {
        int number = 0;
        bool watch = false;
        bool temporary = false;
        Location location;      // a breakpoint's place
        std::string source;     // Line: the path sent to the adapter
        std::string expression; // a watchpoint's
        std::string data_id;
        std::string condition;
        int adapter_id = -1;
        bool verified = false;
        std::string where; // where it stands, or why it stands nowhere
        unsigned hits = 0;
    };
    struct FrameInfo {
        int id = 0;
        std::string name;
        std::string path; // the source file; empty outside the line table
        std::string file; // its name, as shown
        uint32_t line = 0;
        std::string pc;
    };
    enum class State { NotStarted, Stopped, Ended };

    bool launch(bool stop_on_entry);
    void on_event(const Json& event);
    // Waits until the program stops or ends, handling events; Ctrl-C pauses it.
    void wait_for_stop();
    void stopped(const Json& body);
    void ended();
    bool resume(const std::string& command, Json arguments = Json::object());
    bool require_stop();

    // Breakpoint groups as the adapter takes them: one request per source, one for
    // functions, one for addresses, one for watchpoints.
    void send_line_breakpoints(const std::string& source);
    void send_function_breakpoints();
    void send_address_breakpoints();
    void send_watchpoints();
    void send_group_of(const UserBreakpoint& breakpoint);
    void send_all_breakpoints();
    void take_results(const Json& response, const std::vector<UserBreakpoint*>& sent);
    std::optional<std::string> source_for_line(const std::string& file);
    void add_breakpoint(const Command& command, bool temporary);
    void add_watchpoint(const std::string& expression);
    void delete_breakpoints(const std::vector<int>& numbers);
    void list_breakpoints();

    void backtrace(std::optional<int> limit);
    void select_frame(int frame);
    void print_frame_line(const FrameInfo& frame, const char* prefix);
    void evaluate(const std::string& expression, bool assignment);
    // A struct's or array's value ("{...}") with its parts, two levels deep.
    std::string expanded(const std::string& value, int reference, int depth);
    void show_scope(const std::string& name);
    void examine(const Command& command);
    void disassemble(const Command& command);
    void list(const Command& command);

    std::optional<Json> request(const std::string& command, Json arguments = Json::object());
    const std::vector<std::string>& source_lines(const std::string& path);
    std::string source_line(const std::string& path, uint32_t line);
    std::optional<std::string> find_source(const std::string& file);

    LaunchSettings settings_;
    Adapter adapter_;
    State state_ = State::NotStarted;
    bool failed_ = false;
    bool initialized_ = false;
    bool running_ = false;
    bool resumed_ = false;           // the program has run since its launch
    std::string step_name_ = "step"; // the command that made the next step's stop
    std::optional<int> exit_code_;
    std::vector<std::string> sources_; // the program's source files (loadedSources)

    std::vector<UserBreakpoint> breakpoints_;
    int next_number_ = 1;

    std::vector<FrameInfo> frames_;
    int selected_ = 0;
    std::string list_path_;
    uint32_t list_next_ = 0;

    std::map<std::string, std::vector<std::string>> files_;
};

} // namespace orv::debugger

// The Debug Adapter Protocol server: a face of the debug session for editors. It reads
// requests on a thread of its own into a queue and handles them on the machine's thread
// (the host calls process_pending(), after_run() and, in the runner, wait_while_stopped()),
// so the session is only ever touched where the machine runs.
//
// References, all hexadecimal with "0x":
//  - memory references (of variables and evaluate results; readMemory, writeMemory) are
//    machine memory addresses, 0x0000-0xFFFF ("0x2000"); reads and writes wrap at 0xFFFF.
//  - instruction references (a stack frame's instructionPointerReference; disassemble's
//    memoryReference; setInstructionBreakpoints; each disassembled instruction's address)
//    are code addresses, offsets in the program image ("0x000123").
// Threads are one ("main", id 1). Source references are 0: sources are files on disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/dap/transport.h"
#include "lib/debug/session.h"

namespace orv::dap {

class Server {
public:
    struct Host {
        // "launch": loads the program as the arguments say (program, stopOnEntry, keys,
        // root, seed, time, ...), constructs the debug Session and returns it; on failure
        // nullptr and the message in error.
        std::function<debug::Session*(const Json& arguments, std::string& error)> launch;
        // "disconnect"/"terminate": the host ends the program and its loop.
        std::function<void()> terminate;
    };

    Server(Transport& transport, Host host);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts a thread that reads requests into a queue; wake() is called from that thread
    // after each message is queued and when the input ends (the simulator posts an event
    // to its own thread with it).
    void start(std::function<void()> wake = {});
    // On the machine's thread: handles every queued request. False once the client has
    // gone or asked to end.
    bool process_pending();
    // On the machine's thread, after each host turn: sends "stopped" once when the
    // session has newly stopped; sends output events of log points.
    void after_run();
    // orvrun: blocks, handling requests, until the session runs again (true) or the
    // client has gone / asked to end (false). Before configurationDone it waits for it:
    // the host may call it before its first turn.
    bool wait_while_stopped();
    // The program ended with this status: "exited" then "terminated" (unless a terminate
    // request has had its "terminated" already, or the client has gone).
    void program_ended(int status);
    // After the end: handles requests until the client disconnects or its input ends
    // (at most 10 s, for a client that never does).
    void finish();
    // Text for an "output" event (category "console", "stdout", "stderr").
    void output(const std::string& text, const std::string& category = "console");
    // Polled while wait_while_stopped() blocks: true makes it return false (a signal
    // asked the host to stop).
    std::function<bool()> stop_requested;

    // The launch request succeeded.
    bool launched() const { return session_ != nullptr; }
    // configurationDone has come: the program may run.
    bool configured() const { return configured_; }
    // Why the client's input stopped being read: "" while it is read or after a clean
    // end, else what was wrong with it (a broken frame, text that is not JSON).
    std::string input_error();
    // The launch arguments (empty before launch).
    const Json& launch_arguments() const { return launch_arguments_; }

private:
    // What a variablesReference stands for (valid until the program runs again).
    struct Container {
        enum class Kind : uint8_t { Locals, Arguments, Globals, Registers, Value };
        Kind kind = Kind::Locals;
        unsigned frame = 0;
        debug::Value value;        // Kind::Value: the struct, array or pointer to expand
        std::string evaluate_name; // Kind::Value: the expression that gives value
    };
    void reader();
    void handle(const Json& request);
    void respond(const Json& request, bool success, const Json& body, const std::string& message);
    void event(const std::string& name, Json body = Json::object());
    void report_stop(); // "stopped" for a stop not yet reported
    void show_screen();
    debug::Session& session(); // fails the request when not launched
    void need_stopped();       // fails the request while the program runs
    void resumed();            // at every resume: references go stale

    Json on_initialize(const Json& arguments);
    Json on_launch(const Json& arguments);
    Json on_set_breakpoints(const Json& arguments);
    Json on_set_function_breakpoints(const Json& arguments);
    Json on_set_instruction_breakpoints(const Json& arguments);
    Json on_data_breakpoint_info(const Json& arguments);
    Json on_set_data_breakpoints(const Json& arguments);
    Json on_configuration_done(const Json& arguments);
    Json on_continue(const Json& arguments);
    Json on_step(const Json& arguments, void (debug::Session::*how)());
    Json on_pause(const Json& arguments);
    Json on_stack_trace(const Json& arguments);
    Json on_scopes(const Json& arguments);
    Json on_variables(const Json& arguments);
    Json on_set_variable(const Json& arguments);
    Json on_evaluate(const Json& arguments);
    Json on_read_memory(const Json& arguments);
    Json on_write_memory(const Json& arguments);
    Json on_disassemble(const Json& arguments);
    Json on_loaded_sources(const Json& arguments);
    Json on_source(const Json& arguments);
    Json on_end(bool terminate);

    int add_container(Container c);
    const Container& container(const Json& reference) const;
    std::vector<std::pair<std::string, debug::Value>> members(const Container& c);
    std::string child_name(const Container& c, const std::string& name) const;
    Json variable_json(const std::string& name, const debug::Value& v,
                       const std::string& evaluate_name);
    unsigned frame_index(const Json& arguments) const; // frameId, else the innermost
    std::optional<int32_t> source_index(const std::string& path) const;
    std::string source_path(int32_t source) const;
    Json source_json(int32_t source) const;

    Transport& transport_;
    Host host_;
    debug::Session* session_ = nullptr;
    Json launch_arguments_ = Json::object();
    std::string debug_file_; // the program's debug information, for its sources' paths

    bool configured_ = false;
    bool stop_on_entry_ = false;
    bool show_screen_ = false;
    bool ended_ = false;               // the client disconnected, or has gone
    bool terminate_requested_ = false; // the client asked to end the program
    bool end_reported_ = false;        // "terminated" has been sent
    bool stop_reported_ = false;       // the current stop's "stopped" event has been sent

    std::vector<Container> containers_;
    std::map<std::string, std::vector<int>> line_breakpoints_; // by source path
    std::vector<int> function_breakpoints_;
    std::vector<int> instruction_breakpoints_;
    std::vector<int> data_breakpoints_; // watchpoint ids

    // Shared with the reader thread.
    std::function<void()> wake_;
    std::thread reader_;
    std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<Json> queue_;
    bool input_ended_ = false;
    std::string input_error_;
};

} // namespace orv::dap

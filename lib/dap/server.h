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
    // The program ended with this status: "exited" then "terminated".
    void program_ended(int status);
    // Text for an "output" event (category "console", "stdout", "stderr").
    void output(const std::string& text, const std::string& category = "console");
    // The launch request succeeded.
    bool launched() const { return session_ != nullptr; }
    // configurationDone has come: the program may run.
    bool configured() const { return configured_; }
    // The launch arguments (empty before launch).
    const Json& launch_arguments() const { return launch_arguments_; }

private:
    using Handler = void (Server::*)(const Json& request, Json& body);

    void reader();
    void handle(const Json& request);
    void respond(const Json& request, bool success, Json body, const std::string& message = "");
    void event(const std::string& name, Json body = Json::object());
    debug::Session& session(); // throws when not launched

    void on_initialize(const Json& request, Json& body);
    void on_launch(const Json& request, Json& body);
    void on_set_breakpoints(const Json& request, Json& body);
    void on_set_function_breakpoints(const Json& request, Json& body);
    void on_set_instruction_breakpoints(const Json& request, Json& body);
    void on_data_breakpoint_info(const Json& request, Json& body);
    void on_set_data_breakpoints(const Json& request, Json& body);
    void on_set_exception_breakpoints(const Json& request, Json& body);
    void on_configuration_done(const Json& request, Json& body);
    void on_continue(const Json& request, Json& body);
    void on_next(const Json& request, Json& body);
    void on_step_in(const Json& request, Json& body);
    void on_step_out(const Json& request, Json& body);
    void on_pause(const Json& request, Json& body);
    void on_threads(const Json& request, Json& body);
    void on_stack_trace(const Json& request, Json& body);
    void on_scopes(const Json& request, Json& body);
    void on_variables(const Json& request, Json& body);
    void on_set_variable(const Json& request, Json& body);
    void on_evaluate(const Json& request, Json& body);
    void on_read_memory(const Json& request, Json& body);
    void on_write_memory(const Json& request, Json& body);
    void on_disassemble(const Json& request, Json& body);
    void on_loaded_sources(const Json& request, Json& body);
    void on_source(const Json& request, Json& body);
    void on_disconnect(const Json& request, Json& body);
    void on_terminate(const Json& request, Json& body);

    // ---- Variables: what a variablesReference stands for (valid while stopped)
    struct Container {
        enum class Kind : uint8_t { Locals, Arguments, Globals, Registers, Value } kind;
        unsigned frame = 0;
        debug::Value value; // Kind::Value: the struct, array or pointer to expand
    };
    int container(Container c);
    Json variable_json(const std::string& name, const debug::Value& v,
                       const std::string& evaluate_name);
    void forget_stop_state(); // at every resume: references and frames go stale

    Json source_json(int32_t source) const;
    void stopped_event();
    void resume_with(void (debug::Session::*step)());

    Transport& transport_;
    Host host_;
    debug::Session* session_ = nullptr;
    Json launch_arguments_;
    std::string debug_file_;

    bool configured_ = false;
    bool ended_ = false;        // disconnect, terminate, or the program's end reported
    bool stop_reported_ = true; // the current stop's "stopped" event has been sent
    bool show_screen_ = false;

    std::vector<Container> containers_;
    std::map<int, int> instruction_breakpoints_; // breakpoint id -> 1
    std::vector<int> data_breakpoints_;          // watchpoint ids
    std::vector<int> function_breakpoints_;
    std::map<std::string, std::vector<int>> line_breakpoints_; // source path -> ids
    std::vector<std::string> pending_output_;

    std::function<void()> wake_;
    std::thread reader_;
    std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    std::deque<Json> queue_;
    bool input_ended_ = false;
};

} // namespace orv::dap

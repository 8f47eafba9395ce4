// The Debug Adapter Protocol server: requests from the reader thread's queue, handled
// on the machine's thread against the debug session.
#include "lib/dap/server.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/util/base64.h"
#include "lib/util/gbk.h"
#include "vm/machine.h"

namespace orv::dap {

namespace {

// The machine has one thread; this id is the one listed by threads and sent in every stopped
// event.
constexpr int kThread = 1;
// A readMemory answers with at most this many bytes (the whole memory).
constexpr uint32_t kMaxRead = MEMORY_SIZE;

// A request that cannot be done: its message goes back in the response.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A thrown Failure is caught in handle, which sends its message back in an unsuccessful response.
[[noreturn]] void fail(const std::string& message) { throw Failure(message); }

// Zero-padded lowercase hex with a 0x prefix, digits being a minimum width: hex(0x2000, 4) gives
// "0x2000" and hex(0x1f, 6) gives "0x00001f".
std::string hex(uint32_t value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*x", digits, unsigned(value));
    return buffer;
}

// Data addresses print as 4 hex digits. Code addresses are masked with IMAGE_MASK first and print
// as 6.
std::string memory_reference(uint16_t address) { return hex(address, 4); }
std::string instruction_reference(uint32_t address) { return hex(address & IMAGE_MASK, 6); }

// "0x2000" or "8192"; nullopt for anything else.
std::optional<uint32_t> parse_reference(const std::string& text) {
    // Hex needs at least one digit after the prefix. "0x" alone falls through to base 10, which
    // reads only the "0" (used 1 of 2), so it is refused.
    if (text.empty()) return std::nullopt;
    const bool is_hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        // stoul throws when there is no digit or the value does not fit, and either case becomes
        // nullopt.
        value = std::stoul(text.substr(is_hex ? 2 : 0), &used, is_hex ? 16 : 10);
    } catch (...) {
        return std::nullopt;
    }
    // All characters after any prefix must be consumed, so "12g" (used 2 of 3) is refused. The
    // upper bound matters where unsigned long is wider than 32 bits.
    if (used != text.size() - (is_hex ? 2 : 0) || value > 0xFFFFFFFFul) return std::nullopt;
    return uint32_t(value);
}

// An absent key maps to one shared null Json, so callers can test the type without checking that
// the key is there.
const Json& argument(const Json& arguments, const char* name) {
    static const Json missing;
    const auto it = arguments.find(name);
    return it == arguments.end() ? missing : *it;
}

// A value of the wrong type counts as absent: a number where a string is expected gives "".
std::string string_argument(const Json& arguments, const char* name) {
    const Json& v = argument(arguments, name);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// Only JSON integers count, so "seq": "5" or 5.0 gives the fallback.
int64_t integer_argument(const Json& arguments, const char* name, int64_t fallback) {
    const Json& v = argument(arguments, name);
    return v.is_number_integer() ? v.get<int64_t>() : fallback;
}

// Empty or malformed text fails the whole request, naming the argument and the text.
uint32_t reference_argument(const Json& arguments, const char* name) {
    const std::string text = string_argument(arguments, name);
    const std::optional<uint32_t> value = parse_reference(text);
    if (!value) fail(std::string(name) + " is not a hexadecimal address: '" + text + "'");
    return *value;
}

// A name that may need parentheses before a member, an index or a dereference.
std::string operand(const std::string& expression) {
    // Names built only from letters, digits, '_', '.', '[' and ']' pass unchanged. Anything else
    // is wrapped, so "*p" becomes "(*p)" and a following ".x" reads "(*p).x" rather than "*p.x".
    const bool plain = std::all_of(expression.begin(), expression.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '[' ||
               c == ']';
    });
    return plain ? expression : "(" + expression + ")";
}

// For a breakpoint stop, the first hit id is looked up among the session's breakpoints to tell
// function and instruction breakpoints apart. Line breakpoints, and ids that match nothing, stay
// plain "breakpoint".
std::string reason_text(const debug::Session& s) {
    const debug::StopInfo& stop = s.stop();
    switch (stop.reason) {
    case debug::StopReason::Entry: return "entry";
    case debug::StopReason::Step: return "step";
    case debug::StopReason::Pause: return "pause";
    case debug::StopReason::Watchpoint: return "data breakpoint";
    case debug::StopReason::Breakpoint:
        for (const debug::Breakpoint& b : s.breakpoints()) {
            if (stop.breakpoints.empty() || b.id != stop.breakpoints.front()) continue;
            if (b.spec.kind == debug::BreakpointKind::Function) return "function breakpoint";
            if (b.spec.kind == debug::BreakpointKind::Address) return "instruction breakpoint";
        }
        return "breakpoint";
    default: return "breakpoint"; // the program's own line-marker break
    }
}

} // namespace

// ---- Threads and the queue

Server::Server(Transport& transport, Host host) : transport_(transport), host_(std::move(host)) {}

// Only a started server has a reader. cancel unblocks its pending read so that the join can
// finish.
Server::~Server() {
    if (!reader_.joinable()) return;
    transport_.cancel();
    reader_.join();
}

// wake_ is set before the thread starts, so the reader always sees it. It is called on the reader
// thread after each message and once at end of input.
void Server::start(std::function<void()> wake) {
    wake_ = std::move(wake);
    reader_ = std::thread([this] { reader(); });
}

void Server::reader() {
    for (;;) {
        // read blocks until a message arrives. nullopt means the input has ended, and its error is
        // saved under the lock because input_error reads it from another thread.
        std::optional<Json> message = transport_.read();
        {
            std::lock_guard lock(queue_mutex_);
            if (message) {
                queue_.push_back(std::move(*message));
            } else {
                input_ended_ = true;
                input_error_ = transport_.read_error();
            }
        }
        // Notified after the lock is released, to wake whoever waits in finish or
        // wait_while_stopped.
        queue_ready_.notify_all();
        if (wake_) wake_();
        // The reader reports end of input once and then exits, which lets the destructor join it.
        if (!message) return;
    }
}

// Drains the queue on the caller's thread. Each message is handled outside the lock, so the reader
// can go on queueing.
bool Server::process_pending() {
    for (;;) {
        Json message;
        {
            std::lock_guard lock(queue_mutex_);
            if (queue_.empty()) {
                // ended_ is set only once the queue is empty, so requests read before the input
                // ended are still answered.
                if (input_ended_) ended_ = true;
                break;
            }
            message = std::move(queue_.front());
            queue_.pop_front();
        }
        handle(message);
    }
    // false once the client has disconnected, the input has ended, or terminate was requested.
    return !ended_ && !terminate_requested_;
}

// Goes on answering requests for up to 10 seconds, until the input ends or stop_requested says to
// quit, waking at least every 100 ms.
void Server::finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        process_pending();
        if (ended_ || (stop_requested && stop_requested())) return;
        std::unique_lock lock(queue_mutex_);
        queue_ready_.wait_for(lock, std::chrono::milliseconds(100),
                              [this] { return !queue_.empty() || input_ended_; });
    }
}

// Returns true once the machine should run again: configuration is done, a session exists, and its
// machine runs and is not stopped. Returns false to end. Each pass reports any new stop before
// waiting up to 100 ms for input.
bool Server::wait_while_stopped() {
    for (;;) {
        if (!process_pending()) return false;
        report_stop();
        if (configured_ && session_ && session_->machine().running && !session_->stopped())
            return true;
        // stop_requested, when set, lets the owner end the wait even while requests keep coming.
        if (stop_requested && stop_requested()) return false;
        std::unique_lock lock(queue_mutex_);
        queue_ready_.wait_for(lock, std::chrono::milliseconds(100),
                              [this] { return !queue_.empty() || input_ended_; });
    }
}

// Sends a stopped event for a stop reached while running, if it has not been reported yet.
void Server::after_run() { report_stop(); }

// Locked because the reader thread writes input_error_.
std::string Server::input_error() {
    std::lock_guard lock(queue_mutex_);
    return input_error_;
}

// ---- Messages

void Server::handle(const Json& message) {
    // Responses (to requests of ours: none) and events from the client are let be.
    if (string_argument(message, "type") != "request") return;
    // A missing or non-object "arguments" becomes an empty object, so handlers can always look up
    // keys.
    const std::string command = string_argument(message, "command");
    const Json arguments = message.contains("arguments") && message["arguments"].is_object()
                               ? message["arguments"]
                               : Json::object();
    using Handler = Json (Server::*)(const Json&);
    // Built once. Step, threads, exception and end requests need extra handling and are dispatched
    // by the chain below.
    static const std::map<std::string, Handler> handlers = {
        {"initialize", &Server::on_initialize},
        {"launch", &Server::on_launch},
        {"setBreakpoints", &Server::on_set_breakpoints},
        {"setFunctionBreakpoints", &Server::on_set_function_breakpoints},
        {"setInstructionBreakpoints", &Server::on_set_instruction_breakpoints},
        {"dataBreakpointInfo", &Server::on_data_breakpoint_info},
        {"setDataBreakpoints", &Server::on_set_data_breakpoints},
        {"configurationDone", &Server::on_configuration_done},
        {"continue", &Server::on_continue},
        {"pause", &Server::on_pause},
        {"stackTrace", &Server::on_stack_trace},
        {"scopes", &Server::on_scopes},
        {"variables", &Server::on_variables},
        {"setVariable", &Server::on_set_variable},
        {"evaluate", &Server::on_evaluate},
        {"readMemory", &Server::on_read_memory},
        {"writeMemory", &Server::on_write_memory},
        {"disassemble", &Server::on_disassemble},
        {"loadedSources", &Server::on_loaded_sources},
        {"source", &Server::on_source},
    };
    Json body = Json::object();
    // The DAP initialized event must come after the launch response. Queuing it here keeps that
    // order.
    std::vector<std::pair<std::string, Json>> after; // events that follow the response
    try {
        if (const auto it = handlers.find(command); it != handlers.end()) {
            body = (this->*it->second)(arguments);
            if (command == "launch") after.emplace_back("initialized", Json::object());
        } else if (command == "next") {
            body = on_step(arguments, &debug::Session::step_over);
        } else if (command == "stepIn") {
            body = on_step(arguments, &debug::Session::step_into);
        } else if (command == "stepOut") {
            body = on_step(arguments, &debug::Session::step_out);
        } else if (command == "threads") {
            body["threads"] = Json::array({{{"id", kThread}, {"name", "main"}}});
        } else if (command == "setExceptionBreakpoints") {
            body["breakpoints"] = Json::array(); // the machine has no exceptions to stop at
        } else if (command == "disconnect" || command == "terminate") {
            // disconnect and terminate answer and return early, skipping report_stop. terminated
            // is sent only for terminate, and at most once, since program_ended also sets
            // end_reported_.
            body = on_end(command == "terminate");
            respond(message, true, body, "");
            if (command == "terminate" && !end_reported_) {
                end_reported_ = true;
                event("terminated");
            }
            return;
        } else {
            fail("unknown request '" + command + "'");
        }
    } catch (const Failure& failure) {
        // A refused request gets an error response and no events or stop report.
        respond(message, false, Json::object(), failure.what());
        return;
    } catch (const Json::exception& e) {
        // Json throws when a value has the wrong type, such as get<bool> on a string. The request
        // is refused instead of ending the server.
        respond(message, false, Json::object(), std::string("bad arguments: ") + e.what());
        return;
    }
    // The response goes first, then queued events, then any stop, so a stopped event never comes
    // before the response to the step or continue that caused it.
    respond(message, true, body, "");
    for (auto& [name, event_body] : after) event(name, std::move(event_body));
    report_stop();
}

// request_seq falls back to 0 when the request has no integer seq. On failure the message goes
// into both "message" and the error body's "format".
void Server::respond(const Json& request, bool success, const Json& body,
                     const std::string& message) {
    Json response = {{"type", "response"},
                     {"request_seq", integer_argument(request, "seq", 0)},
                     {"success", success},
                     {"command", string_argument(request, "command")}};
    if (!success) {
        response["message"] = message;
        response["body"] = {{"error", {{"id", 1}, {"format", message}, {"showUser", false}}}};
    } else {
        response["body"] = body;
    }
    transport_.write(response);
}

void Server::event(const std::string& name, Json body) {
    transport_.write({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
}

void Server::output(const std::string& text, const std::string& category) {
    event("output", {{"category", category}, {"output", text}});
}

// Skipped once the client has disconnected or terminated has been sent. The screen is shown first,
// so its output comes before exited.
void Server::program_ended(int status) {
    if (ended_ || end_reported_) return;
    if (show_screen_) show_screen();
    end_reported_ = true;
    event("exited", {{"exitCode", status}});
    event("terminated");
}

// One stopped event per stop: stop_reported_ is cleared only by resumed. Stops with reason Exited
// are left to program_ended.
void Server::report_stop() {
    if (!session_ || stop_reported_ || !session_->stopped()) return;
    const debug::StopInfo& stop = session_->stop();
    if (stop.reason == debug::StopReason::Exited) return; // program_ended says it
    stop_reported_ = true;
    Json body = {{"reason", reason_text(*session_)},
                 {"description", stop.description},
                 {"threadId", kThread},
                 {"allThreadsStopped", true}};
    // Every breakpoint hit at this stop is listed, while reason_text looked only at the first.
    if (stop.reason == debug::StopReason::Breakpoint) body["hitBreakpointIds"] = stop.breakpoints;
    if (stop.reason == debug::StopReason::Watchpoint) {
        // A watchpoint stop names its single watchpoint and shows the change as "old -> new".
        body["hitBreakpointIds"] = Json::array({stop.watchpoint});
        body["text"] = stop.old_value + " -> " + stop.new_value;
    }
    if (show_screen_) show_screen();
    event("stopped", std::move(body));
}

// The text screen, a line a row, from GBK to UTF-8.
void Server::show_screen() {
    if (!session_) return;
    const Machine& m = session_->machine();
    std::string text;
    for (unsigned row = 0; row < m.text.rows; ++row) {
        std::string line;
        for (unsigned column = 0; column < m.text.columns; ++column) {
            // The uint16_t cast wraps the address within the 16-bit memory.
            const uint8_t c = m.memory[uint16_t(TEXT_BUFFER + row * m.text.columns + column)];
            // Zero bytes read as spaces, so they are trimmed as trailing blanks below.
            line += c == 0 ? ' ' : char(c);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        const std::optional<std::string> utf8 = util::gbk_to_utf8(line);
        // A row that is not valid GBK is sent as its raw bytes.
        text += (utf8 ? *utf8 : line) + "\n";
    }
    output("screen:\n" + text, "stdout");
}

// Every handler that needs a program comes through here, so requests before launch fail with one
// message.
debug::Session& Server::session() {
    if (!session_) fail("no program has been launched");
    return *session_;
}

// The machine must still be running too, so a program that has finished cannot be continued or
// stepped.
void Server::need_stopped() {
    if (!session().stopped() || !session_->machine().running) fail("the program is not stopped");
}

// Variable references are valid for one stop only. Clearing containers_ makes stale ids fail in
// container(), and clearing stop_reported_ lets the next stop be reported.
void Server::resumed() {
    containers_.clear();
    stop_reported_ = false;
}

// ---- Start and configuration

Json Server::on_initialize(const Json&) {
    // Each flag promises a request handled in handle. Exception filters are empty because
    // setExceptionBreakpoints has nothing to set.
    return {
        {"supportsConfigurationDoneRequest", true},
        {"supportsFunctionBreakpoints", true},
        {"supportsConditionalBreakpoints", true},
        {"supportsHitConditionalBreakpoints", true},
        {"supportsLogPoints", true},
        {"supportsEvaluateForHovers", true},
        {"supportsSetVariable", true},
        {"supportsDataBreakpoints", true},
        {"supportsReadMemoryRequest", true},
        {"supportsWriteMemoryRequest", true},
        {"supportsDisassembleRequest", true},
        {"supportsInstructionBreakpoints", true},
        {"supportsSteppingGranularity", true},
        {"supportsLoadedSourcesRequest", true},
        {"supportsTerminateRequest", true},
        {"supportTerminateDebuggee", true},
        {"exceptionBreakpointFilters", Json::array()},
    };
}

// One launch per server. host_.launch builds the session, and its error text, when given, is
// preferred over the generic one.
Json Server::on_launch(const Json& arguments) {
    if (session_) fail("a program has been launched already");
    const std::string program = string_argument(arguments, "program");
    if (program.empty()) fail("launch: no 'program' to run");
    if (!host_.launch) fail("this server cannot launch programs");
    std::string error;
    debug::Session* s = host_.launch(arguments, error);
    if (!s) fail(error.empty() ? "cannot launch " + program : error);
    session_ = s;
    launch_arguments_ = arguments;
    // Only a JSON true turns these on; a string "true" does not.
    stop_on_entry_ =
        argument(arguments, "stopOnEntry").is_boolean() && arguments["stopOnEntry"].get<bool>();
    show_screen_ =
        argument(arguments, "showScreen").is_boolean() && arguments["showScreen"].get<bool>();
    // debug_file_ is the absolute path of NAME.dbg. source_path resolves source files from it.
    std::filesystem::path debug_file(program);
    debug_file.replace_extension(".dbg");
    std::error_code ec;
    debug_file_ = std::filesystem::absolute(debug_file, ec).string();
    // The running program's output goes to the client's console.
    session_->on_output = [this](const std::string& text) { output(text, "console"); };
    return Json::object();
}

// Only the first configurationDone counts. The entry stop is requested here, once the client has
// set its breakpoints.
Json Server::on_configuration_done(const Json&) {
    session();
    if (!configured_) {
        configured_ = true;
        if (stop_on_entry_) session_->stop_at_entry();
    }
    return Json::object();
}

// ---- Breakpoints

std::optional<int32_t> Server::source_index(const std::string& path) const {
    // Matches first by canonical path, then by the path as given, then by file name alone, so a
    // copy of a source elsewhere still maps to it.
    const debuginfo::DebugInfo& info = session_->info();
    std::error_code ec;
    // If the client's path cannot be canonicalized, the first pass is skipped.
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, ec);
    for (size_t i = 0; i < info.sources.size(); ++i) {
        std::error_code ec2;
        if (!ec && std::filesystem::weakly_canonical(source_path(int32_t(i)), ec2) == wanted &&
            !ec2)
            return int32_t(i);
    }
    if (std::optional<int32_t> found = info.find_source(path)) return found;
    // A copy of the source elsewhere: by its file name.
    return info.find_source(std::filesystem::path(path).filename().string());
}

// Resolves the file via debuginfo::source_file with the .dbg path, then makes it absolute and
// normal, so "/a/b/../c.c" becomes "/a/c.c".
std::string Server::source_path(int32_t source) const {
    std::filesystem::path file = debuginfo::source_file(session_->info(), source, debug_file_);
    std::error_code ec;
    return std::filesystem::absolute(file, ec).lexically_normal().string();
}

// A null Json for no source, such as -1 or an index past the list. Callers then leave "source"
// out.
Json Server::source_json(int32_t source) const {
    if (!session_ || source < 0 || size_t(source) >= session_->info().sources.size()) return Json();
    const std::string path = source_path(source);
    return {{"name", std::filesystem::path(path).filename().string()}, {"path", path}};
}

namespace {

// One answer of setBreakpoints and its kin.
Json breakpoint_json(const debug::Breakpoint& b, const Json& source) {
    // The line is omitted when 0, and instructionReference only appears on verified breakpoints.
    Json out = {{"id", b.id}, {"verified", b.verified}};
    if (b.line != 0) out["line"] = b.line;
    if (!source.is_null()) out["source"] = source;
    if (b.verified) out["instructionReference"] = instruction_reference(b.address);
    if (!b.message.empty()) out["message"] = b.message;
    return out;
}

// The options every kind of breakpoint takes.
void common_options(const Json& item, debug::BreakpointSpec& spec) {
    // Absent options become empty strings.
    spec.condition = string_argument(item, "condition");
    spec.hit_condition = string_argument(item, "hitCondition");
    spec.log_message = string_argument(item, "logMessage");
}

} // namespace

// DAP sends every breakpoint of a source at once, so the earlier ones for this path are removed
// first. The set is keyed by the client's path string.
Json Server::on_set_breakpoints(const Json& arguments) {
    debug::Session& s = session();
    const Json& source = argument(arguments, "source");
    const std::string path = source.is_object() ? string_argument(source, "path") : "";
    if (path.empty()) fail("setBreakpoints: the source has no path");
    std::vector<int>& ids = line_breakpoints_[path];
    for (int id : ids) s.remove_breakpoint(id);
    ids.clear();

    const std::optional<int32_t> index = source_index(path);
    Json list = Json::array();
    const Json& wanted = argument(arguments, "breakpoints");
    for (const Json& item : wanted.is_array() ? wanted : Json::array()) {
        const int64_t line = integer_argument(item, "line", 0);
        // A missing, zero, negative or over-large line gets an unverified entry with no id and
        // adds nothing to the session.
        if (line < 1 || line > INT32_MAX) {
            list.push_back({{"verified", false}, {"message", "no line number"}});
            continue;
        }
        debug::BreakpointSpec spec;
        spec.kind = debug::BreakpointKind::Line;
        spec.line = uint32_t(line);
        // The debug information's own spelling of the path is used when the source is known, so
        // the session can match it. Otherwise the client's path is kept.
        spec.source = index ? s.info().sources[size_t(*index)].path : path;
        common_options(item, spec);
        const debug::Breakpoint& b = s.add_breakpoint(spec);
        ids.push_back(b.id);
        // A verified breakpoint reports the source it resolved to. An unverified one echoes the
        // client's source back.
        list.push_back(breakpoint_json(b, b.verified ? source_json(b.source) : source));
    }
    return {{"breakpoints", list}};
}

// Like line breakpoints, the whole set is replaced on each request.
Json Server::on_set_function_breakpoints(const Json& arguments) {
    debug::Session& s = session();
    for (int id : function_breakpoints_) s.remove_breakpoint(id);
    function_breakpoints_.clear();
    Json list = Json::array();
    const Json& wanted = argument(arguments, "breakpoints");
    for (const Json& item : wanted.is_array() ? wanted : Json::array()) {
        debug::BreakpointSpec spec;
        spec.kind = debug::BreakpointKind::Function;
        spec.function = string_argument(item, "name");
        common_options(item, spec);
        const debug::Breakpoint& b = s.add_breakpoint(spec);
        function_breakpoints_.push_back(b.id);
        list.push_back(breakpoint_json(b, source_json(b.source)));
    }
    return {{"breakpoints", list}};
}

Json Server::on_set_instruction_breakpoints(const Json& arguments) {
    debug::Session& s = session();
    for (int id : instruction_breakpoints_) s.remove_breakpoint(id);
    instruction_breakpoints_.clear();
    Json list = Json::array();
    const Json& wanted = argument(arguments, "breakpoints");
    for (const Json& item : wanted.is_array() ? wanted : Json::array()) {
        const std::optional<uint32_t> at =
            parse_reference(string_argument(item, "instructionReference"));
        if (!at) {
            list.push_back({{"verified", false},
                            {"message", "not a code address: '" +
                                            string_argument(item, "instructionReference") + "'"}});
            continue;
        }
        debug::BreakpointSpec spec;
        spec.kind = debug::BreakpointKind::Address;
        // The offset may be negative. For example, "0x000100" with offset -4 gives 0xfc before the
        // mask.
        spec.address = uint32_t(int64_t(*at) + integer_argument(item, "offset", 0)) & IMAGE_MASK;
        common_options(item, spec);
        const debug::Breakpoint& b = s.add_breakpoint(spec);
        instruction_breakpoints_.push_back(b.id);
        list.push_back(breakpoint_json(b, source_json(b.source)));
    }
    return {{"breakpoints", list}};
}

// A data breakpoint's id is the expression that names the object, in the innermost
// frame's terms (where the session evaluates watch expressions).
Json Server::on_data_breakpoint_info(const Json& arguments) {
    debug::Session& s = session();
    const std::string name = string_argument(arguments, "name");
    std::string expression = name;
    // Without variablesReference the name is an expression in the frame given by frameId, which
    // defaults to the innermost one.
    unsigned frame = frame_index(arguments);
    // A name inside a scope or value container is turned into a full expression and takes that
    // container's frame.
    if (const Json& ref = argument(arguments, "variablesReference"); ref.is_number_integer()) {
        const Container& c = container(ref);
        expression = child_name(c, name);
        frame = c.frame;
    }
    std::string error;
    const std::optional<debug::Value> v = s.evaluate(expression, frame, error);
    const auto refuse = [&](const std::string& why) {
        // A null dataId tells the client the object cannot be watched, and why.
        return Json{{"dataId", nullptr}, {"description", why}};
    };
    if (!v) return refuse(error);
    if (!v->in_memory) return refuse("'" + expression + "' is not an object in memory");
    // A local of an outer frame is named by its address and type in the innermost one.
    if (frame != 0) {
        const std::string type = s.evaluator().types().name(v->type);
        expression = "*(" + type + " *)" + memory_reference(v->address);
        std::string check_error;
        const std::optional<debug::Value> again = s.evaluate(expression, 0, check_error);
        if (!again || again->address != v->address)
            return refuse("'" + name + "' can be watched from its own frame only");
    }
    // The size comes from the value's type and is only used in the description.
    const uint32_t size = s.evaluator().types().size(v->type);
    return {{"dataId", expression},
            {"description", expression + " (" + std::to_string(size) + " bytes at " +
                                memory_reference(v->address) + ")"},
            {"accessTypes", Json::array({"write"})},
            {"canPersist", false}};
}

Json Server::on_set_data_breakpoints(const Json& arguments) {
    debug::Session& s = session();
    for (int id : data_breakpoints_) s.remove_watchpoint(id);
    data_breakpoints_.clear();
    Json list = Json::array();
    const Json& wanted = argument(arguments, "breakpoints");
    for (const Json& item : wanted.is_array() ? wanted : Json::array()) {
        const std::string expression = string_argument(item, "dataId");
        const std::string access = string_argument(item, "accessType");
        // Only "write" access, or none given, is accepted. Conditions are refused.
        if (!access.empty() && access != "write") {
            list.push_back({{"verified", false},
                            {"message", "only writes can be watched, not '" + access + "'"}});
            continue;
        }
        if (!string_argument(item, "condition").empty() ||
            !string_argument(item, "hitCondition").empty()) {
            list.push_back(
                {{"verified", false}, {"message", "data breakpoints take no condition"}});
            continue;
        }
        std::string error;
        // The watchpoint is built from the dataId expression handed out by dataBreakpointInfo.
        const std::optional<debug::Watchpoint> w = s.add_watchpoint(expression, error);
        if (!w) {
            list.push_back({{"verified", false}, {"message", error}});
            continue;
        }
        data_breakpoints_.push_back(w->id);
        list.push_back({{"id", w->id}, {"verified", true}});
    }
    return {{"breakpoints", list}};
}

// ---- Running

Json Server::on_continue(const Json&) {
    need_stopped();
    resumed();
    session_->resume();
    return {{"allThreadsContinued", true}};
}

// step_out ignores granularity. For next and stepIn, instruction granularity means both step one
// instruction.
Json Server::on_step(const Json& arguments, void (debug::Session::*how)()) {
    need_stopped();
    resumed();
    const bool out = how == &debug::Session::step_out;
    if (!out && string_argument(arguments, "granularity") == "instruction")
        session_->step_instruction();
    else
        (session_->*how)();
    return Json::object();
}

// Pausing a program that is already stopped does nothing and still succeeds.
Json Server::on_pause(const Json&) {
    debug::Session& s = session();
    if (!s.stopped()) s.pause();
    return Json::object();
}

// host_.terminate runs at most once, for whichever end request comes first. Either flag makes
// process_pending return false.
Json Server::on_end(bool terminate) {
    if (!ended_ && !terminate_requested_ && host_.terminate) host_.terminate();
    if (terminate)
        terminate_requested_ = true;
    else
        ended_ = true;
    return Json::object();
}

// ---- Inspecting

unsigned Server::frame_index(const Json& arguments) const {
    const int64_t id = integer_argument(arguments, "frameId", 1);
    if (id < 1) fail("no frame " + std::to_string(id));
    return unsigned(id - 1);
}

// startFrame below 0 counts as 0, and levels 0 means all. With 5 frames, startFrame 3 and levels
// 0, frames 3 and 4 are sent with ids 4 and 5.
Json Server::on_stack_trace(const Json& arguments) {
    debug::Session& s = session();
    const std::vector<debug::Frame> frames = s.frames();
    const int64_t first = std::max<int64_t>(0, integer_argument(arguments, "startFrame", 0));
    int64_t levels = integer_argument(arguments, "levels", 0);
    if (levels <= 0) levels = int64_t(frames.size());
    Json list = Json::array();
    for (int64_t i = first; i < int64_t(frames.size()) && i < first + levels; ++i) {
        const debug::Frame& f = frames[size_t(i)];
        Json frame = {{"id", i + 1},
                      {"name", f.function ? f.function->name : s.where(f.pc)},
                      {"line", f.line},
                      {"column", f.line != 0 ? 1 : 0},
                      {"instructionPointerReference", instruction_reference(f.pc)}};
        if (Json source = source_json(f.source); !source.is_null()) frame["source"] = source;
        list.push_back(std::move(frame));
    }
    return {{"stackFrames", list}, {"totalFrames", frames.size()}};
}

// Returns a 1-based id, because variablesReference 0 means "nothing to expand" in DAP.
int Server::add_container(Container c) {
    containers_.push_back(std::move(c));
    return int(containers_.size());
}

const Server::Container& Server::container(const Json& reference) const {
    // A reference that is not an integer counts as 0 and fails.
    const int64_t id = reference.is_number_integer() ? reference.get<int64_t>() : 0;
    if (id < 1 || size_t(id) > containers_.size())
        fail("no variables with reference " + reference.dump());
    return containers_[size_t(id - 1)];
}

Json Server::on_scopes(const Json& arguments) {
    debug::Session& s = session();
    const unsigned frame = frame_index(arguments);
    // Each scopes request adds four containers, which last until the program resumes.
    if (frame >= s.frames().size()) fail("no frame " + std::to_string(frame + 1));
    using Kind = Container::Kind;
    const auto scope = [&](const char* name, Kind kind, const char* hint, bool expensive) {
        Json out = {{"name", name},
                    {"variablesReference", add_container({kind, frame, {}, {}})},
                    {"expensive", expensive}};
        if (hint) out["presentationHint"] = hint;
        return out;
    };
    return {{"scopes", Json::array({scope("Locals", Kind::Locals, "locals", false),
                                    scope("Arguments", Kind::Arguments, "arguments", false),
                                    scope("Globals", Kind::Globals, nullptr, false),
                                    scope("Registers", Kind::Registers, "registers", false)})}};
}

// The variables a container holds, each with its value.
std::vector<std::pair<std::string, debug::Value>> Server::members(const Container& c) {
    debug::Session& s = *session_;
    std::vector<std::pair<std::string, debug::Value>> out;
    // Value containers expand through the evaluator. Scope containers are rebuilt from the current
    // frames each time, and a frame that no longer exists gives nothing.
    if (c.kind == Container::Kind::Value) return s.evaluator().children(c.value);
    const std::vector<debug::Frame> frames = s.frames();
    if (c.frame >= frames.size()) return out;
    const debug::Frame& f = frames[c.frame];
    const auto add = [&](const debuginfo::Variable& v) {
        // Locals and parameters lie at frame_base plus their offset, wrapped to 16 bits.
        out.emplace_back(v.name, debug::Value{v.type, true, uint16_t(f.frame_base + v.offset), 0});
    };
    switch (c.kind) {
    case Container::Kind::Locals:
        if (f.function)
            for (const debuginfo::Variable* v : debug::locals_in_scope(*f.function, f.pc)) add(*v);
        break;
    case Container::Kind::Arguments:
        if (f.function)
            for (const debuginfo::Variable& v : f.function->parameters) add(v);
        break;
    case Container::Kind::Globals:
        // Globals tied to a function appear only in frames of that function. Those with no
        // function appear in every frame.
        for (const debuginfo::Global& g : s.info().globals)
            if (g.function.empty() || (f.function && g.function == f.function->name))
                out.emplace_back(g.name, debug::Value{g.type, true, g.address, 0});
        break;
    default: break;
    }
    return out;
}

// Builds the evaluate name of a child. For parent "p": "*" gives "*p", "[2]" gives "p[2]" and "x"
// gives "p.x". A scope's children are named by their plain names.
std::string Server::child_name(const Container& c, const std::string& name) const {
    if (c.kind != Container::Kind::Value) return name;
    if (name == "*") return "*" + operand(c.evaluate_name);
    if (!name.empty() && name.front() == '[') return operand(c.evaluate_name) + name;
    return operand(c.evaluate_name) + "." + name;
}

Json Server::variable_json(const std::string& name, const debug::Value& v,
                           const std::string& evaluate_name) {
    debug::Evaluator& e = session_->evaluator();
    Json out = {{"name", name},
                {"value", e.format(v)},
                {"type", e.types().name(v.type)},
                {"evaluateName", evaluate_name},
                {"variablesReference", 0}};
    if (v.in_memory) out["memoryReference"] = memory_reference(v.address);
    const std::vector<std::pair<std::string, debug::Value>> children = e.children(v);
    const debuginfo::Type& type = e.types().at(v.type);
    // A null pointer has nothing to show.
    const bool expandable =
        !children.empty() && (type.kind != debuginfo::TypeKind::Pointer || e.number(v) != 0);
    if (expandable) {
        out["variablesReference"] = add_container({Container::Kind::Value, 0, v, evaluate_name});
        if (type.kind == debuginfo::TypeKind::Array) out["indexedVariables"] = children.size();
    }
    return out;
}

Json Server::on_variables(const Json& arguments) {
    session();
    const Container c = container(argument(arguments, "variablesReference"));
    Json list = Json::array();
    // Registers are listed with fixed hex widths and cannot be expanded.
    if (c.kind == Container::Kind::Registers) {
        const Machine& m = session_->machine();
        const auto reg = [&](const char* name, uint32_t value, int digits) {
            list.push_back({{"name", name},
                            {"value", hex(value, digits)},
                            {"type", "register"},
                            {"variablesReference", 0}});
        };
        reg("pc", m.pc, 6);
        reg("a", m.a, 8);
        reg("b", m.b, 8);
        reg("condition", m.condition, 8);
        reg("stack_index", m.stack_index, 2);
        reg("frame_base", m.frame_base, 4);
        reg("frame_top", m.frame_top, 4);
        reg("string_pointer", m.string_pointer, 4);
        return {{"variables", list}};
    }
    std::vector<std::pair<std::string, debug::Value>> all = members(c);
    // Paging works as in stackTrace: start below 0 counts as 0, and a count of 0 or less means
    // all.
    const int64_t start = std::max<int64_t>(0, integer_argument(arguments, "start", 0));
    int64_t count = integer_argument(arguments, "count", 0);
    if (count <= 0) count = int64_t(all.size());
    for (int64_t i = start; i < int64_t(all.size()) && i < start + count; ++i) {
        auto& [name, value] = all[size_t(i)];
        list.push_back(variable_json(name, value, child_name(c, name)));
    }
    return {{"variables", list}};
}

Json Server::on_set_variable(const Json& arguments) {
    debug::Session& s = session();
    const Container c = container(argument(arguments, "variablesReference"));
    if (c.kind == Container::Kind::Registers) fail("registers cannot be set here");
    const std::string name = string_argument(arguments, "name");
    const std::string text = string_argument(arguments, "value");
    std::optional<debug::Value> target;
    // Looks the name up among the container's members. If two share a name, the last one is taken.
    for (auto& [member, value] : members(c))
        if (member == name) target = value;
    if (!target) fail("no variable '" + name + "'");
    std::string error;
    // The new value is any expression, evaluated in the container's frame. Only a number can be
    // stored, so struct and array results are refused.
    const std::optional<debug::Value> v = s.evaluate(text, c.frame, error);
    if (!v) fail("'" + text + "': " + error);
    if (s.evaluator().types().at(v->type).kind == debuginfo::TypeKind::Struct ||
        s.evaluator().types().at(v->type).kind == debuginfo::TypeKind::Array)
        fail("'" + text + "' is not a number");
    if (!s.evaluator().store(*target, s.evaluator().number(*v), error)) fail(error);
    // The answer reuses variable_json but drops name and evaluateName, which setVariable's
    // response does not carry.
    Json out = variable_json(name, *target, child_name(c, name));
    out.erase("name");
    out.erase("evaluateName");
    return out;
}

Json Server::on_evaluate(const Json& arguments) {
    debug::Session& s = session();
    const std::string expression = string_argument(arguments, "expression");
    const std::string context = string_argument(arguments, "context");
    const unsigned frame =
        argument(arguments, "frameId").is_number_integer() ? frame_index(arguments) : 0;
    std::string error;
    // Typed in the debug console, an assignment writes; watches and hovers only read.
    const std::optional<debug::Value> v = s.evaluate(expression, frame, error, context == "repl");
    if (!v) fail(error);
    // variable_json builds the container and memory reference. Only the fields evaluate's response
    // takes are copied out.
    Json out = variable_json(expression, *v, expression);
    Json result = {{"result", out["value"]},
                   {"type", out["type"]},
                   {"variablesReference", out["variablesReference"]}};
    if (out.contains("memoryReference")) result["memoryReference"] = out["memoryReference"];
    if (out.contains("indexedVariables")) result["indexedVariables"] = out["indexedVariables"];
    return result;
}

// ---- Memory and code

Json Server::on_read_memory(const Json& arguments) {
    debug::Session& s = session();
    const uint32_t base = reference_argument(arguments, "memoryReference");
    // Only the base must lie in memory. base plus offset is wrapped to 16 bits, and reading past
    // the top wraps to address 0.
    if (base >= MEMORY_SIZE) fail("no memory at " + hex(base, 4));
    const int64_t count = integer_argument(arguments, "count", -1);
    if (count < 0) fail("readMemory: no count");
    const uint16_t address = uint16_t(int64_t(base) + integer_argument(arguments, "offset", 0));
    // At most kMaxRead bytes are read. A count of MEMORY_SIZE + 10 reads the whole memory and
    // reports 10 unreadable bytes.
    const uint32_t n = uint32_t(std::min<int64_t>(count, kMaxRead));
    std::vector<uint8_t> bytes(n);
    for (uint32_t i = 0; i < n; ++i) bytes[i] = s.machine().memory[uint16_t(address + i)];
    Json out = {{"address", memory_reference(address)}, {"data", util::base64_encode(bytes)}};
    if (int64_t(n) < count) out["unreadableBytes"] = count - int64_t(n);
    return out;
}

Json Server::on_write_memory(const Json& arguments) {
    debug::Session& s = session();
    const uint32_t base = reference_argument(arguments, "memoryReference");
    if (base >= MEMORY_SIZE) fail("no memory at " + hex(base, 4));
    const std::optional<std::vector<uint8_t>> bytes =
        util::base64_decode(string_argument(arguments, "data"));
    if (!bytes) fail("writeMemory: the data is not base64");
    // The data may not exceed the memory's size. Like reads, writes wrap past the top of memory to
    // address 0.
    if (bytes->size() > MEMORY_SIZE) fail("writeMemory: more bytes than the memory holds");
    const uint16_t address = uint16_t(int64_t(base) + integer_argument(arguments, "offset", 0));
    for (size_t i = 0; i < bytes->size(); ++i)
        s.machine().memory[uint16_t(address + i)] = (*bytes)[i];
    return {{"bytesWritten", bytes->size()}};
}

Json Server::on_disassemble(const Json& arguments) {
    debug::Session& s = session();
    const uint32_t base = reference_argument(arguments, "memoryReference");
    const int64_t count = integer_argument(arguments, "instructionCount", 0);
    // 1 to 100000 instructions. instructionOffset may be negative and is passed to the session as
    // is.
    if (count <= 0 || count > 100000) fail("disassemble: instructionCount out of range");
    const uint32_t address =
        uint32_t(int64_t(base) + integer_argument(arguments, "offset", 0)) & IMAGE_MASK;
    const std::vector<debug::DisassembledInstruction> code = s.disassemble(
        address, int32_t(integer_argument(arguments, "instructionOffset", 0)), uint32_t(count));
    Json list = Json::array();
    // -2 is not any source index (source_json treats -1 as none), so the first instruction that
    // has a line always names its source.
    int32_t last_source = -2;
    uint32_t last_line = 0;
    for (const debug::DisassembledInstruction& d : code) {
        Json item = {{"address", instruction_reference(d.address)},
                     {"instructionBytes", d.bytes},
                     {"instruction", d.text}};
        // The symbol is shown only on a function's first instruction.
        if (const debuginfo::Function* f = s.info().function_at(d.address);
            f && f->low == d.address)
            item["symbol"] = f->name;
        if (d.line != 0) {
            item["line"] = d.line;
            // The source is named where it changes; the client keeps it for what follows.
            if (d.source != last_source || d.line != last_line)
                item["location"] = source_json(d.source);
            last_source = d.source;
            last_line = d.line;
        }
        list.push_back(std::move(item));
    }
    return {{"instructions", list}};
}

Json Server::on_loaded_sources(const Json&) {
    debug::Session& s = session();
    Json list = Json::array();
    // One entry per source in the debug information, in index order. Every index is in range, so
    // none is null.
    for (size_t i = 0; i < s.info().sources.size(); ++i) list.push_back(source_json(int32_t(i)));
    return {{"sources", list}};
}

Json Server::on_source(const Json& arguments) {
    session();
    const Json& source = argument(arguments, "source");
    const std::string path = source.is_object() ? string_argument(source, "path") : "";
    const std::optional<int32_t> index = path.empty() ? std::nullopt : source_index(path);
    if (!index) fail("no source '" + path + "' in the program");
    // The file read is the one the path resolved to, which may be a different spelling or copy
    // than the path the client sent.
    std::ifstream file(source_path(*index), std::ios::binary);
    if (!file) fail("cannot read " + source_path(*index));
    std::ostringstream text;
    text << file.rdbuf();
    return {{"content", text.str()}};
}

} // namespace orv::dap

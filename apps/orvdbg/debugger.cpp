// The debugger's commands as Debug Adapter Protocol requests.
#include "apps/orvdbg/debugger.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "lib/util/base64.h"

namespace orv::debugger {

using namespace std::chrono_literals;

// Raised by Ctrl-C; wait_for_stop takes it with exchange, so one press sends at most one pause,
// and resume clears it before the program runs.
std::atomic<bool> Debugger::interrupt{false};

namespace {

// Every request and pause that names a thread uses this id.
constexpr int kThread = 1; // the machine's one thread

// The digits are a minimum width padded with zeros, so hex(0xa3, 6) is "0x0000a3" and a wider
// value is never cut short.
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*" PRIx32, digits, value);
    return text;
}

// The last part of a path, e.g. "src/sum.c" gives "sum.c".
std::string file_name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Matches only whole path parts: "src/sum.c" ends with "sum.c" because a '/' comes before it, but
// "checksum.c" does not, because its character before "sum.c" is 'k'.
bool ends_with_path(const std::string& path, const std::string& end) {
    if (path == end) return true;
    return path.size() > end.size() &&
           path.compare(path.size() - end.size(), end.size(), end) == 0 &&
           path[path.size() - end.size() - 1] == '/';
}

// Picks the adapter's most detailed failure text: body.error.format first, then the response's
// message, then a fixed fallback when both are missing or empty.
std::string message_of(const Json& response) {
    if (response.contains("body") && response["body"].contains("error") &&
        response["body"]["error"].contains("format"))
        return response["body"]["error"]["format"].get<std::string>();
    const std::string message = response.value("message", "");
    return message.empty() ? "the adapter refused it" : message;
}

// "0x2000" or a number in the text of a value ("0x2010", "(int *) 0x2010").
std::optional<uint32_t> address_in(const std::string& text) {
    // The last "0x" is used, so the address after a type prefix is found. With no "0x" at all, the
    // whole text must parse as a number.
    const std::size_t at = text.rfind("0x");
    if (at == std::string::npos) {
        const std::optional<uint32_t> number = parse_number(text);
        return number;
    }
    // Only the hex digits after "0x" are taken, so "(int *) 0x2010" gives "0x2010" and anything
    // after the digits is dropped.
    std::size_t end = at + 2;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    return parse_number(text.substr(at, end - at));
}

} // namespace

// Every event the adapter passes to its callback ends up in on_event, which includes events that
// arrive while a request is waiting.
Debugger::Debugger(LaunchSettings settings) : settings_(std::move(settings)) {
    adapter_.on_event = [this](const Json& event) { on_event(event); };
}

// Ends the adapter and the program it runs.
Debugger::~Debugger() { quit(); }

// Returns a response only when it reports success. A failed request prints its message and returns
// nothing. If no response comes back, the adapter has gone: the session is marked ended, and the
// failure is reported once, guarded by failed_.
std::optional<Json> Debugger::request(const std::string& command, Json arguments) {
    std::optional<Json> response = adapter_.request(command, std::move(arguments));
    if (!response) {
        if (!failed_ && state_ != State::Ended) {
            std::fprintf(stderr, "orvdbg: the debug adapter has ended (%s)\n",
                         adapter_.stop(1s).c_str());
            failed_ = true;
        }
        state_ = State::Ended;
        return std::nullopt;
    }
    if (!response->value("success", false)) {
        std::printf("%s\n", message_of(*response).c_str());
        return std::nullopt;
    }
    return response;
}

// The first launch stops at the entry point so breakpoints can be set before any user code runs.
bool Debugger::start() { return launch(true); }

// Used by both start and run. It starts the adapter, initializes it, launches, sends every
// breakpoint, lets the program go with configurationDone, and waits for the first stop. Per-run
// state is reset here so that nothing from an earlier run carries over.
bool Debugger::launch(bool stop_on_entry) {
    std::string error;
    if (!adapter_.start(settings_.adapter, error)) {
        std::fprintf(stderr, "orvdbg: cannot start %s: %s\n", settings_.adapter[0].c_str(),
                     error.c_str());
        return false;
    }
    failed_ = false;
    initialized_ = false;
    // When execution starts by running rather than stopping at entry, the program counts as
    // already resumed. A later run then launches again instead of just continuing.
    resumed_ = !stop_on_entry;
    exit_code_.reset();
    frames_.clear();
    if (!request("initialize", {{"clientID", "orvdbg"},
                                {"clientName", "orvdbg"},
                                {"adapterID", "morvane"},
                                {"linesStartAt1", true},
                                {"columnsStartAt1", true},
                                {"pathFormat", "path"}}))
        return false;
    // The stop-on-entry flag from the caller overrides any value of that key in the user's launch
    // arguments.
    Json arguments = settings_.arguments;
    arguments["stopOnEntry"] = stop_on_entry;
    // Sent without waiting for its answer, because breakpoints can only go in after "initialized",
    // and the launch may be answered only later.
    const long long launch_seq = adapter_.send("launch", arguments);
    // The adapter says "initialized" when it takes breakpoints; a failed launch says why.
    while (!initialized_) {
        // Events are polled every 200 ms so that a launch that fails, or an adapter that dies, is
        // noticed even though "initialized" never arrives.
        std::optional<Json> event = adapter_.next_event(200ms);
        if (event) on_event(*event);
        if (initialized_) break;
        // The launch counts as over once it is answered or the adapter is gone. A failed answer,
        // or no answer at all, ends the launch; a successful answer just keeps the loop waiting
        // for "initialized".
        if (adapter_.answered(launch_seq) || adapter_.gone()) {
            const std::optional<Json> launched = adapter_.response(launch_seq);
            if (launched && !launched->value("success", false)) {
                std::fprintf(stderr, "orvdbg: %s\n", message_of(*launched).c_str());
                return false;
            }
            if (!launched) {
                std::fprintf(stderr, "orvdbg: the debug adapter ended at the launch (%s)\n",
                             adapter_.stop(1s).c_str());
                return false;
            }
        }
    }
    // The launch must have succeeded by now, even when "initialized" came first.
    const std::optional<Json> launched = adapter_.response(launch_seq);
    if (!launched || !launched->value("success", false)) {
        std::fprintf(stderr, "orvdbg: %s\n",
                     launched ? message_of(*launched).c_str() : "the debug adapter has ended");
        return false;
    }
    state_ = State::NotStarted;
    // The list of loaded sources is fetched only on the first launch; later runs keep the list
    // they already have.
    if (sources_.empty())
        if (const std::optional<Json> loaded = request("loadedSources"))
            for (const Json& source : loaded->at("body").value("sources", Json::array()))
                sources_.push_back(source.value("path", ""));
    // Must come before configurationDone, which lets the program run, so that breakpoints near the
    // start are not passed over.
    send_all_breakpoints();
    // From here the program may run (and stop) at any time.
    running_ = true;
    // running_ is set before this request. If a stopped event is handled while the request waits,
    // stopped() clears running_, and wait_for_stop then returns at once instead of waiting for a
    // stop that has already happened.
    if (!request("configurationDone")) return false;
    wait_for_stop();
    // False only when the program ended because the adapter failed; a program that simply ran to
    // its end still counts as started.
    return state_ != State::Ended || !failed_;
}

// Dispatches on the event name. Any other event is ignored.
void Debugger::on_event(const Json& message) {
    const std::string name = message.value("event", "");
    const Json body = message.value("body", Json::object());
    if (name == "initialized") {
        initialized_ = true;
    } else if (name == "output") {
        const std::string text = body.value("output", "");
        // Program output goes to stderr when the adapter marks it "stderr" and to stdout
        // otherwise; the two streams are not merged.
        std::fputs(text.c_str(), body.value("category", "") == "stderr" ? stderr : stdout);
        std::fflush(stdout);
    } else if (name == "stopped") {
        stopped(body);
    } else if (name == "exited") {
        // Only stored here; ended() prints it when "terminated" arrives, so the two events may
        // come in either order.
        exit_code_ = body.value("exitCode", 0);
    } else if (name == "terminated") {
        ended();
    }
}

// Blocks until a stopped or terminated event clears running_, or the adapter disappears. Polling
// every 100 ms lets a Ctrl-C become a single pause request.
void Debugger::wait_for_stop() {
    bool paused = false;
    while (running_) {
        if (interrupt.exchange(false) && !paused) {
            adapter_.send("pause", {{"threadId", kThread}});
            paused = true;
        }
        std::optional<Json> event = adapter_.next_event(100ms);
        if (event) {
            on_event(*event);
        } else if (adapter_.gone()) {
            std::fprintf(stderr, "orvdbg: the debug adapter has ended (%s)\n",
                         adapter_.stop(1s).c_str());
            failed_ = true;
            running_ = false;
            state_ = State::Ended;
        }
    }
    std::fflush(stdout);
}

// Resets everything tied to the previous stop: the cached frames, the selected frame (back to 0)
// and the list position. It then names the stop, removes hit temporary breakpoints, fetches the
// stack and prints where the program is.
void Debugger::stopped(const Json& body) {
    running_ = false;
    state_ = State::Stopped;
    frames_.clear();
    selected_ = 0;
    list_next_ = 0;
    // Which of our breakpoints stopped it; temporary ones go.
    std::string reason = body.value("reason", "");
    std::string what;
    std::vector<int> hit;
    // Each id the adapter reports is matched to the user's breakpoint through the id taken from
    // its setBreakpoints answer. Every matched breakpoint counts a hit, but only the first one
    // names the stop.
    for (const Json& id : body.value("hitBreakpointIds", Json::array()))
        for (UserBreakpoint& b : breakpoints_)
            if (b.adapter_id == id.get<int>()) {
                ++b.hits;
                hit.push_back(b.number);
                if (what.empty()) {
                    what = std::string(b.temporary ? "temporary " : "") +
                           (b.watch ? "watchpoint " : "breakpoint ") + std::to_string(b.number);
                    if (b.watch) what += " (" + b.expression + ")";
                }
            }
    const std::string description = body.value("description", "");
    if (reason == "data breakpoint" || reason == "watchpoint") {
        // The adapter says "... changed by FILE:LINE: OLD -> NEW".
        const std::size_t by = description.find("changed by ");
        if (by != std::string::npos) {
            // The literal "changed by " is 11 characters long. For "x changed by sum.c:7: 3 -> 4",
            // the writer is "sum.c:7" and the values are "3 -> 4".
            std::string rest = description.substr(by + 11);
            const std::size_t colon = rest.find(": ");
            std::string writer = colon == std::string::npos ? rest : rest.substr(0, colon);
            std::string values = colon == std::string::npos ? "" : rest.substr(colon + 2);
            if (const std::size_t arrow = values.find(" -> "); arrow != std::string::npos)
                values.replace(arrow, 4, " \xE2\x86\x92 ");
            what = (what.empty() ? std::string("watchpoint") : what) + ": " + values +
                   ", written at " + writer;
        } else if (what.empty()) {
            what = description;
        }
    } else if (what.empty()) {
        // The stop's own reason is used only when none of the user's breakpoints matched.
        if (reason == "step")
            what = step_name_;
        else if (reason == "pause")
            what = "paused";
        else if (reason == "entry")
            what = "entry";
        else if (reason == "breakpoint")
            what = "breakpoint";
        else if (!description.empty())
            what = description;
        else
            what = reason;
        // The program's own break at a line marker.
        if (description.find("line-marker") != std::string::npos) what = "line-marker break";
    }
    // Temporary breakpoints are gone at their first stop.
    std::set<std::string> groups;
    // A copy is kept before erasing, because the erase invalidates the iterator. The group is then
    // sent again without the removed breakpoint, so the adapter drops it too.
    for (int number : hit)
        for (auto it = breakpoints_.begin(); it != breakpoints_.end(); ++it)
            if (it->number == number && it->temporary) {
                const UserBreakpoint gone = *it;
                breakpoints_.erase(it);
                send_group_of(gone);
                break;
            }

    // Up to 64 frames are cached in frames_; backtrace, frame selection and evaluation all read
    // from this cache.
    const std::optional<Json> trace =
        request("stackTrace", {{"threadId", kThread}, {"startFrame", 0}, {"levels", 64}});
    if (trace)
        for (const Json& f : trace->at("body").value("stackFrames", Json::array())) {
            FrameInfo frame;
            frame.id = f.value("id", 0);
            frame.name = f.value("name", "??");
            frame.line = f.value("line", 0u);
            frame.pc = f.value("instructionPointerReference", "");
            if (f.contains("source") && f["source"].is_object()) {
                frame.path = f["source"].value("path", "");
                frame.file = f["source"].value("name", file_name(frame.path));
            }
            frames_.push_back(std::move(frame));
        }
    std::printf("%s", what.c_str());
    if (!frames_.empty())
        print_frame_line(frames_[0], ", ");
    else
        std::printf("\n");
}

// Prints the frame's function, file and line, then its source text. It also moves the list
// position to that line, so a plain list that follows shows the lines around it.
void Debugger::print_frame_line(const FrameInfo& frame, const char* prefix) {
    std::printf("%s", prefix);
    if (frame.path.empty() || frame.line == 0) {
        // Outside the line table (the start-up code before main): the address alone.
        if (frame.name == frame.pc || frame.name.empty())
            std::printf("at %s\n", frame.pc.c_str());
        else
            std::printf("%s in %s\n", frame.pc.c_str(), frame.name.c_str());
        return;
    }
    std::printf("%s at %s:%" PRIu32 "\n", frame.name.c_str(), frame.file.c_str(), frame.line);
    const std::string text = source_line(frame.path, frame.line);
    // The source line is printed even when it is blank, as long as it lies inside the file.
    if (!text.empty() || frame.line <= source_lines(frame.path).size())
        std::printf("%6" PRIu32 " | %s\n", frame.line, text.c_str());
    list_path_ = frame.path;
    list_next_ = frame.line;
}

// The early return makes this idempotent: a terminated event after quit, or a second one, prints
// nothing more.
void Debugger::ended() {
    if (state_ == State::Ended) return;
    running_ = false;
    state_ = State::Ended;
    frames_.clear();
    if (exit_code_)
        std::printf("the program has ended with status %d\n", *exit_code_);
    else
        std::printf("the program has ended\n");
}

// Prints why a command that needs a stopped program cannot run: the program has either ended or is
// still running.
bool Debugger::require_stop() {
    if (state_ == State::Stopped) return true;
    std::printf(state_ == State::Ended ? "the program has ended; run starts it again\n"
                                       : "the program is not stopped\n");
    return false;
}

// Sends a continue or step request and blocks until the next stop or the end of the program. It
// returns false when the program was not stopped or the request failed.
bool Debugger::resume(const std::string& command, Json arguments) {
    if (!require_stop()) return false;
    // How a step's stop is named: after the command that made it.
    const bool instruction = arguments.value("granularity", "") == "instruction";
    // For example, ("next", instruction) gives "nexti" and "stepOut" gives "finish". stopped()
    // uses this name when the reason is "step".
    step_name_ = command == "next"      ? (instruction ? "nexti" : "next")
                 : command == "stepIn"  ? (instruction ? "stepi" : "step")
                 : command == "stepOut" ? "finish"
                                        : "step";
    arguments["threadId"] = kThread;
    interrupt = false; // a Ctrl-C at the prompt does not pause what runs now
    // Nothing is marked as running until the request succeeds, so a refused step leaves the stop
    // as it was.
    if (!request(command, arguments)) return false;
    resumed_ = true;
    running_ = true;
    frames_.clear();
    wait_for_stop();
    return true;
}

// ---- Breakpoints

std::optional<std::string> Debugger::find_source(const std::string& file) {
    // The first loaded source that ends with the given name at a path boundary.
    for (const std::string& path : sources_)
        if (ends_with_path(path, file)) return path;
    return std::nullopt;
}

// The file a LINE-only location means, tried in this order: the file given, the selected frame's
// file, the file listed last, and finally the first loaded source.
std::optional<std::string> Debugger::source_for_line(const std::string& file) {
    if (!file.empty()) return file;
    if (!frames_.empty() && !frames_[selected_].path.empty()) return frames_[selected_].path;
    if (!list_path_.empty()) return list_path_;
    if (!sources_.empty()) return sources_.front();
    return std::nullopt;
}

// Results are matched to breakpoints by position: result i belongs to sent[i]. The pointers point
// into breakpoints_, so that vector must not change between building the list and this call. A
// result with no id gets -1, which no hitBreakpointIds entry is expected to match.
void Debugger::take_results(const Json& response, const std::vector<UserBreakpoint*>& sent) {
    const Json results = response.at("body").value("breakpoints", Json::array());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        UserBreakpoint& b = *sent[i];
        if (i >= results.size()) {
            b.verified = false;
            b.where = "the adapter did not answer for it";
            continue;
        }
        const Json& r = results[i];
        b.adapter_id = r.value("id", -1);
        b.verified = r.value("verified", false);
        std::string where;
        if (r.contains("source") && r["source"].is_object() && r.contains("line"))
            where = r["source"].value("name", file_name(r["source"].value("path", ""))) + ":" +
                    std::to_string(r.value("line", 0));
        else if (r.contains("line"))
            where = "line " + std::to_string(r.value("line", 0));
        if (r.contains("instructionReference"))
            where += (where.empty() ? "" : ", ") + r.value("instructionReference", "");
        const std::string message = r.value("message", "");
        // For a breakpoint that is not verified, the adapter's message replaces the location, so
        // the listing shows why it is pending.
        if (!b.verified)
            where = message.empty() ? "nowhere" : message;
        else if (!message.empty())
            where += " (" + message + ")";
        b.where = where;
    }
}

// Sends the full set of line breakpoints for one source. In the Debug Adapter Protocol,
// setBreakpoints replaces every breakpoint the adapter holds for that source, so an empty list
// clears them, which is how deleting the last one works.
void Debugger::send_line_breakpoints(const std::string& source) {
    Json list = Json::array();
    std::vector<UserBreakpoint*> sent;
    for (UserBreakpoint& b : breakpoints_)
        if (!b.watch && b.location.kind == LocationKind::Line && b.source == source) {
            Json entry = {{"line", b.location.line}};
            if (!b.condition.empty()) entry["condition"] = b.condition;
            list.push_back(entry);
            sent.push_back(&b);
        }
    if (const std::optional<Json> response =
            request("setBreakpoints", {{"source", {{"path", source}, {"name", file_name(source)}}},
                                       {"breakpoints", list}}))
        take_results(*response, sent);
}

// Like the line groups, this request replaces all function breakpoints at once, so the whole group
// is always sent.
void Debugger::send_function_breakpoints() {
    Json list = Json::array();
    std::vector<UserBreakpoint*> sent;
    for (UserBreakpoint& b : breakpoints_)
        if (!b.watch && b.location.kind == LocationKind::Function) {
            Json entry = {{"name", b.location.function}};
            if (!b.condition.empty()) entry["condition"] = b.condition;
            list.push_back(entry);
            sent.push_back(&b);
        }
    if (const std::optional<Json> response =
            request("setFunctionBreakpoints", {{"breakpoints", list}}))
        take_results(*response, sent);
}

// Addresses go out as six-digit hex instruction references, the same form that list_breakpoints
// prints.
void Debugger::send_address_breakpoints() {
    Json list = Json::array();
    std::vector<UserBreakpoint*> sent;
    for (UserBreakpoint& b : breakpoints_)
        if (!b.watch && b.location.kind == LocationKind::Address) {
            Json entry = {{"instructionReference", hex(b.location.address, 6)}};
            if (!b.condition.empty()) entry["condition"] = b.condition;
            list.push_back(entry);
            sent.push_back(&b);
        }
    if (const std::optional<Json> response =
            request("setInstructionBreakpoints", {{"breakpoints", list}}))
        take_results(*response, sent);
}

// Watches only writes. The data ids came from dataBreakpointInfo during the current run.
void Debugger::send_watchpoints() {
    Json list = Json::array();
    std::vector<UserBreakpoint*> sent;
    for (UserBreakpoint& b : breakpoints_)
        if (b.watch) {
            list.push_back({{"dataId", b.data_id}, {"accessType", "write"}});
            sent.push_back(&b);
        }
    if (const std::optional<Json> response = request("setDataBreakpoints", {{"breakpoints", list}}))
        take_results(*response, sent);
}

// Sends again the one group that b belongs to. It is called after any change, because each request
// replaces the whole group.
void Debugger::send_group_of(const UserBreakpoint& b) {
    if (b.watch)
        send_watchpoints();
    else if (b.location.kind == LocationKind::Line)
        send_line_breakpoints(b.source);
    else if (b.location.kind == LocationKind::Function)
        send_function_breakpoints();
    else
        send_address_breakpoints();
}

// Sends every line source, the function group and the address group at the start of a launch, one
// request each. Groups with no breakpoints are skipped, since the new adapter has none yet.
void Debugger::send_all_breakpoints() {
    std::set<std::string> sources;
    bool functions = false, addresses = false;
    for (const UserBreakpoint& b : breakpoints_) {
        if (b.watch) continue;
        if (b.location.kind == LocationKind::Line) sources.insert(b.source);
        functions |= b.location.kind == LocationKind::Function;
        addresses |= b.location.kind == LocationKind::Address;
    }
    for (const std::string& source : sources) send_line_breakpoints(source);
    if (functions) send_function_breakpoints();
    if (addresses) send_address_breakpoints();
    // A watchpoint names an object of a frame that a new run does not have yet.
    std::erase_if(breakpoints_, [](const UserBreakpoint& b) { return b.watch; });
}

// A LINE location is tied to a full source path when the breakpoint is created, so later file
// changes do not move it. next_number_ advances only after that succeeds, so a rejected breakpoint
// uses up no number.
void Debugger::add_breakpoint(const Command& command, bool temporary) {
    UserBreakpoint b;
    b.number = next_number_;
    b.temporary = temporary;
    b.location = *command.location;
    b.condition = command.condition;
    if (b.location.kind == LocationKind::Line) {
        const std::optional<std::string> source = source_for_line(b.location.file);
        if (!source) {
            std::printf("no current file: give FILE:LINE\n");
            return;
        }
        b.source = *source;
    }
    ++next_number_;
    breakpoints_.push_back(b);
    send_group_of(b);
    // The result is read from the stored element, because take_results wrote into the vector entry
    // and not into the local copy b.
    for (const UserBreakpoint& added : breakpoints_)
        if (added.number == b.number)
            std::printf("%s %d %s %s\n", temporary ? "temporary breakpoint" : "breakpoint",
                        b.number, added.verified ? "at" : "pending:", added.where.c_str());
}

// The expression is resolved in the selected frame. The watchpoint is created only when the
// adapter returns a string dataId for it.
void Debugger::add_watchpoint(const std::string& expression) {
    if (!require_stop()) return;
    Json arguments = {{"name", expression}};
    if (!frames_.empty()) arguments["frameId"] = frames_[selected_].id;
    const std::optional<Json> info = request("dataBreakpointInfo", arguments);
    if (!info) return;
    const Json body = info->at("body");
    if (!body.contains("dataId") || !body["dataId"].is_string()) {
        std::printf("cannot watch %s: %s\n", expression.c_str(),
                    body.value("description", "no such object").c_str());
        return;
    }
    UserBreakpoint b;
    b.number = next_number_++;
    b.watch = true;
    b.expression = expression;
    b.data_id = body["dataId"].get<std::string>();
    breakpoints_.push_back(b);
    send_watchpoints();
    for (const UserBreakpoint& added : breakpoints_)
        if (added.number == b.number) {
            if (added.verified)
                std::printf("watchpoint %d: %s\n", b.number, expression.c_str());
            else
                std::printf("watchpoint %d not set: %s\n", b.number, added.where.c_str());
        }
}

// An empty list deletes everything. Unknown numbers are reported and skipped, while the rest are
// still removed.
void Debugger::delete_breakpoints(const std::vector<int>& numbers) {
    std::vector<UserBreakpoint> removed;
    if (numbers.empty()) {
        removed = std::move(breakpoints_);
        breakpoints_.clear();
    }
    for (int number : numbers) {
        const auto it = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                     [&](const UserBreakpoint& b) { return b.number == number; });
        if (it == breakpoints_.end()) {
            std::printf("no breakpoint %d\n", number);
            continue;
        }
        removed.push_back(*it);
        breakpoints_.erase(it);
    }
    // After the program has ended there is no adapter to tell; the next launch sends only the
    // breakpoints that remain.
    if (state_ == State::Ended) return;
    std::set<std::string> done;
    // Builds one key per group: the source path for line breakpoints, and a key from the watch
    // flag or the kind for the others. The set then makes sure each affected group is sent only
    // once.
    for (const UserBreakpoint& b : removed) {
        const std::string group = b.watch ? "\1watch"
                                  : b.location.kind == LocationKind::Line
                                      ? b.source
                                      : "\1" + std::to_string(int(b.location.kind));
        if (done.insert(group).second) send_group_of(b);
    }
}

void Debugger::list_breakpoints() {
    if (breakpoints_.empty()) {
        std::printf("no breakpoints or watchpoints\n");
        return;
    }
    std::printf("Num  Type        Disp  What\n");
    for (const UserBreakpoint& b : breakpoints_) {
        std::string what;
        if (b.watch) {
            what = b.expression;
        } else if (b.location.kind == LocationKind::Line) {
            what = file_name(b.source) + ":" + std::to_string(b.location.line);
        } else if (b.location.kind == LocationKind::Function) {
            what = b.location.function;
        } else {
            what = "*" + hex(b.location.address, 6);
        }
        // The adapter's location is added only when it says something the spec does not already
        // say.
        if (!b.watch && b.verified && !b.where.empty() && b.where != what) {
            // "sum.c:16 (0x0000a3)", "add (at sum.c:5, 0x000020)"
            if (b.where.rfind(what + ", ", 0) == 0)
                what += " (" + b.where.substr(what.size() + 2) + ")";
            else
                what += " (at " + b.where + ")";
        }
        if (!b.verified) what += " (pending: " + b.where + ")";
        std::printf("%-4d %-11s %-5s %s\n", b.number, b.watch ? "watchpoint" : "breakpoint",
                    b.temporary ? "del" : "keep", what.c_str());
        if (!b.condition.empty()) std::printf("        stop only if %s\n", b.condition.c_str());
        // Counted by stopped() from the ids the adapter reports; the count is kept across later
        // stops.
        if (b.hits > 0) std::printf("        hit %u time%s\n", b.hits, b.hits == 1 ? "" : "s");
    }
}

// ---- Frames and values

void Debugger::backtrace(std::optional<int> limit) {
    // With no limit, or a limit of zero or less, every cached frame is shown. For example, a limit
    // of 3 with 10 frames prints #0 to #2 and then "(7 more frames)".
    if (!require_stop()) return;
    const int count = static_cast<int>(frames_.size());
    const int shown = limit && *limit > 0 ? std::min(*limit, count) : count;
    for (int i = 0; i < shown; ++i) {
        const FrameInfo& f = frames_[i];
        std::printf("%s#%-2d ", i == selected_ ? "*" : " ", i);
        if (f.path.empty() || f.line == 0)
            std::printf("%s in %s\n", f.pc.c_str(), f.name.c_str());
        else
            std::printf("%s at %s:%" PRIu32 "\n", f.name.c_str(), f.file.c_str(), f.line);
    }
    if (shown < count) std::printf("(%d more frames)\n", count - shown);
}

// Frame 0 is the innermost frame, and higher numbers are callers. The index is checked against the
// cached stack before it is selected.
void Debugger::select_frame(int frame) {
    if (!require_stop()) return;
    if (frame < 0 || frame >= static_cast<int>(frames_.size())) {
        std::printf("no frame %d: the frames are 0 to %d\n", frame,
                    static_cast<int>(frames_.size()) - 1);
        return;
    }
    selected_ = frame;
    print_frame_line(frames_[frame], ("#" + std::to_string(frame) + "  ").c_str());
}

// Expands a value that has a variables reference, asking the adapter for its children. Nesting
// stops once depth passes 2, so values are expanded at most three levels deep, and more than 32
// children end in ", ...".
std::string Debugger::expanded(const std::string& value, int reference, int depth) {
    if (reference <= 0 || depth > 2) return value;
    const std::optional<Json> children = request("variables", {{"variablesReference", reference}});
    if (!children) return value;
    const Json list = children->at("body").value("variables", Json::array());
    if (list.empty()) return value;
    // Arrays show their elements, structs their members by name, pointers what they point to.
    std::string text = "{";
    std::size_t shown = 0;
    for (const Json& child : list) {
        if (shown == 32) {
            text += ", ...";
            break;
        }
        const std::string name = child.value("name", "");
        const std::string item =
            expanded(child.value("value", ""), child.value("variablesReference", 0), depth + 1);
        text +=
            (shown++ ? ", " : "") + (name.empty() || name[0] == '[' ? item : name + " = " + item);
    }
    return text + "}";
}

// Prints in the selected frame. For an assignment, only the part before the first '=' is echoed:
// for "x = 5" the target is "x ", so the output reads "x = " followed by the value the adapter
// returns.
void Debugger::evaluate(const std::string& expression, bool assignment) {
    if (!require_stop()) return;
    Json arguments = {{"expression", expression}, {"context", "repl"}};
    if (!frames_.empty()) arguments["frameId"] = frames_[selected_].id;
    const std::optional<Json> response = request("evaluate", arguments);
    if (!response) return;
    const Json body = response->at("body");
    std::string result = body.value("result", "");
    // Only a placeholder "{...}" result is expanded into its children.
    if (result == "{...}") result = expanded(result, body.value("variablesReference", 0), 0);
    if (assignment) {
        // The new value of what was assigned.
        const std::string target = expression.substr(0, expression.find('='));
        std::printf("%s= %s\n", target.c_str(), result.c_str());
    } else {
        std::printf("%s = %s\n", expression.c_str(), result.c_str());
    }
}

// The scope is matched by the name the adapter gives it, such as "Locals" or "Registers". If the
// frame has no such scope, that is reported rather than printing an empty list.
void Debugger::show_scope(const std::string& name) {
    if (!require_stop()) return;
    if (frames_.empty()) {
        std::printf("no frame\n");
        return;
    }
    const std::optional<Json> scopes = request("scopes", {{"frameId", frames_[selected_].id}});
    if (!scopes) return;
    for (const Json& scope : scopes->at("body").value("scopes", Json::array())) {
        if (scope.value("name", "") != name) continue;
        const std::optional<Json> variables =
            request("variables", {{"variablesReference", scope.value("variablesReference", 0)}});
        if (!variables) return;
        const Json list = variables->at("body").value("variables", Json::array());
        if (list.empty()) std::printf("no %s\n", name == "Arguments" ? "arguments" : "locals");
        for (const Json& v : list) {
            std::string value = v.value("value", "");
            if (value == "{...}") value = expanded(value, v.value("variablesReference", 0), 0);
            std::printf("%s = %s\n", v.value("name", "").c_str(), value.c_str());
        }
        return;
    }
    std::printf("no %s here\n", name.c_str());
}

// Reads count units at the address. A unit is 1 byte for format 'b' and a 4-byte word for any
// other format.
void Debugger::examine(const Command& command) {
    if (!require_stop()) return;
    std::optional<uint32_t> address = command.address;
    if (!address) {
        // An expression: its value is the address (&total, a pointer, an array).
        Json arguments = {{"expression", command.expression}, {"context", "watch"}};
        if (!frames_.empty()) arguments["frameId"] = frames_[selected_].id;
        const std::optional<Json> response = request("evaluate", arguments);
        if (!response) return;
        const Json body = response->at("body");
        // The value's memory reference is preferred; if there is none, the printed result must
        // contain the address.
        address = address_in(body.value("memoryReference", body.value("result", "")));
        if (!address) {
            std::printf("%s is no address: %s\n", command.expression.c_str(),
                        body.value("result", "").c_str());
            return;
        }
    }
    const uint32_t unit = command.format == 'b' ? 1 : 4;
    const std::optional<Json> response = request(
        "readMemory",
        {{"memoryReference", hex(*address, 4)}, {"offset", 0}, {"count", command.count * unit}});
    if (!response) return;
    const Json body = response->at("body");
    const std::vector<uint8_t> data =
        util::base64_decode(body.value("data", "")).value_or(std::vector<uint8_t>{});
    // Rows are labelled from the address the adapter reports, falling back to the requested
    // address.
    const uint32_t start = address_in(body.value("address", hex(*address, 4))).value_or(*address);
    // A short read still prints the bytes that could be read.
    if (data.size() < std::size_t{command.count} * unit)
        std::printf("only %zu of %" PRIu32 " bytes from %s can be read\n", data.size(),
                    command.count * unit, hex(start, 4).c_str());
    if (unit == 1) {
        for (std::size_t i = 0; i < data.size(); i += 8) {
            // Rows are labelled with only the low 16 bits of the address, in four hex digits.
            std::printf("%s:", hex(uint32_t(start + i) & 0xFFFF, 4).c_str());
            for (std::size_t j = i; j < data.size() && j < i + 8; ++j)
                std::printf(" %02x", data[j]);
            std::printf("\n");
        }
        return;
    }
    for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
        // The words are little-endian: bytes 01 00 00 00 give 1. Each word is printed in hex and
        // as a signed number, so 0xFFFFFFFF shows as -1.
        const uint32_t value = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 |
                               uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24;
        std::printf("%s: 0x%08" PRIx32 " %11" PRId32 "\n",
                    hex(uint32_t(start + i) & 0xFFFF, 4).c_str(), value,
                    static_cast<int32_t>(value));
    }
}

// Starts at the given address or at the selected frame's pc. The "=>" marker is found by comparing
// addresses as numbers, so padding differences such as "0x00a3" and "0x0000a3" still match.
void Debugger::disassemble(const Command& command) {
    if (!require_stop()) return;
    std::string at;
    if (command.address)
        at = hex(*command.address, 6);
    else if (!frames_.empty())
        at = frames_[selected_].pc;
    if (at.empty()) {
        std::printf("no address to start at: disassemble ADDRESS\n");
        return;
    }
    const std::optional<Json> response =
        request("disassemble", {{"memoryReference", at},
                                {"instructionOffset", 0},
                                {"instructionCount", command.count},
                                {"resolveSymbols", true}});
    if (!response) return;
    const std::string here = frames_.empty() ? "" : frames_[selected_].pc;
    const auto number = [](const std::string& text) { return address_in(text).value_or(~0u); };
    for (const Json& i : response->at("body").value("instructions", Json::array())) {
        const std::string address = i.value("address", "");
        const bool current = !here.empty() && number(address) == number(here);
        std::string line =
            i.contains("line") ? "  ; line " + std::to_string(i.value("line", 0)) : "";
        std::printf("%s %s  %-14s %s%s\n", current ? "=>" : "  ", address.c_str(),
                    i.value("instructionBytes", "").c_str(), i.value("instruction", "").c_str(),
                    line.c_str());
    }
}

void Debugger::list(const Command& command) {
    std::string path = list_path_;
    uint32_t first = list_next_ > 5 ? list_next_ - 5 : 1;
    if (command.location) {
        if (!command.location->file.empty()) {
            // A file name that matches no loaded source is tried as a path in its own right.
            const std::optional<std::string> found = find_source(command.location->file);
            path = found ? *found : command.location->file;
        } else if (path.empty() && !sources_.empty()) {
            path = sources_.front();
        }
        first = command.location->line > 5 ? command.location->line - 5 : 1;
    } else if (list_next_ == 0 && !frames_.empty() && !frames_[selected_].path.empty()) {
        path = frames_[selected_].path;
        first = frames_[selected_].line > 5 ? frames_[selected_].line - 5 : 1;
    } else if (!command.location && list_next_ != 0 && list_path_ == path) {
        // A plain list again: the lines after those shown last.
    }
    if (path.empty()) {
        if (sources_.empty()) {
            std::printf("no source to list\n");
            return;
        }
        path = sources_.front();
    }
    // The reference stays valid, because entries in files_ are never removed.
    const std::vector<std::string>& lines = source_lines(path);
    if (lines.empty()) {
        std::printf("cannot read %s\n", path.c_str());
        return;
    }
    if (first > lines.size()) {
        std::printf("%s has %zu lines\n", file_name(path).c_str(), lines.size());
        return;
    }
    const uint32_t last = std::min<uint32_t>(first + 9, static_cast<uint32_t>(lines.size()));
    for (uint32_t line = first; line <= last; ++line)
        std::printf("%6" PRIu32 " | %s\n", line, lines[line - 1].c_str());
    list_path_ = path;
    list_next_ = last + 6; // the next plain list starts after these lines
}

// Each path is read once and cached. A file that cannot be read is cached as an empty list too,
// and is not read again.
const std::vector<std::string>& Debugger::source_lines(const std::string& path) {
    auto [entry, added] = files_.try_emplace(path);
    if (added) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) entry->second.push_back(line);
    }
    return entry->second;
}

// Lines are numbered from 1. Any line outside the file gives an empty string.
std::string Debugger::source_line(const std::string& path, uint32_t line) {
    const std::vector<std::string>& lines = source_lines(path);
    return line >= 1 && line <= lines.size() ? lines[line - 1] : "";
}

// ---- Commands

bool Debugger::execute(const Command& command) {
    // Returns false to end the session: after quit, after a launch that fails, or once the adapter
    // has failed.
    switch (command.kind) {
    case CommandKind::Break: add_breakpoint(command, false); break;
    case CommandKind::TemporaryBreak: add_breakpoint(command, true); break;
    case CommandKind::Delete: delete_breakpoints(command.numbers); break;
    case CommandKind::InfoBreakpoints: list_breakpoints(); break;
    case CommandKind::Watch: add_watchpoint(command.expression); break;
    case CommandKind::Continue: resume("continue"); break;
    case CommandKind::Next: resume("next"); break;
    case CommandKind::Step: resume("stepIn"); break;
    case CommandKind::Finish: resume("stepOut"); break;
    case CommandKind::StepInstruction: resume("stepIn", {{"granularity", "instruction"}}); break;
    case CommandKind::NextInstruction: resume("next", {{"granularity", "instruction"}}); break;
    case CommandKind::Advance:
        // Checked first so that no temporary breakpoint is left behind when the program cannot be
        // continued.
        if (!require_stop()) break;
        add_breakpoint(command, true);
        resume("continue");
        break;
    case CommandKind::Backtrace: backtrace(command.number); break;
    case CommandKind::Frame:
        if (command.number)
            select_frame(*command.number);
        else
            select_frame(selected_);
        break;
    // Up moves toward callers, which have higher frame numbers. Down moves back toward frame 0.
    case CommandKind::Up: select_frame(selected_ + command.number.value_or(1)); break;
    case CommandKind::Down: select_frame(selected_ - command.number.value_or(1)); break;
    case CommandKind::Print: evaluate(command.expression, false); break;
    case CommandKind::SetVariable: evaluate(command.expression, true); break;
    case CommandKind::InfoLocals: show_scope("Locals"); break;
    case CommandKind::InfoArgs: show_scope("Arguments"); break;
    case CommandKind::InfoGlobals: show_scope("Globals"); break;
    case CommandKind::InfoRegisters: show_scope("Registers"); break;
    case CommandKind::Examine: examine(command); break;
    case CommandKind::Disassemble: disassemble(command); break;
    case CommandKind::List: list(command); break;
    case CommandKind::Run:
        // While still stopped at the entry point of the first run, run just continues instead of
        // starting a new program.
        if (state_ == State::Stopped && !resumed_) {
            resume("continue");
            break;
        }
        // Otherwise the old adapter and its program are ended before a fresh launch that does not
        // stop at entry.
        quit();
        std::printf("starting the program again\n");
        if (!launch(false)) return false;
        break;
    case CommandKind::Quit: return false;
    case CommandKind::Help: std::fputs(help_text().c_str(), stdout); break;
    }
    std::fflush(stdout);
    return !failed_;
}

// Asks the adapter to end the program, unless the adapter is already gone, and then gives it up to
// 5 s to stop. The destructor calls this too, so it returns at once when no adapter is running.
void Debugger::quit() {
    if (!adapter_.running()) return;
    if (!adapter_.gone()) {
        const long long seq = adapter_.send("disconnect", {{"terminateDebuggee", true}});
        (void)seq;
    }
    adapter_.stop(5s);
    state_ = State::Ended;
    running_ = false;
}

} // namespace orv::debugger
